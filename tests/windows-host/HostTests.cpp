// Loads the Windows build of VESK-DEMO.vst3 the way a Windows host does (JUCE's VST3 hosting,
// LoadLibrary on the DLL inside the bundle) and checks what a host relies on: the module's
// description, the parameters in host order, the buses, audio through every effect mode, the
// wrapper's bypass, and the saved state. Runs under Wine.

#include "HostPaths.h"
#include "VersionInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct ParameterExpectation
    {
        const char* name;
        float defaultNormalised;
    };

    // Host order with each parameter's default as a host sees it (normalised).
    const ParameterExpectation hostOrder[] = {
        { "Delay Time", 0.42f },          { "Effect Mode", 0.0f },       { "Feedback", 0.32f },
        { "Tube Drive", 0.34f },          { "Colour", 0.58f },           { "Input Level", 0.68f },
        { "LFO Rate", 0.28f },            { "Mod Depth", 0.62f },        { "Mix", 0.52f },
        { "Output", 0.78f },              { "BBD Stage", 0.0f },         { "CV Source", 0.0f },
        { "Out-of-Phase Chorus", 1.0f },  { "Delay sync", 0.0f },        { "Clock noise", 0.06f },
        { "Negative FB", 0.0f },          { "Resonance", 0.15f },        { "Width", 0.5f },
        { "Fast Hz", (5.2f - 0.1f) / 14.9f },
        { "Tap 1", 1.0f / 7.0f },         { "Tap 2", 2.0f / 7.0f },      { "Tap 3", 3.0f / 7.0f },
        { "Tap 4", 4.0f / 7.0f },         { "Tap 5", 5.0f / 7.0f },      { "Tap 6", 6.0f / 7.0f },
        { "Bias", 0.62f },                { "Warmth", 0.35f },           { "Tube mix", 0.68f },
        { "Tube level", 0.78f / 1.5f },   { "Waveform", 0.0f },          { "LFO sync", 0.0f },
        { "Phase", 0.0f },                { "Stereo phase", 0.25f },     { "Mod target", 0.0f },
        { "Amount", 0.625f },             { "Tube path", 0.0f },         { "Filter path", 0.0f },
        { "Cross return", 0.0f },
    };
    constexpr int numPluginParameters = 38;
    static_assert (std::size (hostOrder) == numPluginParameters);
    constexpr int effectModeIndex = 1;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** A 220 Hz / 330 Hz burst followed by silence, so that both the wet sound and the tail of
        the line show in the output. */
    float testSignal (int channel, int sample)
    {
        if (sample >= (int) sampleRate / 4)
            return 0.0f;

        const double hz = channel == 0 ? 220.0 : 330.0;
        return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * sample / sampleRate);
    }

    double rms (const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
        return std::sqrt (sum / (double) juce::jmax (1, b.getNumChannels() * b.getNumSamples()));
    }

    double rmsOfDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        juce::AudioBuffer<float> d (a);
        for (int ch = 0; ch < d.getNumChannels(); ++ch)
            d.addFrom (ch, 0, b, ch, 0, d.getNumSamples(), -1.0f);
        return rms (d);
    }

    bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }

    /** The plug-in's own state inside a host's saved blob: the VST3 component state starts with
        the processor's "VC2!" block. */
    juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
    {
        const auto outer = juce::AudioPluginInstance::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock inner;

        if (outer != nullptr)
            if (auto* component = outer->getChildByName ("IComponent"))
                inner.fromBase64Encoding (component->getAllSubText());

        return inner;
    }
}

//==============================================================================
class HostedVesk : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (descriptions, HostPaths::vst3);
    }

    static void TearDownTestSuite()
    {
        descriptions.clear();
        format.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        if (descriptions.size() != 1)
            return nullptr;

        juce::String error;
        auto instance = format->createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** Runs `numSamples` of the test signal through a prepared instance in host-sized blocks and
        returns the main output. */
    static juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, int numSamples)
    {
        const int numIn = plugin.getMainBusNumInputChannels();
        const int numOut = plugin.getMainBusNumOutputChannels();
        const int numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());

        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::AudioBuffer<float> out (numOut, numSamples);
        juce::MidiBuffer midi;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = juce::jmin (blockSize, numSamples - start);
            block.setSize (numChannels, n, false, false, true);
            block.clear();

            for (int ch = 0; ch < numIn; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, testSignal (ch, start + i));

            plugin.processBlock (block, midi);

            for (int ch = 0; ch < numOut; ++ch)
                out.copyFrom (ch, start, block, ch, 0, n);
        }

        return out;
    }

    static inline std::unique_ptr<juce::VST3PluginFormat> format;
    static inline juce::OwnedArray<juce::PluginDescription> descriptions;
};

