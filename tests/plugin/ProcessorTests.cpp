#include "plugin/PluginProcessor.h"
#include <gtest/gtest.h>

TEST (Processor, Name)
{
    VeskAudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("VESK DEMO"));
}
