#include "plugin/PluginProcessor.h"
#include "tests/common/SwitchWrites.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
    using Wrapper = juce::AudioProcessor::WrapperType;

    /** A processor as the given format's wrapper creates it. */
    std::unique_ptr<VeskAudioProcessor> createFor (Wrapper wrapper)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto p = std::make_unique<VeskAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    float plain (VeskAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

    juce::var factoryProgramOf (VeskAudioProcessor& p) { return p.parameters.state.getProperty ("factoryProgram"); }
}

TEST (HostPrograms, OneNamedProgramInEveryFormat)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3,
                                juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_LV2 })
    {
        auto p = createFor (wrapper);
        EXPECT_EQ (p->getNumPrograms(), 1) << wrapper;
        EXPECT_EQ (p->getProgramName (0), juce::String ("Default")) << wrapper;
        EXPECT_EQ (p->getCurrentProgram(), 0) << wrapper;

        // Choosing the one host program is no factory program: nothing changes.
        p->setCurrentProgram (12);
        EXPECT_EQ (plain (*p, "effectMode"), 0.0f) << wrapper;
        EXPECT_TRUE (factoryProgramOf (*p).isVoid()) << wrapper;
    }
}

TEST (HostPrograms, FactoryProgramsSetEveryParameterAndAreRemembered)
{
    VeskAudioProcessor p;

    const struct { int number; float delayTime, effectMode, negative, width, cross, output; } cases[] {
        { 14, 0.21f, 1, 1, 1.5f, 1, 0.55f },  // "Industrial comb / Wide"
        { 1,  0.76f, 0, 0, 1.0f, 0, 0.76f },  // "Tape drift" resets what program 14 set
        { 10, 0.52f, 2, 0, 1.5f, 1, 0.76f },  // "Vintage ensemble / Wide"
    };

    for (const auto& c : cases)
    {
        p.loadFactoryProgram (c.number);
        EXPECT_EQ ((int) factoryProgramOf (p), c.number);
        EXPECT_FLOAT_EQ (plain (p, "delayTime"), c.delayTime) << c.number;
        EXPECT_EQ (plain (p, "effectMode"), c.effectMode) << c.number;
        EXPECT_EQ (plain (p, "negative"), c.negative) << c.number;
        EXPECT_FLOAT_EQ (plain (p, "width"), c.width) << c.number;
        EXPECT_EQ (plain (p, "cross"), c.cross) << c.number;
        EXPECT_FLOAT_EQ (plain (p, "output"), c.output) << c.number;
    }

    // A number outside the list changes nothing.
    for (const int number : { 0, 17, -3 })
    {
        p.loadFactoryProgram (number);
        EXPECT_EQ ((int) factoryProgramOf (p), 10) << number;
    }
}

TEST (HostPrograms, SwitchReadsBackOnlyItsTwoPositions)
{
    // A host writes any normalised value; what it reads back, and what a restore brings back, is
    // the switch's position.
    for (const auto& c : switchWrites)
    {
        VeskAudioProcessor p;
        auto* toggle = p.parameters.getParameter ("phaseInvert");
        toggle->setValueNotifyingHost (c.written);
        EXPECT_EQ (toggle->getValue(), c.position) << c.written;

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        toggle->setValueNotifyingHost (c.stray);
        p.setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_EQ (toggle->getValue(), c.position) << c.written << " then " << c.stray;
        EXPECT_EQ (plain (p, "phaseInvert"), c.position) << c.written << " then " << c.stray;
    }
}

namespace
{
    /** Plays blocks of silence with the given CV into a processor and returns whether it took the
        CV input as connected after the last one. */
    bool cvConnectedAfter (VeskAudioProcessor& p, const std::vector<std::pair<int, float>>& blocks)
    {
        juce::MidiBuffer midi;
        for (const auto& [length, cv] : blocks)
        {
            juce::AudioBuffer<float> buffer (3, length);
            buffer.clear();
            for (int i = 0; i < length; ++i)
                buffer.setSample (2, i, cv);
            p.processBlock (buffer, midi);
        }
        return p.cvConnected.load();
    }

    std::unique_ptr<VeskAudioProcessor> preparedWithCvBus (Wrapper wrapper)
    {
        auto p = createFor (wrapper);
        // As the LV2 wrapper does: every bus on.
        p->enableAllBuses();
        p->prepareToPlay (48000.0, 512);
        return p;
    }
}

TEST (CvInput, Lv2TakesOnlyARealSignalAsConnected)
{
    // 48 kHz: one second of exact zeros is 48000 samples.
    const struct { const char* what; std::vector<std::pair<int, float>> blocks; bool connected; } cases[] {
        { "silent from the start",           { { 512, 0.0f }, { 512, 0.0f } },                    false },
        { "a signal",                        { { 512, 0.0f }, { 512, 0.25f } },                   true },
        { "a negative constant",             { { 512, -0.5f } },                                  true },
        { "just under a second of zeros",    { { 512, 0.3f }, { 47999, 0.0f } },                  true },
        { "a second of zeros",               { { 512, 0.3f }, { 48000, 0.0f } },                  false },
        { "a signal again after the silence", { { 512, 0.3f }, { 48000, 0.0f }, { 64, 0.1f } },  true },
    };

    for (const auto& c : cases)
    {
        auto p = preparedWithCvBus (juce::AudioProcessor::wrapperType_LV2);
        EXPECT_EQ (cvConnectedAfter (*p, c.blocks), c.connected) << c.what;
    }
}

TEST (CvInput, Lv2SilenceLeavesTheInternalModulationRunning)
{
    auto lv2 = preparedWithCvBus (juce::AudioProcessor::wrapperType_LV2);
    auto vst3 = preparedWithCvBus (juce::AudioProcessor::wrapperType_VST3);

    // A host that can leave the bus without channels: a bus with a channel is connected, and
    // its silence holds the modulation at 0.
    EXPECT_TRUE (cvConnectedAfter (*vst3, { { 4800, 0.0f } }));
    EXPECT_EQ (vst3->engine.modValue, 0.0f);

    // An LV2 host's silent buffer: the LFO moves the modulation.
    EXPECT_FALSE (cvConnectedAfter (*lv2, { { 4800, 0.0f } }));
    EXPECT_NE (lv2->engine.modValue, 0.0f);
}
