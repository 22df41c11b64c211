/*
 * Loads the built plug-in the way a host does and checks its buses: their number, names and
 * default state, which channel layouts it takes or refuses, and that the accepted ones play. The
 * fixture creates one instance per test. The layout test runs its whole table on that single
 * instance, so each row starts from the layout the last accepted row left behind.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // An empty channel set, which is how JUCE describes a bus that is switched off.
    const auto off = juce::AudioChannelSet::disabled();
    const auto surround = juce::AudioChannelSet::create5point1();

    struct LayoutCase
    {
        const char* what;
        juce::AudioChannelSet input, cv, output;
        bool accepted;
        bool sounds; // an accepted layout that must give non-silent output for noise in
    };

    // A VST3 host may switch any bus off and the plug-in cannot refuse that: the wrapper keeps the
    // processor's own main buses on (the processor refuses them disabled), feeds it silence for a
    // switched-off input and drops the output of a switched-off one. Those rows only need to play.
    const LayoutCase layoutCases[] {
        { "stereo in, stereo out",               stereo,   off,    stereo,   true,  true },
        { "mono in, stereo out",                 mono,     off,    stereo,   true,  true },
        { "stereo in, mono out",                 stereo,   off,    mono,     true,  true },
        { "mono in, mono out",                   mono,     off,    mono,     true,  true },
        { "stereo with a mono CV side-chain",    stereo,   mono,   stereo,   true,  true },
        { "mono with a mono CV side-chain",      mono,     mono,   mono,     true,  true },
        { "stereo CV side-chain",                stereo,   stereo, stereo,   false, false },
        { "six-channel output",                  stereo,   off,    surround, false, false },
        { "six-channel input",                   surround, off,    stereo,   false, false },
        { "six-channel input and output",        surround, off,    surround, false, false },
        { "main output switched off by the host", stereo,  off,    off,      true,  false },
        { "main input switched off by the host", off,      off,    stereo,   true,  false },
    };

    class HostedBuses : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            instance = hosted::createInstance();
            // A fatal failure here keeps the test body from running, so the tests can use the
            // instance without checking it again.
            ASSERT_NE (instance, nullptr);
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
}

TEST_F (HostedBuses, HostSeesInputCvSideChainAndOutput)
{
    // The counts are asserted first because getBus returns null for an index that does not exist,
    // and the lines below use the result directly.
    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);

    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "CV In");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");

    EXPECT_EQ (instance->getBusesLayout(), hosted::layout (stereo, off, stereo));
    // The CV bus is off by default, yet it remembers mono as the layout it takes when a host turns
    // it on.
    EXPECT_EQ (instance->getBus (true, 1)->getLastEnabledLayout(), mono);
}

TEST_F (HostedBuses, LayoutsAreAcceptedOrRefusedAndAcceptedOnesPlay)
{
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (c.what);
        const auto requested = hosted::layout (c.input, c.cv, c.output);
        // Kept to show that a refusal changes nothing. After the mono row with CV, for example,
        // the four refused rows must each leave mono in, mono CV and mono out in place.
        const auto before = instance->getBusesLayout();

        // The query and the actual change have to agree, as a host may rely on either one.
        EXPECT_EQ (instance->checkBusesLayoutSupported (requested), c.accepted);
        EXPECT_EQ (instance->setBusesLayout (requested), c.accepted);

        if (! c.accepted)
        {
            EXPECT_EQ (instance->getBusesLayout(), before);
            continue;
        }

        EXPECT_EQ (instance->getBusesLayout(), requested);

        // The bound of 1 holds for silent rows too; the lower limit applies where noise reaches
        // the plug-in and its output reaches the host.
        const float peak = hosted::peakOfNoiseBlocks (*instance, 4);
        EXPECT_LE (peak, 1.0f);
        if (c.sounds)
        {
            EXPECT_GT (peak, 0.01f);
        }
    }
}