//==============================================================================
TEST_F (HostedVesk, ModuleDescribesOneEffectWithTheProductData)
{
    ASSERT_EQ (descriptions.size(), 1) << "no or several plug-in classes in " << HostPaths::vst3;
    const auto& d = *descriptions[0];

    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "VESK-DEMO");
    EXPECT_EQ (d.manufacturerName, "quorvex");
    EXPECT_EQ (d.version, juce::String (VESK_PROJECT_VERSION));
    EXPECT_EQ (d.category, "Fx|Delay|Distortion|Modulation");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (HostedVesk, InstanceAnswersTheHostsQuestions)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Through VST3 the instance is named by its factory class; the processor's own getName does
    // not travel over the interface.
    EXPECT_EQ (plugin->getName(), "VESK-DEMO");
    EXPECT_EQ (plugin->getPluginDescription().descriptiveName, "VESK-DEMO");
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 2.5);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST_F (HostedVesk, ParametersInHostOrderWithDefaultsThenTheWrapperBypass)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), numPluginParameters + 1);

    for (int i = 0; i < numPluginParameters; ++i)
    {
        SCOPED_TRACE (juce::String ("host index ") + juce::String (i));
        EXPECT_EQ (params[i]->getName (128), hostOrder[i].name);
        EXPECT_NEAR (params[i]->getDefaultValue(), hostOrder[i].defaultNormalised, 1.0e-5f);
        // The current value is the default snapped to the parameter's step (the taps hold 0.143
        // for 1/7): within half a step of 0.001.
        EXPECT_NEAR (params[i]->getValue(), hostOrder[i].defaultNormalised, 5.0e-4f);
        EXPECT_TRUE (params[i]->isAutomatable());
    }

    // The VST3 wrapper adds its own bypass, last; the plug-in has none of its own.
    EXPECT_EQ (plugin->getBypassParameter(), params[numPluginParameters]);
    EXPECT_FLOAT_EQ (params[numPluginParameters]->getValue(), 0.0f);
}

TEST_F (HostedVesk, EffectModeShowsTheModeNameForEachNormalisedValue)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* mode = plugin->getParameters()[effectModeIndex];

    const std::pair<float, const char*> cases[] = {
        { 0.0f, "BBD Delay" }, { 0.5f, "Flanger" }, { 1.0f, "Vintage Ensemble" } };

    for (const auto& [normalised, text] : cases)
        EXPECT_EQ (mode->getText (normalised, 128), text) << "at " << normalised;
}

TEST_F (HostedVesk, BusesAreInputCvInAndOutput)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);

    const auto* input = plugin->getBus (true, 0);
    const auto* cv = plugin->getBus (true, 1);
    const auto* output = plugin->getBus (false, 0);

    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (input->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (input->isEnabled());

    EXPECT_EQ (cv->getName(), "CV In");
    EXPECT_FALSE (cv->isEnabled());
    EXPECT_EQ (cv->getLastEnabledLayout(), juce::AudioChannelSet::mono());

    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabled());
}

