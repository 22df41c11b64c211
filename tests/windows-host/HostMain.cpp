#include "HostPaths.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstring>

juce::String HostPaths::vst3;
juce::String HostPaths::exe;

// Usage: vesk_win_host_tests --vst3=<the DLL inside the bundle> [--exe=<VESK-DEMO.exe>] [gtest flags]
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));

        if (arg.startsWith ("--vst3="))
            HostPaths::vst3 = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (arg.startsWith ("--exe="))
            HostPaths::exe = arg.fromFirstOccurrenceOf ("=", false, false);
        else
        {
            std::fprintf (stderr, "Unknown argument: %s\n", argv[i]);
            return 2;
        }
    }

    if (HostPaths::vst3.isEmpty())
    {
        std::fprintf (stderr, "Pass --vst3=<path of the VST3 DLL>\n");
        return 2;
    }

    // One message manager for the whole run, as a host has: VST3 calls are made on it.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
