#include "HostedPlugin.h"
#include "../common/FixedTempo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
    constexpr int numPluginParameters = 38;

    /** A whole setting of the 38 parameters, given as the normalised value for each host index. */
    struct Setting
    {
        const char* what;
        std::function<float (int hostIndex)> normalised;
    };

    float seeded (int hostIndex, int seed)
    {
        juce::Random random (seed * 1000 + hostIndex);
        return random.nextFloat();
    }

    const Setting settings[] {
        { "defaults",            nullptr },
        { "every control at 0",  [] (int) { return 0.0f; } },
        { "every control at 1",  [] (int) { return 1.0f; } },
        { "every control mid",   [] (int) { return 0.5f; } },
        { "random setting 1",    [] (int i) { return seeded (i, 1); } },
        { "random setting 2",    [] (int i) { return seeded (i, 2); } },
        { "random setting 3",    [] (int i) { return seeded (i, 3); } },
    };


    /** Plays an impulse of 0.5 on both inputs at the first sample, then silence; returns each
        output channel's first numSamples samples. */
    std::array<std::vector<float>, 2> impulseResponse (juce::AudioPluginInstance& instance, int numSamples)
    {
        instance.prepareToPlay (hosted::sampleRate, hosted::blockSize);

        std::array<std::vector<float>, 2> out;
        juce::AudioBuffer<float> buffer (2, hosted::blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples; start += hosted::blockSize)
        {
            buffer.clear();
            if (start == 0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, 0, 0.5f);

            instance.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < hosted::blockSize && start + i < numSamples; ++i)
                    out[(size_t) ch].push_back (buffer.getSample (ch, i));
        }

        instance.releaseResources();
        return out;
    }
}

TEST (HostedProcessing, FullScaleNoiseStaysFiniteAndWithinUnity)
{
    // Hot input and extreme settings (all feedback, drive, trim, width and gain) must neither
    // blow up nor pass the output limit, in every mode the settings select.
    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.what);
        auto instance = hosted::createInstance();
        ASSERT_NE (instance, nullptr);

        if (setting.normalised != nullptr)
            for (int i = 0; i < numPluginParameters; ++i)
                instance->getHostedParameter (i)->setValueNotifyingHost (setting.normalised (i));

        const float peak = hosted::peakOfNoiseBlocks (*instance, 16, 1.0f);
        EXPECT_LE (peak, 1.0f);
    }
}

TEST (HostedProcessing, WrapperBypassPassesTheInputUnchanged)
{
    auto instance = hosted::createInstance();
    ASSERT_NE (instance, nullptr);
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    instance->prepareToPlay (hosted::sampleRate, hosted::blockSize);

    juce::AudioBuffer<float> buffer (2, hosted::blockSize), input (2, hosted::blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);

    for (int block = 0; block < 3; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hosted::blockSize; ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);

        buffer.makeCopyOf (input);
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hosted::blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << block << ", channel " << ch << ", sample " << i;
    }

    instance->releaseResources();
}

TEST (HostedProcessing, ImpulseComesBackAfterTheDelayTime)
{
    // The wet peak of an impulse shows where the line reads: the base delay, moved at most by the
    // modulation depth on the delay time (Mod Depth 0.62 ms per unit, times 1.2 in the Delay mode
    // and 3 in the Flanger mode), plus a few samples of the clock filters and the interpolation.
    struct Change { int hostIndex; float normalised; };
    struct Case
    {
        const char* what;
        std::vector<Change> changes;
        double hostTempo; // 0: the host gives no play head
        double delayMs;
        double modulationMs;
    };

    const Case cases[] {
        { "defaults: 1024 stages",               {},                          0.0,   6.30,  0.62 * 1.2 },
        { "4096 stages",                         { { 10, 1.0f } },            0.0,   62.11, 0.62 * 1.2 },
        { "Flanger",                             { { 1, 0.5f } },             0.0,   3.20,  0.62 * 3.0 },
        { "1/16 beat without a tempo: 120 bpm",  { { 10, 1.0f }, { 13, 0.5f } }, 0.0,   31.25, 0.62 * 1.2 },
        { "1/16 beat at a host tempo of 100 bpm", { { 10, 1.0f }, { 13, 0.5f } }, 100.0, 37.50, 0.62 * 1.2 },
    };

    constexpr int firstWetSample = 16; // past the dry impulse
    constexpr int slackSamples = 6;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = hosted::createInstance();
        ASSERT_NE (instance, nullptr);

        for (const auto& change : c.changes)
            instance->getHostedParameter (change.hostIndex)->setValueNotifyingHost (change.normalised);

        FixedTempo transport (c.hostTempo);
        if (c.hostTempo > 0.0)
            instance->setPlayHead (&transport);

        const auto out = impulseResponse (*instance, 8 * hosted::blockSize);
        const double lag = c.delayMs * 0.001 * hosted::sampleRate;
        const double tolerance = c.modulationMs * 0.001 * hosted::sampleRate + slackSamples;

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto& y = out[ch];
            int peakAt = firstWetSample;
            for (int i = firstWetSample; i < (int) y.size(); ++i)
                if (std::abs (y[(size_t) i]) > std::abs (y[(size_t) peakAt]))
                    peakAt = i;

            EXPECT_NEAR (peakAt, lag, tolerance) << "channel " << ch;
            EXPECT_GT (std::abs (y[(size_t) peakAt]), 0.02f) << "channel " << ch;
        }
    }
}
