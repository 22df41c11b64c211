#include "SavedWorkFixtures.h"

#include "editor/VeskPanel.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    const juce::File fixturesFolder { VESK_FIXTURES_DIR };
    const juce::Identifier factoryProgramProperty { "factoryProgram" };

    void expectValues (VeskAudioProcessor& processor, const SavedWorkFixture& fixture)
    {
        const auto expected = fixture.expectedValues();
        ASSERT_EQ (expected.size(), numParameters);

        for (const auto& [id, value] : expected)
        {
            const auto* raw = processor.parameters.getRawParameterValue (id);
            ASSERT_NE (raw, nullptr) << id << " is no longer a parameter";
            EXPECT_NEAR (raw->load(), value, 1.0e-6f) << id;
        }
    }

    juce::String withoutFactoryProgram (juce::String text, int program)
    {
        return text.replace (" factoryProgram=\"" + juce::String (program) + "\"", "");
    }

    class SavedWork : public ::testing::TestWithParam<SavedWorkFixture> {};

    // A project saved by the host: it loads into a fresh instance with every value and the
    // remembered program, and saving it again gives the very same bytes.
    TEST_P (SavedWork, HostStateLoadsAndSavesTheSameBytes)
    {
        const auto& fixture = GetParam();
        juce::MemoryBlock saved;
        ASSERT_TRUE (fixture.hostStateFile (fixturesFolder).loadFileAsData (saved)) << "missing fixture";

        VeskAudioProcessor processor;
        processor.setStateInformation (saved.getData(), (int) saved.getSize());

        expectValues (processor, fixture);

        if (fixture.factoryProgram != 0)
            EXPECT_EQ ((int) processor.parameters.state.getProperty (factoryProgramProperty), fixture.factoryProgram);
        else
            EXPECT_FALSE (processor.parameters.state.hasProperty (factoryProgramProperty));

        juce::MemoryBlock again;
        processor.getStateInformation (again);
        EXPECT_TRUE (again == saved) << "saved again:\n" << again.toString() << "\nfixture:\n" << saved.toString();
    }

    // A preset file loaded and saved with the panel: every value comes back, the remembered
    // program is dropped, and the file saved again differs from the original only by that.
    TEST_P (SavedWork, PresetFileLoadsAndSavesTheSameBytes)
    {
        const auto& fixture = GetParam();
        const auto file = fixture.presetFile (fixturesFolder);
        ASSERT_TRUE (file.existsAsFile()) << "missing fixture";

        VeskAudioProcessor processor;
        VeskPanel panel (processor);
        ASSERT_TRUE (panel.presetChosen (file, false));

        expectValues (processor, fixture);
        EXPECT_FALSE (processor.parameters.state.hasProperty (factoryProgramProperty));

        const juce::TemporaryFile resaved (".xml");
        ASSERT_TRUE (panel.presetChosen (resaved.getFile(), true));
        EXPECT_EQ (resaved.getFile().loadFileAsString(),
                   withoutFactoryProgram (file.loadFileAsString(), fixture.factoryProgram));

        // The host state and the preset of one fixture hold the same document.
        juce::MemoryBlock hostState;
        ASSERT_TRUE (fixture.hostStateFile (fixturesFolder).loadFileAsData (hostState));
        const auto fromHost = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        const auto fromPreset = juce::XmlDocument::parse (file);
        ASSERT_NE (fromHost, nullptr);
        ASSERT_NE (fromPreset, nullptr);
        EXPECT_TRUE (fromHost->isEquivalentTo (fromPreset.get(), false));
    }

    std::string fixtureName (const ::testing::TestParamInfo<SavedWorkFixture>& p)
    {
        return juce::String (p.param.name).replaceCharacter ('-', '_').toStdString();
    }

    INSTANTIATE_TEST_SUITE_P (Fixtures, SavedWork, ::testing::ValuesIn (savedWorkFixtures()), fixtureName);

    // The fixtures guard every parameter: each one holds a non-default value in at least one of
    // them, so a renamed or dropped ID cannot fall back to its default unnoticed.
    TEST (SavedWorkFixtures, EveryParameterDiffersFromItsDefaultSomewhere)
    {
        std::set<std::string> covered;
        std::map<std::string, float> defaults;
        for (const auto& [id, value] : savedWorkDefaults())
            defaults[id] = value;

        for (const auto& fixture : savedWorkFixtures())
            for (const auto& [id, value] : fixture.expectedValues())
                if (value != defaults[id])
                    covered.insert (id);

        for (const auto& spec : parameterSpecs)
            EXPECT_EQ (covered.count (spec.id), 1u) << spec.id << " is at its default in every fixture";

        EXPECT_EQ (defaults.size(), numParameters);
    }
}
