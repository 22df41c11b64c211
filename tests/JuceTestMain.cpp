#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#if defined (__linux__)
 #include <dlfcn.h>
#endif

// Xlib keeps the locale tables it builds for the first window title until the process ends,
// reachable only from its own globals. The framework unloads libX11 when it shuts down, which
// would leave the leak checker looking at those tables with nothing pointing at them. A host
// links libX11 for its own windows and never unloads it; the test binaries keep it loaded the
// same way, so the checker sees what a host's process has.
static void keepLibX11LoadedAsAHostDoes()
{
   #if defined (__linux__)
    dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
   #endif
}

// One JUCE message manager for the whole test binary, as a host has: components, timers and
// parameter attachments need it, and creating it per test would be slow and leak-prone.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    keepLibX11LoadedAsAHostDoes();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
