#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Every reader of a saved document goes on to these: the limits its text is held to, and the
// tree that a parsed document restores.
#include "plugin/RestorableState.h"
#include "plugin/SavedDocumentScan.h"

/** Parses a saved document (a host state's text or a preset file's) as the self-contained text
    it is. Returns null for text that is not valid UTF-8, for a processing instruction anywhere
    but the leading XML declaration, and for text outside SavedDocumentLimits: the framework's
    parser reads past the end of malformed UTF-8, loops forever on a processing instruction
    followed by text inside an element, and recurses once per level of nesting. The plug-in never
    writes any of these, so refusing them loses nothing. */
std::unique_ptr<juce::XmlElement> parseSavedDocument (const juce::String& text);

/** Parses a preset file: its text alone, so that a DTD in it cannot make the parser read other
    files by path. Only a regular file of at most SavedDocumentLimits::maxBytes is read, so that a
    device, a pipe with no writer or a huge file cannot block or exhaust the program. Null when
    the file holds no acceptable XML. */
std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file);

/** Unwraps and parses a host state block ("VC2!", length, text) the way the framework writes it. */
std::unique_ptr<juce::XmlElement> parseHostState (const void* data, int sizeInBytes);
