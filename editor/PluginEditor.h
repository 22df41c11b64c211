#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VeskAudioProcessor;

/** The plug-in window (placeholder until the panel exists). */
class VeskAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VeskAudioProcessorEditor (VeskAudioProcessor&);
    void resized() override;
};
