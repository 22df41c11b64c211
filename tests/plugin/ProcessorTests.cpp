#include "plugin/PluginProcessor.h"
#include <gtest/gtest.h>

TEST (Processor, Name)
{
    juce::ScopedJuceInitialiser_GUI init;
    VeskAudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("VESK DEMO"));
}
