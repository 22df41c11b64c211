// The standalone program's player over the real processor: which device channel reaches the main
// input and which "CV In", the mute against feedback, and blocks longer than announced.
#include "editor/StandalonePlayer.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int numBlocks = 40;

    juce::BigInteger channels (std::initializer_list<int> active)
    {
        juce::BigInteger bits;
        for (int c : active)
            bits.setBit (c);
        return bits;
    }

    /** A device's callback buffers: one signal per active input channel, two outputs. */
    struct Device
    {
        std::vector<std::vector<float>> inputs;
        std::vector<std::vector<float>> outputs { 2 };
        double outputEnergy = 0.0;

        enum Signal { silence, sine, ramp };

        explicit Device (std::initializer_list<Signal> signals)
        {
            for (auto signal : signals)
            {
                std::vector<float> samples (blockSize);
                for (int i = 0; i < blockSize; ++i)
                    samples[(size_t) i] = signal == sine ? 0.5f * std::sin (0.0577f * (float) i)
                                        : signal == ramp ? (float) i / blockSize * 2.0f - 1.0f
                                                         : 0.0f;
                inputs.push_back (samples);
            }
        }

        /** Runs the player for numBlocks callbacks of `length` samples each. */
        void play (VeskStandalonePlayer& player, int length = blockSize)
        {
            for (auto& o : outputs)
                o.assign ((size_t) length, std::numeric_limits<float>::quiet_NaN());

            std::vector<std::vector<float>> in (inputs.size(), std::vector<float> ((size_t) length));
            std::vector<const float*> inPointers;
            for (size_t c = 0; c < inputs.size(); ++c)
            {
                for (int i = 0; i < length; ++i)
                    in[c][(size_t) i] = inputs[c][(size_t) (i % blockSize)];
                inPointers.push_back (in[c].data());
            }
            std::vector<float*> outPointers { outputs[0].data(), outputs[1].data() };

            outputEnergy = 0.0;
            for (int b = 0; b < numBlocks; ++b)
            {
                player.process (inPointers.data(), (int) inPointers.size(), outPointers.data(), 2, length);
                for (auto& o : outputs)
                    for (float s : o)
                        outputEnergy += (double) s * s;
            }
        }

        bool outputsFinite() const
        {
            for (auto& o : outputs)
                for (float s : o)
                    if (! std::isfinite (s))
                        return false;
            return true;
        }
    };

    struct Rig
    {
        VeskAudioProcessor processor;
        std::atomic<bool> muted { false };
        VeskStandalonePlayer player { muted };

        Rig (int cvChannel, const juce::BigInteger& activeInputs)
        {
            player.setCvInputChannel (cvChannel);
            player.setProcessor (&processor);
            player.prepare (sampleRate, blockSize, activeInputs, 2);
        }
    };
}

