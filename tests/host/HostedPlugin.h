#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in as a DAW sees it: a VST3 bundle on disk, scanned and instantiated through JUCE's
    own VST3 host. Nothing here knows the plug-in's classes. */
namespace hosted
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** The bundle under test: the one this build produced, or the path in the environment
        variable VESK_HOST_VST3 (to check an installed copy). */
    juce::File bundle();

    /** The bundle's plug-in class as a host's scan reports it; empty name if the scan found none. */
    const juce::PluginDescription& description();

    /** A fresh instance, created as a host creates it (48 kHz, 512-sample blocks, not prepared).
        Null if the module would not load; the reason goes to the test log. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance();

    /** A bus layout of the hosted instance's three buses: main input, "CV In", main output. */
    juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& input,
                                              const juce::AudioChannelSet& cv,
                                              const juce::AudioChannelSet& output);

    /** Prepares the instance and plays numBlocks blocks of noise of the given peak level into
        every input channel (the CV input too, when it is on), then releases it. Returns the
        largest output magnitude, or infinity once any output sample is not finite. */
    float peakOfNoiseBlocks (juce::AudioPluginInstance&, int numBlocks, float level = 0.5f);
}
