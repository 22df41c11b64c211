// The standalone program's window as the program builds it (with no sound card: no device):
// who plays the processor, the "CV In" choice kept in the settings, and the muted-input notice.
#include "editor/StandaloneWindow.h"
#include "tests/common/MessageLoop.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

namespace
{
    using MessageLoop::deliverPendingMessages;

    /** The processor is played once: by the window's player, never by the holder's as well. */
    void expectOnePlayer (VeskStandaloneWindow& window)
    {
        ASSERT_NE (window.getPlayer(), nullptr);
        EXPECT_EQ (window.getPlayer()->getProcessor(), window.getAudioProcessor());
        EXPECT_EQ (window.pluginHolder->player.getCurrentProcessor(), nullptr);
    }
}

TEST (StandaloneWindow, PlaysTheProcessorThroughItsOwnPlayerAlone)
{
    juce::PropertySet settings;
    VeskStandaloneWindow window (&settings);
    expectOnePlayer (window);

    window.resetToDefaultState();
    expectOnePlayer (window);
}

TEST (StandaloneWindow, KeepsTheCvInputChannelInItsSettings)
{
    juce::PropertySet settings;
    {
        VeskStandaloneWindow window (&settings);
        EXPECT_EQ (window.getPlayer()->getCvInputChannel(), VeskStandalonePlayer::noChannel);

        window.getCvInputChannelValue() = 2;
        deliverPendingMessages();
        EXPECT_EQ (settings.getIntValue ("cvInputChannel", -7), 2);
        EXPECT_EQ (window.getPlayer()->getCvInputChannel(), 2);

        // A reset of the plug-in keeps the program's audio set-up.
        window.resetToDefaultState();
        EXPECT_EQ (window.getPlayer()->getCvInputChannel(), 2);
    }

    VeskStandaloneWindow again (&settings);
    EXPECT_EQ (again.getPlayer()->getCvInputChannel(), 2);
    EXPECT_EQ ((int) again.getCvInputChannelValue().getValue(), 2);
}

TEST (StandaloneWindow, TheMutedInputNoticeSaysHowToUnmute)
{
    juce::PropertySet settings;
    settings.setValue ("shouldMuteInput", true);
    VeskStandaloneWindow window (&settings);

    const auto text = window.getContent()->notice.text.getText();
    EXPECT_TRUE (text.contains ("muted")) << text;
    EXPECT_TRUE (text.contains ("untick \"Mute audio input\"")) << text;
    EXPECT_TRUE (text.contains ("Settings")) << text;
    EXPECT_EQ (window.getContent()->notice.settingsButton.getButtonText(), "Settings...");
}

TEST (StandaloneWindow, AudioSettingsOfferNoneOrADeviceInputForCvIn)
{
    juce::AudioDeviceManager devices;
    juce::Value mute (true), cvChannel (VeskStandalonePlayer::noChannel);
    VeskAudioSettings settings (devices, 3, 2, &mute, &cvChannel);

    auto& choice = settings.cvInputChoice;
    EXPECT_TRUE (choice.isVisible());
    ASSERT_GE (choice.getNumItems(), 1);
    EXPECT_EQ (choice.getItemText (0), "None");
    EXPECT_EQ (choice.getText(), "None");

    // Without a device there is no channel 4 to pick: the choice shows none, and the stored
    // channel stays as it was, for the device that has it.
    cvChannel = 4;
    deliverPendingMessages();
    EXPECT_EQ (choice.getText(), "None");
    EXPECT_EQ ((int) cvChannel.getValue(), 4);

    // The rows above the device list: the mute switch, then the choice, and the list below.
    EXPECT_LE (choice.getBottom(), settings.deviceSelector.getY());
}
