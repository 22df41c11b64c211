/*
 * Compares the parameter list that a VST3 host sees with a table written out by hand: order, IDs,
 * names, defaults, texts and step counts. The fixture creates a fresh instance for each test, and
 * the tests only read from it. The first test walks the whole table by host index; the other two
 * ask for texts at chosen normalised values, to check each choice and the rounding of stepped
 * values.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
    // Marks a row that is not discrete to the host. The choice and switch rows hold 2, 3 or 4, so
    // 0 is free for this.
    constexpr int continuous = 0;

    /** One parameter as a host lists it: its name, its default (normalised), and the texts it
        shows at its default and at both ends of its range. Continuous parameters print with
        seven decimals, a step of 0.001 with three, whole steps with none. Stepped floats are
        not discrete to a host; only the choices and the switch are. */
    struct HostParameter
    {
        // The host reports a hash in place of this ID, so vst3IdFor converts it before the
        // comparison.
        const char* id;
        const char* name;
        // Runs from 0 to 1 whatever the parameter's own range: Width shows 1.000 in a range of 0
        // to 2, so its default here is 0.5.
        float defaultValue;
        const char* defaultText;
        const char* textAt0;
        const char* textAt1;
        // Counts positions, not the gaps between them: three modes give 3 and an on/off switch
        // gives 2.
        int numSteps;
    };

    // A row's position is its host index, and the tests below address rows by number, so inserting
    // a row shifts those numbers too. The default is (plain - min) / (max - min): Fast Hz at 5.2
    // in 0.1 to 15 gives 5.1 / 14.9, Bias at 0.12 in -0.5 to 0.5 gives 0.62, and Amount at 0.25 in
    // -1 to 1 gives 0.625. The tap defaults are exact sevenths, while their texts are rounded to
    // three decimals.
    const std::vector<HostParameter> hostParameters {
        { "delayTime",    "Delay Time",          0.42f,          "0.4200000",         "0.0000000",  "1.0000000",        continuous },
        { "effectMode",   "Effect Mode",         0.0f,           "BBD Delay",         "BBD Delay",  "Vintage Ensemble", 3 },
        { "feedback",     "Feedback",            0.32f,          "0.3200000",         "0.0000000",  "1.0000000",        continuous },
        { "overdrive",    "Tube Drive",          0.34f,          "0.3400000",         "0.0000000",  "1.0000000",        continuous },
        { "colour",       "Colour",              0.58f,          "0.5800000",         "0.0000000",  "1.0000000",        continuous },
        { "inLevel",      "Input Level",         0.68f,          "0.6800000",         "0.0000000",  "1.0000000",        continuous },
        { "modFreq",      "LFO Rate",            0.28f,          "0.2800000",         "0.0000000",  "1.0000000",        continuous },
        { "cvLevel",      "Mod Depth",           0.62f,          "0.6200000",         "0.0000000",  "1.0000000",        continuous },
        { "dryWet",       "Mix",                 0.52f,          "0.5200000",         "0.0000000",  "1.0000000",        continuous },
        { "output",       "Output",              0.78f,          "0.7800000",         "0.0000000",  "1.0000000",        continuous },
        { "range",        "BBD Stage",           0.0f,           "1024 (20 ms)",      "1024 (20 ms)", "4096 (200 ms)",  2 },
        { "cvSource",     "CV Source",           0.0f,           "Ensemble Dual-LFO", "Ensemble Dual-LFO", "Sample & Hold", 4 },
        { "phaseInvert",  "Out-of-Phase Chorus", 1.0f,           "On",                "Off",        "On",               2 },
        { "syncTime",     "Delay sync",          0.0f,           "0",                 "0",          "6",                continuous },
        { "imperfection", "Clock noise",         0.06f,          "0.060",             "0.000",      "1.000",            continuous },
        { "negative",     "Negative FB",         0.0f,           "0",                 "0",          "1",                continuous },
        { "resonance",    "Resonance",           0.15f,          "0.150",             "0.000",      "1.000",            continuous },
        { "width",        "Width",               0.5f,           "1.000",             "0.000",      "2.000",            continuous },
        { "fast",         "Fast Hz",             5.1f / 14.9f,   "5.200",             "0.100",      "15.000",           continuous },
        { "offset1",      "Tap 1",               1.0f / 7.0f,    "0.143",             "0.000",      "1.000",            continuous },
        { "offset2",      "Tap 2",               2.0f / 7.0f,    "0.286",             "0.000",      "1.000",            continuous },
        { "offset3",      "Tap 3",               3.0f / 7.0f,    "0.429",             "0.000",      "1.000",            continuous },
        { "offset4",      "Tap 4",               4.0f / 7.0f,    "0.571",             "0.000",      "1.000",            continuous },
        { "offset5",      "Tap 5",               5.0f / 7.0f,    "0.714",             "0.000",      "1.000",            continuous },
        { "offset6",      "Tap 6",               6.0f / 7.0f,    "0.857",             "0.000",      "1.000",            continuous },
        { "bias",         "Bias",                0.62f,          "0.120",             "-0.500",     "0.500",            continuous },
        { "warmth",       "Warmth",              0.35f,          "0.350",             "0.000",      "1.000",            continuous },
        { "tubeMix",      "Tube mix",            0.68f,          "0.680",             "0.000",      "1.000",            continuous },
        { "trim",         "Tube level",          0.52f,          "0.780",             "0.000",      "1.500",            continuous },
        { "shape",        "Waveform",            0.0f,           "0",                 "0",          "5",                continuous },
        { "sync",         "LFO sync",            0.0f,           "0",                 "0",          "7",                continuous },
        { "phase",        "Phase",               0.0f,           "0.000",             "0.000",      "1.000",            continuous },
        { "stereo",       "Stereo phase",        0.25f,          "0.250",             "0.000",      "1.000",            continuous },
        { "target",       "Mod target",          0.0f,           "0",                 "0",          "5",                continuous },
        { "amount",       "Amount",              0.625f,         "0.250",             "-1.000",     "1.000",            continuous },
        { "tubePath",     "Tube path",           0.0f,           "0",                 "0",          "2",                continuous },
        { "filterPath",   "Filter path",         0.0f,           "0",                 "0",          "2",                continuous },
        { "cross",        "Cross return",        0.0f,           "0",                 "0",          "1",                continuous },
    };

    /** The VST3 parameter ID a host stores automation under: the framework hashes the string ID
        and clears the top bit. Renaming an ID silently detaches every recorded automation lane. */
    juce::String vst3IdFor (const char* stringId)
    {
        // hashCode() returns a signed int. Unsigned and masked, it prints as a decimal number from
        // 0 to 2147483647, without a minus sign.
        return juce::String ((std::uint32_t) juce::String (stringId).hashCode() & 0x7fffffffu);
    }

    class HostedParameters : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            instance = hosted::createInstance();
            // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use
            // instance without a null check of their own.
            ASSERT_NE (instance, nullptr);
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
}

