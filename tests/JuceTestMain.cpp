#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

// One JUCE message manager for the whole test binary, as a host has: components, timers and
// parameter attachments need it, and creating it per test would be slow and leak-prone.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
