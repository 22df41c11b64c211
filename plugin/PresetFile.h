#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Parses a preset file as the self-contained document it is: its text alone, so that a DTD in
    it cannot make the parser read other files by path. Null when the file holds no XML. */
std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file);
