/*
 * Finds the plug-in bundle, scans it once, then creates instances of it and plays noise through
 * them for the tests. The path runs from bundle() through description() to createInstance(), so
 * nothing is scanned until a test first asks for the description or an instance. The cached
 * description is the one state that calls share; each instance belongs to its caller.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace hosted
{
    juce::File bundle()
    {
        const auto overridden = juce::SystemStats::getEnvironmentVariable ("VESK_HOST_VST3", {});
        return juce::File (overridden.isNotEmpty() ? overridden : juce::String (VESK_HOST_BUNDLE));
    }

    const juce::PluginDescription& description()
    {
        // Scanning loads the module; one scan serves the whole run, as a host's plug-in list does.
        static const juce::PluginDescription scanned = []
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, bundle().getFullPathName());
            // Two or more types give the same empty description as none, so no arbitrary class
            // gets tested. The result is copied because found deletes its entries when the lambda
            // ends.
            return found.size() == 1 ? *found.getFirst() : juce::PluginDescription {};
        }();

        return scanned;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (description(), sampleRate, blockSize, error);

        if (instance == nullptr)
            ADD_FAILURE() << "could not instantiate " << bundle().getFullPathName() << ": " << error;

        return instance;
    }

    juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& input,
                                              const juce::AudioChannelSet& cv,
                                              const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout result;
        result.inputBuses.add (input);
        result.inputBuses.add (cv);
        result.outputBuses.add (output);
        return result;
    }

    float peakOfNoiseBlocks (juce::AudioPluginInstance& instance, int numBlocks, float level)
    {
        instance.prepareToPlay (sampleRate, blockSize);

        const int numIn = instance.getTotalNumInputChannels();
        const int numOut = instance.getTotalNumOutputChannels();
        // Blocks are processed in place, so the buffer takes the larger channel count: 3 inputs
        // and 2 outputs need 3 channels.
        juce::AudioBuffer<float> buffer (juce::jmax (numIn, numOut, 1), blockSize);
        juce::MidiBuffer midi;
        // The fixed seed gives each run the same noise, so a failure can be repeated.
        juce::Random random (2024);
        float peak = 0.0f;

        for (int b = 0; b < numBlocks && std::isfinite (peak); ++b)
        {
            buffer.clear();
            for (int ch = 0; ch < numIn; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));

            instance.processBlock (buffer, midi);

            for (int ch = 0; ch < numOut; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    // jmax would drop a NaN, because comparisons with NaN are false. Infinity
                    // survives the rest of the block and then ends the outer loop.
                    peak = std::isfinite (x) ? juce::jmax (peak, std::abs (x))
                                             : std::numeric_limits<float>::infinity();
                }
        }

        instance.releaseResources();
        return peak;
    }
}
