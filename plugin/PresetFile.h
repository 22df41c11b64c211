#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Parses a saved document (a host state's text or a preset file's) as the self-contained text
    it is. Returns null for text that is not valid UTF-8, and for a processing instruction
    anywhere but the leading XML declaration: the framework's parser reads past the end of
    malformed UTF-8, and loops forever on a processing instruction followed by text inside an
    element. The plug-in never writes either, so refusing them loses nothing. */
std::unique_ptr<juce::XmlElement> parseSavedDocument (const juce::String& text);

/** Parses a preset file: its text alone, so that a DTD in it cannot make the parser read other
    files by path. Null when the file holds no acceptable XML. */
std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file);

/** Unwraps and parses a host state block ("VC2!", length, text) the way the framework writes it. */
std::unique_ptr<juce::XmlElement> parseHostState (const void* data, int sizeInBytes);
