#pragma once

#include <juce_core/juce_core.h>

/** What the command line names: the module under test and, optionally, the standalone program. */
struct HostPaths
{
    static juce::String vst3;
    static juce::String exe;
};
