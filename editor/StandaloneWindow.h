#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "editor/StandalonePlayer.h"

#include <memory>

namespace juce { class StandalonePluginHolder; }

/** The standalone program's audio set-up: the device selector without any MIDI lists (the effect
    takes no MIDI), the framework's "Mute audio input" switch against feedback loops, and which
    of the device's input channels feeds "CV In" (none, or one by its name). */
class VeskAudioSettings : public juce::Component,
                          private juce::ChangeListener,
                          private juce::Value::Listener
{
public:
    /** muteInput and cvInputChannel (a device input channel's index, or
        VeskStandalonePlayer::noChannel) may be null: the switch or the choice is then not shown. */
    VeskAudioSettings (juce::AudioDeviceManager&, int maxInputChannels, int maxOutputChannels,
                       juce::Value* muteInput, juce::Value* cvInputChannel = nullptr);
    ~VeskAudioSettings() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    juce::AudioDeviceSelectorComponent deviceSelector;

    /** "None" first, then the current device's input channels, by name. */
    juce::ComboBox cvInputChoice;

private:
    juce::AudioDeviceManager& devices;
    juce::ToggleButton muteButton { "Mute audio input" };
    juce::Label muteLabel { "Feedback Loop:", "Feedback Loop:" };
    juce::Label cvInputLabel { "CV In:", "CV In:" };
    juce::Value cvInputChannel;
    bool hasMuteSwitch;
    bool hasCvInputChoice;
    bool isLayingOut = false;

    int rowsAboveSelector() const noexcept;
    void fitToSelector();
    void refreshCvInputChoice();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;
};

/** The standalone program's main window: the plug-in's editor under the framework's title bar
    with its Options menu, run by the framework's StandalonePluginHolder (devices, settings file,
    saved plug-in state) and played by VeskStandalonePlayer, which also feeds "CV In". While the
    audio input is muted against feedback, a notice sits above the editor and says how to unmute
    it; when it goes, the window shrinks back to the editor. */
class VeskStandaloneWindow : public juce::DocumentWindow,
                             private juce::Value::Listener
{
public:
    /** The settings are the program's properties file; the window does not own them. */
    explicit VeskStandaloneWindow (juce::PropertySet* settings);
    ~VeskStandaloneWindow() override;

    /** "VESK-DEMO 1.0.0": the product and the version it was built as. */
    static juce::String windowTitle();

    void closeButtonPressed() override;
    void resized() override;

    void showAudioSettings();
    void resetToDefaultState();

    juce::AudioProcessor* getAudioProcessor() const noexcept;

    /** Whether the audio input is muted against feedback: the holder's switch, kept in the
        settings file. */
    juce::Value& getMuteInputValue();

    /** The device input channel that feeds "CV In" (VeskStandalonePlayer::noChannel for none),
        kept in the settings file as "cvInputChannel". Setting it makes that channel active. */
    juce::Value& getCvInputChannelValue() noexcept { return cvInputChannel; }

    VeskStandalonePlayer* getPlayer() const noexcept { return player.get(); }

    /** The editor and the notice above it. */
    class Content;
    Content* getContent() const noexcept;

    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    juce::TextButton optionsButton { "Options" };

    enum MenuItem { audioSettings = 1, saveState, loadState, resetState };

private:
    std::unique_ptr<VeskStandalonePlayer> player;
    juce::Value cvInputChannel;

    void updateContent();
    void showOptionsMenu();
    void handleMenuResult (int result);
    void startPlayer();
    void stopPlayer();
    void valueChanged (juce::Value&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskStandaloneWindow)
};

class VeskStandaloneWindow::Content : public juce::Component,
                                      private juce::Value::Listener,
                                      private juce::ComponentListener
{
public:
    explicit Content (VeskStandaloneWindow& owner);
    ~Content() override;

    void resized() override;

    static constexpr int noticeHeight = 30;

    bool isNoticeShown() const noexcept { return noticeShown; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    /** The notice: what is muted, and a button to the audio settings. */
    struct Notice : public juce::Component
    {
        Notice();
        void paint (juce::Graphics&) override;
        void resized() override;

        juce::Label text { "notification", "Audio input is muted to avoid feedback loop."
                                           " To hear it, untick \"Mute audio input\" in Settings..." };
        juce::TextButton settingsButton { "Settings..." };
    };

    Notice notice;

private:
    VeskStandaloneWindow& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;
    bool noticeShown = false;
    bool followingEditor = false;

    void valueChanged (juce::Value&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void showNotice (bool shouldShow);
    void fitToEditor();
};
