#include "plugin/PresetFile.h"

std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file)
{
    return juce::parseXML (file.loadFileAsString());
}
