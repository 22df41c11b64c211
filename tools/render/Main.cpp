// vesk-render: the VESK effect on the command line. It runs the very processor the plug-ins
// ship over audio files, offline and block by block as a host does.

#include "AudioFiles.h"
#include "Console.h"
#include "DemoRender.h"
#include "EffectSettings.h"
#include "FileRender.h"
#include "RenderOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <vector>

int main (int argc, char* argv[])
{
    // Leaves out argv[0], the program's own name.
    std::vector<std::string> arguments (argv + 1, argv + argc);

    // A call without arguments counts as a mistake, so the usage text goes to stderr with code 2.
    // When help is asked for, the same text goes to stdout with code 0.
    if (arguments.empty())
    {
        std::fputs (usageText().c_str(), stderr);
        return exitBadInput;
    }

    const auto parsed = parseCommandLine (arguments);
    if (! parsed.error.empty())
        return badInput (parsed.error);

    const auto& options = parsed.options;

    if (options.help)
    {
        std::fputs (usageText().c_str(), stdout);
        return exitDone;
    }

    if (options.version)
    {
        std::printf ("%s\n", versionText().c_str());
        return exitDone;
    }

    // The parameter tree and the image classes want JUCE's message manager, as in a host.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Installed before either render function can begin an output file.
    removeUnfinishedFilesOnSignals();

    // Both lists may be asked for in one call, with the programs printed first. Listing ends the
    // program, so any render options beside it have no effect.
    if (options.listPrograms || options.listParams)
    {
        if (options.listPrograms)
            std::fputs (listPrograms().c_str(), stdout);

        if (options.listParams)
        {
            // The parameter list is read from a live processor, which is why JUCE is initialised
            // before this point.
            VeskAudioProcessor processor;
            std::fputs (listParameters (processor).c_str(), stdout);
        }

        return exitDone;
    }

    return options.demoFolder.empty() ? renderFile (options) : renderDemo (options);
}
