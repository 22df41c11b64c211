// Rewrites the frozen renders from the engine as it stands: vesk_freeze_renders [folder]
// (default: the source tree's tests/fixtures/renders). Run it only after a deliberate change of
// the sound, listen to the change, and check the new files in with the reason in the commit.

#include "FrozenRenders.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : juce::File (VESK_RENDERS_DIR));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& c : frozenRenderCases())
    {
        const auto file = frozenRenderFile (folder, c);
        if (! writeFrozenRender (file, renderFrozenCase (c, true)))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFileName() << "  " << file.getSize() << " bytes\n";
    }
    return 0;
}