TEST_F (HostedVesk, BusLayoutsTheModuleAcceptsAndRefuses)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    struct Case { const char* what; Set in, cv, out; bool accepted; };
    const Case cases[] = {
        { "stereo in, stereo out",     Set::stereo(), Set::disabled(), Set::stereo(), true },
        { "mono in, stereo out",       Set::mono(),   Set::disabled(), Set::stereo(), true },
        { "stereo in, mono out",       Set::stereo(), Set::disabled(), Set::mono(),   true },
        { "mono CV enabled",           Set::stereo(), Set::mono(),     Set::stereo(), true },
        { "stereo CV",                 Set::stereo(), Set::stereo(),   Set::stereo(), false },
        { "5.1 output",                Set::stereo(), Set::disabled(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { c.in, c.cv };
        layout.outputBuses = { c.out };
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST_F (HostedVesk, EveryEffectModeProcessesAudioAndSoundsDifferent)
{
    const float modes[] = { 0.0f, 0.5f, 1.0f };
    const char* names[] = { "BBD Delay", "Flanger", "Vintage Ensemble" };
    constexpr int numSamples = (int) sampleRate / 2;

    juce::AudioBuffer<float> dry (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            dry.setSample (ch, i, testSignal (ch, i));

    std::vector<juce::AudioBuffer<float>> outputs;

    for (int m = 0; m < 3; ++m)
    {
        SCOPED_TRACE (names[m]);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);

        auto* mode = plugin->getParameters()[effectModeIndex];
        mode->setValue (modes[m]);
        EXPECT_EQ (mode->getCurrentValueAsText(), names[m]);

        plugin->prepareToPlay (sampleRate, blockSize);
        auto out = render (*plugin, numSamples);
        plugin->releaseResources();

        ASSERT_TRUE (allFinite (out));
        EXPECT_GT (rms (out), 0.01) << "silent output";
        EXPECT_LT (out.getMagnitude (0, numSamples), 4.0f) << "runaway output";
        // The effect does something: the output is not the input passed through.
        EXPECT_GT (rmsOfDifference (out, dry), 0.01);
        // The line's tail is heard after the burst ends (a delay, a flanger and an ensemble all
        // keep sounding for a moment).
        EXPECT_GT (out.getMagnitude ((int) sampleRate / 4, blockSize), 1.0e-4f);

        outputs.push_back (std::move (out));
    }

    ASSERT_EQ (outputs.size(), 3u);
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            EXPECT_GT (rmsOfDifference (outputs[(size_t) a], outputs[(size_t) b]), 0.005)
                << names[a] << " and " << names[b] << " sound the same";
}

TEST_F (HostedVesk, WrapperBypassPassesTheInputThrough)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    plugin->getBypassParameter()->setValue (1.0f);
    plugin->prepareToPlay (sampleRate, blockSize);
    const auto out = render (*plugin, 8 * blockSize);
    plugin->releaseResources();

    // The change reaches the module with the first block; from the second on, input is output.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = blockSize; i < out.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (out.getSample (ch, i), testSignal (ch, i)) << "channel " << ch << " sample " << i;
}

TEST_F (HostedVesk, StateRoundTripsIntoASecondInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // One change of each kind: a continuous value, a choice, the switch and a stepped value.
    const std::pair<int, float> changes[] = { { 0, 0.8f }, { effectModeIndex, 1.0f }, { 12, 0.0f },
                                              { 13, 3.0f / 6.0f }, { 17, 0.25f }, { 37, 1.0f } };
    auto& firstParams = first->getParameters();
    for (const auto& [index, value] : changes)
        firstParams[index]->setValue (value);

    // The values reach the module's processor with the next block.
    first->prepareToPlay (sampleRate, blockSize);
    render (*first, blockSize);
    first->releaseResources();

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    // The plug-in's part of the blob is the "VC2!" block around the "PARAMETERS" document.
    const auto inner = componentState (saved);
    ASSERT_GT (inner.getSize(), 8u);
    EXPECT_EQ (std::memcmp (inner.getData(), "VC2!", 4), 0);
    const auto xml = juce::AudioPluginInstance::getXmlFromBinary (inner.getData(), (int) inner.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumChildElements(), numPluginParameters);

    second->setStateInformation (saved.getData(), (int) saved.getSize());

    auto& secondParams = second->getParameters();
    ASSERT_EQ (secondParams.size(), firstParams.size());
    for (int i = 0; i < numPluginParameters; ++i)
        EXPECT_NEAR (secondParams[i]->getValue(), firstParams[i]->getValue(), 1.0e-6f)
            << "host index " << i << " (" << hostOrder[i].name << ")";

    EXPECT_EQ (secondParams[effectModeIndex]->getCurrentValueAsText(), "Vintage Ensemble");

    // The second instance's processor holds the same document: saving it again gives the same
    // plug-in state.
    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    EXPECT_EQ (componentState (savedAgain), inner);
}

//==============================================================================
/** A version as the four numbers of a Windows version block; missing ones are 0. */
static std::array<unsigned, 4> fixedVersionOf (const juce::String& version)
{
    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    std::array<unsigned, 4> numbers {};
    for (int i = 0; i < juce::jmin (4, parts.size()); ++i)
        numbers[(size_t) i] = (unsigned) parts[i].getIntValue();
    return numbers;
}

class VersionBlockOf : public ::testing::TestWithParam<int> {};

TEST_P (VersionBlockOf, CarriesTheProductData)
{
    const auto& path = GetParam() == 0 ? HostPaths::vst3 : HostPaths::exe;
    if (path.isEmpty())
        GTEST_SKIP() << "no --exe given";

    const auto file = juce::File (path).getFullPathName();
    const auto block = readVersionBlock (file.toWideCharPointer());
    ASSERT_TRUE (block.found) << "no version resource in " << file;

    EXPECT_EQ (juce::String (block.companyName.c_str()), "quorvex");
    EXPECT_EQ (juce::String (block.fileDescription.c_str()), "VESK-DEMO");
    EXPECT_EQ (juce::String (block.productName.c_str()), "VESK-DEMO");
    EXPECT_EQ (juce::String (block.fileVersion.c_str()), VESK_PROJECT_VERSION);
    EXPECT_EQ (juce::String (block.productVersion.c_str()), VESK_PROJECT_VERSION);
    EXPECT_EQ (block.fixedFileVersion, fixedVersionOf (VESK_PROJECT_VERSION));
}

INSTANTIATE_TEST_SUITE_P (Deliverables, VersionBlockOf, ::testing::Values (0, 1),
                          [] (const ::testing::TestParamInfo<int>& p) { return p.param == 0 ? "Vst3Module" : "StandaloneExe"; });
