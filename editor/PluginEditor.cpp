#include "PluginEditor.h"
#include "plugin/PluginProcessor.h"

VeskAudioProcessorEditor::VeskAudioProcessorEditor (VeskAudioProcessor& p)
    : AudioProcessorEditor (p)
{
    setSize (1290, 780);
}

void VeskAudioProcessorEditor::resized() {}
