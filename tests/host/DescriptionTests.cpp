#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace
{
    /** How a JUCE host identifies a VST3 class in its plug-in list and in saved projects: a hash
        of the component's class ID, taken as four 32-bit words. */
    int hostUniqueIdFor (const std::array<std::uint32_t, 4>& classId)
    {
        std::uint32_t value = 0;
        for (auto word : classId)
            value = value * 31 + word;
        return (int) value;
    }
}

TEST (HostedDescription, ScanReportsTheProductAsAnEffect)
{
    const auto& d = hosted::description();
    ASSERT_TRUE (hosted::bundle().isDirectory()) << hosted::bundle().getFullPathName();
    ASSERT_FALSE (d.name.isEmpty()) << "the scan found no plug-in class in the bundle";

    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "VESK-DEMO");
    EXPECT_EQ (d.descriptiveName, "VESK-DEMO");
    EXPECT_EQ (d.manufacturerName, "quorvex");
    EXPECT_EQ (d.version, juce::String (VESK_PROJECT_VERSION));
    EXPECT_EQ (d.category, "Fx|Delay|Distortion|Modulation");
    EXPECT_FALSE (d.isInstrument);

    // Only the buses that are on by default count: stereo in and out, the CV input is off.
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (HostedDescription, ClassIdCarriesTheManufacturerAndPluginCodes)
{
    // The framework's component class ID: two words of its own, then "Vesk" and "VskD". Changing
    // either code would orphan the plug-in in every saved project.
    EXPECT_EQ (hosted::description().uniqueId, hostUniqueIdFor ({ 0xABCDEF01u, 0x9182FAEBu, 0x5665736Bu, 0x56736B44u }));
}

TEST (HostedDescription, InstanceAnswersLikeAnEffectWithATail)
{
    auto instance = hosted::createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "VESK-DEMO");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());

    // A single unnamed program is not published as a program list.
    EXPECT_EQ (instance->getNumPrograms(), 0);

    // VST3 reports the tail in samples of the prepared rate: it must come out as 2.5 s at each.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        instance->prepareToPlay (rate, hosted::blockSize);
        EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 2.5) << "at " << rate << " Hz";
        instance->releaseResources();
    }
}
