#include "editor/VeskPanel.h"
#include "plugin/PluginProcessor.h"

// Placeholder: the panel's painting replaces this file.
void VeskPanel::paint (juce::Graphics& g) { g.fillAll (juce::Colour (Palette::ink)); }
juce::String VeskPanel::pathLabel (int) const { return {}; }