TEST_F (HostedParameters, HostSeesTheTableInOrderThenTheWrappersBypass)
{
    const auto& params = instance->getParameters();
    // The extra one is the bypass: 38 rows make 39 parameters. A wrong count stops the test here,
    // before the loop uses an index that may not exist.
    ASSERT_EQ (params.size(), (int) hostParameters.size() + 1);

    for (size_t i = 0; i < hostParameters.size(); ++i)
    {
        const auto& expected = hostParameters[i];
        const auto* p = instance->getHostedParameter ((int) i);
        SCOPED_TRACE (juce::String ("host index ") + juce::String ((int) i) + " " + expected.id);

        EXPECT_EQ (p->getParameterID(), vst3IdFor (expected.id));
        EXPECT_EQ (p->getName (128), expected.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_NEAR (p->getDefaultValue(), expected.defaultValue, 1.0e-6f);
        // The tolerance is wider here because the current value may already sit on a step: Tap 1
        // at 0.143 is about 0.00014 away from 1/7, which the 1.0e-6 above would reject.
        EXPECT_NEAR (p->getValue(), expected.defaultValue, 1.0e-3f);
        EXPECT_EQ (p->getCurrentValueAsText(), expected.defaultText);
        EXPECT_EQ (p->getText (0.0f, 128), expected.textAt0);
        EXPECT_EQ (p->getText (1.0f, 128), expected.textAt1);

        if (expected.numSteps == continuous)
        {
            EXPECT_FALSE (p->isDiscrete());
            EXPECT_EQ (p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        }
        else
        {
            EXPECT_TRUE (p->isDiscrete());
            EXPECT_EQ (p->getNumSteps(), expected.numSteps);
        }
    }

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Compares pointers: the bypass must be the very object at the end of the list, where it
    // cannot shift the indices of the table's rows.
    EXPECT_EQ (bypass, params.getLast());
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST_F (HostedParameters, EveryChoiceShowsItsTextAtItsStep)
{
    struct Choice { int hostIndex; juce::StringArray texts; };

    // The indices point into hostParameters, and each list needs as many texts as that row's
    // numSteps.
    const Choice choices[] {
        { 1,  { "BBD Delay", "Flanger", "Vintage Ensemble" } },
        { 10, { "1024 (20 ms)", "4096 (200 ms)" } },
        { 11, { "Ensemble Dual-LFO", "Internal LFO", "Analog Drift", "Sample & Hold" } },
        { 12, { "Off", "On" } },
    };

    for (const auto& choice : choices)
    {
        const auto* p = instance->getHostedParameter (choice.hostIndex);
        // The last step lies at 1, so n texts split the range into n - 1 parts: the four CV
        // sources sit at 0, 1/3, 2/3 and 1. A list with a single text would divide by zero.
        const int last = choice.texts.size() - 1;

        for (int i = 0; i <= last; ++i)
            EXPECT_EQ (p->getText ((float) i / (float) last, 128), choice.texts[i])
                << "host index " << choice.hostIndex << ", step " << i;
    }
}

TEST_F (HostedParameters, TextsSnapToTheStepAndTheRange)
{
    struct Case { int hostIndex; float normalised; const char* text; };

    // 2.4 shown as 2 rules out rounding up, and 1.55 shown as 2 rules out truncation. Texts must
    // match exactly, so the bias case also rejects "-0.000".
    const Case cases[] {
        { 13, 0.4f,    "2" },      // syncTime: plain 2.4 shows as step 2
        { 29, 0.31f,   "2" },      // shape: plain 1.55 rounds to the nearest whole step
        { 14, 0.0604f, "0.060" },  // imperfection: snapped to 0.001
        { 25, 0.5f,    "0.000" },  // bias: the middle of a range around zero
    };

    // getText converts the value it is given, not the parameter's current one, so the order of the
    // cases does not matter.
    for (const auto& c : cases)
        EXPECT_EQ (instance->getHostedParameter (c.hostIndex)->getText (c.normalised, 128), c.text)
            << "host index " << c.hostIndex << " at " << c.normalised;
}
