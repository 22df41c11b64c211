#pragma once

#include "engine/EngineControls.h"
#include "plugin/PluginProcessor.h"

/** Sets every parameter of `p` through its host-facing value to the field of `record` it feeds. */
inline void applyRecord (VeskAudioProcessor& p, const EngineControls& record)
{
    for (size_t i = 0; i < EngineControls::numFields; ++i)
    {
        auto* param = p.parameters.getParameter (engineControlIds[i]);
        param->setValueNotifyingHost (param->convertTo0to1 (record[i]));
    }
}

/** Stereo in and out, with the mono CV input bus on or off. */
inline juce::AudioProcessor::BusesLayout layoutWithCv (bool cv)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (cv ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}
