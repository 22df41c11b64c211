// Writes the saved-work fixtures (host states and preset files) with this version, the way a
// user makes them: factory programs chosen and values set on the panel, the host state taken by
// the host, presets saved with the panel's SAVE. Run after a deliberate change to the state
// format only, then check the files in:  vesk_write_fixtures tests/fixtures

#include "SavedWorkFixtures.h"

#include "editor/VeskPanel.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <iostream>

namespace
{
    bool writeFixture (const SavedWorkFixture& fixture, const juce::File& folder)
    {
        VeskAudioProcessor processor;
        VeskPanel panel (processor);

        const auto check = [&] (const std::map<std::string, float>& expected, const char* stage)
        {
            bool ok = true;
            for (const auto& [id, value] : expected)
            {
                const float actual = processor.parameters.getRawParameterValue (id)->load();
                if (std::abs (actual - value) > 1.0e-6f)
                {
                    std::cerr << fixture.name << ": " << id << " is " << actual << " " << stage
                              << ", expected " << value << "\n";
                    ok = false;
                }
            }
            return ok;
        };

        if (fixture.factoryProgram != 0)
        {
            panel.programBox.setSelectedId (fixture.factoryProgram, juce::dontSendNotification);
            panel.applyFactoryProgram();

            SavedWorkFixture programOnly = fixture;
            programOnly.edits.clear();
            if (! check (programOnly.expectedValues(), "after choosing the program"))
                return false;
        }

        for (const auto& [id, value] : fixture.edits)
            panel.setParameterValue (id, value);

        if (! check (fixture.expectedValues(), "before saving"))
            return false;

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        const auto hostState = fixture.hostStateFile (folder);
        const auto preset = fixture.presetFile (folder);
        hostState.getParentDirectory().createDirectory();
        preset.getParentDirectory().createDirectory();

        if (! hostState.replaceWithData (state.getData(), state.getSize()))
            return false;

        return panel.presetChosen (preset, true);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vesk_write_fixtures <fixtures folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    for (const auto& fixture : savedWorkFixtures())
    {
        if (! writeFixture (fixture, folder))
        {
            std::cerr << "could not write " << fixture.name << "\n";
            return 1;
        }

        std::cout << "wrote " << fixture.name << "\n";
    }

    return 0;
}