// Which callback input (by position among the active channels) feeds what.
TEST (StandalonePlayer, RoutesTheActiveChannelsToTheMainInputAndCvIn)
{
    constexpr int none = VeskStandalonePlayer::noChannel;
    struct Case
    {
        const char* what;
        juce::BigInteger active;
        int cvChannel;
        int main0, main1, numMain, cvSlot;
    };
    const Case cases[] = {
        { "two inputs, no CV",                   channels ({ 0, 1 }),    none, 0, 1, 2, none },
        { "the third feeds CV",                  channels ({ 0, 1, 2 }), 2,    0, 1, 2, 2 },
        { "the first feeds CV",                  channels ({ 0, 1, 2 }), 0,    1, 2, 2, 0 },
        { "gaps between the active channels",    channels ({ 0, 3 }),    3,    0, none, 1, 1 },
        { "the CV channel is not active",        channels ({ 0, 1 }),    5,    0, 1, 2, none },
        { "only the CV channel",                 channels ({ 2 }),       2,    none, none, 0, 0 },
        { "more inputs than the main bus takes", channels ({ 0, 1, 2, 3 }), none, 0, 1, 2, none },
        { "no input",                            channels ({}),          none, none, none, 0, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = VeskStandalonePlayer::routeChannels (c.active, c.cvChannel, 2);
        EXPECT_EQ (r.mainSlots[0], c.main0);
        EXPECT_EQ (r.mainSlots[1], c.main1);
        EXPECT_EQ (r.numMainInputs, c.numMain);
        EXPECT_EQ (r.cvSlot, c.cvSlot);
    }
}

TEST (StandalonePlayer, LaysTheProcessorsBusesOutForTheDevice)
{
    struct Case
    {
        const char* what;
        juce::BigInteger active;
        int cvChannel;
        int mainInputs;
        bool cvOn;
    };
    const Case cases[] = {
        { "stereo, no CV", channels ({ 0, 1 }),    VeskStandalonePlayer::noChannel, 2, false },
        { "stereo and CV", channels ({ 0, 1, 2 }), 2, 2, true },
        { "mono and CV",   channels ({ 0, 1 }),    1, 1, true },
        { "no input",      channels ({}),          VeskStandalonePlayer::noChannel, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (c.cvChannel, c.active);
        EXPECT_EQ (rig.processor.getMainBusNumInputChannels(), c.mainInputs);
        EXPECT_EQ (rig.processor.getMainBusNumOutputChannels(), 2);
        EXPECT_EQ (rig.processor.getChannelCountOfBus (true, 1), c.cvOn ? 1 : 0);
    }
}

// The channel chosen for CV reaches "CV In" and not the main input; while the input is muted
// against feedback the main input is silent and the CV still plays.
TEST (StandalonePlayer, FeedsCvInFromTheChosenChannelAlone)
{
    // The sine on the first channel is the programme; the ramp on the third is the control.
    Device device { Device::sine, Device::silence, Device::ramp };

    Rig withoutCv (VeskStandalonePlayer::noChannel, channels ({ 0, 1, 2 }));
    device.play (withoutCv.player);
    const double plainEnergy = device.outputEnergy;
    EXPECT_FALSE (withoutCv.processor.cvConnected.load());
    EXPECT_GT (plainEnergy, 1.0);

    Rig withCv (2, channels ({ 0, 1, 2 }));
    device.play (withCv.player);
    EXPECT_TRUE (withCv.processor.cvConnected.load());
    EXPECT_TRUE (device.outputsFinite());
    // The control moves the delay: the output is another one, still carrying the programme.
    EXPECT_GT (device.outputEnergy, 0.1 * plainEnergy);
    EXPECT_NE (device.outputEnergy, plainEnergy);

    // Muted (a fresh instance, with no tail of the programme): the programme is gone from the
    // output, the control still arrives.
    Rig muted (2, channels ({ 0, 1, 2 }));
    muted.muted = true;
    device.play (muted.player);
    EXPECT_TRUE (muted.processor.cvConnected.load());
    EXPECT_LT (device.outputEnergy, 1e-4 * plainEnergy);

    // The control alone on the CV channel: the main input hears none of it.
    Device controlOnly { Device::silence, Device::silence, Device::ramp };
    Rig cvFirst (2, channels ({ 0, 1, 2 }));
    controlOnly.play (cvFirst.player);
    EXPECT_TRUE (cvFirst.processor.cvConnected.load());
    EXPECT_LT (controlOnly.outputEnergy, 1e-4 * plainEnergy);
}

TEST (StandalonePlayer, AMonoDeviceInputFeedsBothOutputs)
{
    Device device { Device::sine };
    Rig rig (VeskStandalonePlayer::noChannel, channels ({ 0 }));
    device.play (rig.player);

    for (int c = 0; c < 2; ++c)
    {
        double energy = 0.0;
        for (float s : device.outputs[(size_t) c])
            energy += (double) s * s;
        EXPECT_GT (energy, 0.1) << "output " << c;
    }
}

// A device may hand over more samples than it announced: all of them are played, none left as
// the callback found them.
TEST (StandalonePlayer, PlaysCallbacksLongerThanThePreparedBlock)
{
    Device device { Device::sine, Device::sine };
    Rig rig (VeskStandalonePlayer::noChannel, channels ({ 0, 1 }));
    device.play (rig.player, blockSize * 3 + 17);
    EXPECT_TRUE (device.outputsFinite());
    EXPECT_GT (device.outputEnergy, 1.0);
}

TEST (StandalonePlayer, WithoutAProcessorOrPreparationItPlaysSilence)
{
    std::atomic<bool> muted { false };
    VeskStandalonePlayer player (muted);
    Device device { Device::sine, Device::sine };

    device.play (player);
    EXPECT_EQ (device.outputEnergy, 0.0);

    VeskAudioProcessor processor;
    player.setProcessor (&processor); // not prepared yet: no device has started
    device.play (player);
    EXPECT_EQ (device.outputEnergy, 0.0);
}
