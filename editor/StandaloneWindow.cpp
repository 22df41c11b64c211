/*
 * Builds the standalone program's window around a framework holder that owns the processor and the
 * device manager. The content wraps the processor's editor and a notice shown while the input is
 * muted, and content and editor keep each other's size in step. A settings panel shares two values
 * with the window, the mute switch and the CV input channel; a change of the channel restarts the
 * player with a new routing. The processor must outlive its editor and the player's use of it,
 * which sets the order of reset and teardown.
 */
#include "editor/StandaloneWindow.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
    constexpr int settingsWidth = 500;
    constexpr int settingsHeight = 550;
    constexpr int noWindowPosition = -100;
    const char* const cvInputChannelKey = "cvInputChannel";

    juce::Colour windowBackground()
    {
        return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    }
}

//==============================================================================
VeskAudioSettings::VeskAudioSettings (juce::AudioDeviceManager& deviceManager, int maxInputChannels,
                                      int maxOutputChannels, juce::Value* muteInput, juce::Value* cvInput)
    : deviceSelector (deviceManager, 0, maxInputChannels, 0, maxOutputChannels,
                      false,  // no MIDI inputs: the effect takes no MIDI
                      false,  // no MIDI output
                      true, false),
      devices (deviceManager),
      hasMuteSwitch (muteInput != nullptr),
      hasCvInputChoice (cvInput != nullptr)
{
    setOpaque (true);
    addAndMakeVisible (deviceSelector);

    if (hasMuteSwitch)
    {
        muteButton.setClickingTogglesState (true);
        // The button shares the caller's value, so a click changes the switch itself and a change
        // made elsewhere shows on the button.
        muteButton.getToggleStateValue().referTo (*muteInput);
        addAndMakeVisible (muteButton);
        addAndMakeVisible (muteLabel);
        muteLabel.attachToComponent (&muteButton, true);
    }

    if (hasCvInputChoice)
    {
        cvInputChannel.referTo (*cvInput);
        cvInputChannel.addListener (this);
        addAndMakeVisible (cvInputChoice);
        addAndMakeVisible (cvInputLabel);
        cvInputLabel.attachToComponent (&cvInputChoice, true);
        cvInputChoice.onChange = [this]
        {
            // With nothing selected the id is 0, which must not be written as channel -2. Item 1
            // gives -1, which is noChannel, and item 2 gives channel 0.
            const int id = cvInputChoice.getSelectedId();
            if (id > 0)
                cvInputChannel = id - 2; // "None" is item 1, the device's first input item 2
        };
        refreshCvInputChoice();
        devices.addChangeListener (this);
    }

    setSize (settingsWidth, settingsHeight);
    fitToSelector();
}

VeskAudioSettings::~VeskAudioSettings()
{
    // The device manager and the shared values may live on after the panel, so it must not stay
    // registered with them.
    devices.removeChangeListener (this);
    cvInputChannel.removeListener (this);
}

void VeskAudioSettings::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

int VeskAudioSettings::rowsAboveSelector() const noexcept
{
    return (hasMuteSwitch ? 1 : 0) + (hasCvInputChoice ? 1 : 0);
}

void VeskAudioSettings::resized()
{
    // While the flag is set, childBoundsChanged ignores the selector's new bounds; otherwise
    // laying it out would resize this panel and lay it out again from within.
    const juce::ScopedValueSetter<bool> laying (isLayingOut, true);
    auto r = getLocalBounds();
    const int itemHeight = deviceSelector.getItemHeight();

    // The switch and the choice sit where the selector's own rows do, right of their labels.
    const auto placeRow = [&] (juce::Component& c)
    {
        r.removeFromTop (itemHeight / 2);
        const auto row = r.removeFromTop (itemHeight);
        c.setBounds (row.getX() + row.proportionOfWidth (0.35f), row.getY(), row.proportionOfWidth (0.6f), itemHeight);
    };

    if (hasMuteSwitch)
        placeRow (muteButton);
    if (hasCvInputChoice)
        placeRow (cvInputChoice);

    deviceSelector.setBounds (r);
}

void VeskAudioSettings::childBoundsChanged (juce::Component* child)
{
    if (! isLayingOut && child == &deviceSelector)
        fitToSelector();
}

// Fits the panel to the selector's own height plus a row and a half-row gap for each control above
// it. With an item height of 24 and both rows shown, a selector 400 high gives 400 + 2 * 36 = 472.
// The sum must match what resized takes off the top, or the selector would get a height other than
// its own.
void VeskAudioSettings::fitToSelector()
{
    const int itemHeight = deviceSelector.getItemHeight();
    setSize (getWidth(), deviceSelector.getHeight() + rowsAboveSelector() * (itemHeight + itemHeight / 2));
}

// Runs at construction, when the device manager reports a change and when the value changes. It
// sends no notification, so filling the list does not write to cvInputChannel: with channel 5
// chosen and a device of two inputs, id 7 is missing and "None" is shown, yet the value stays 5
// for a device that has that channel.
void VeskAudioSettings::refreshCvInputChoice()
{
    cvInputChoice.clear (juce::dontSendNotification);
    cvInputChoice.addItem ("None", 1);

    if (auto* device = devices.getCurrentAudioDevice())
    {
        const auto names = device->getInputChannelNames();
        for (int i = 0; i < names.size(); ++i)
            cvInputChoice.addItem (names[i], i + 2);
    }

    // A channel the current device does not have shows as none (and feeds nothing).
    const int channel = (int) cvInputChannel.getValue();
    const int id = channel + 2;
    cvInputChoice.setSelectedId (cvInputChoice.indexOfItemId (id) >= 0 ? id : 1, juce::dontSendNotification);
}

void VeskAudioSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshCvInputChoice();
}

void VeskAudioSettings::valueChanged (juce::Value&)
{
    refreshCvInputChoice();
}

//==============================================================================
VeskStandaloneWindow::Content::Notice::Notice()
{
    setOpaque (true);
    text.setColour (juce::Label::textColourId, juce::Colours::black);
    addAndMakeVisible (text);
    addAndMakeVisible (settingsButton);
}

void VeskStandaloneWindow::Content::Notice::paint (juce::Graphics& g)
{
    auto r = getLocalBounds();
    g.setColour (juce::Colours::darkgoldenrod);
    g.fillRect (r.removeFromBottom (1));
    g.setColour (juce::Colours::lightgoldenrodyellow);
    g.fillRect (r);
}

void VeskStandaloneWindow::Content::Notice::resized()
{
    auto r = getLocalBounds().reduced (5);
    settingsButton.setBounds (r.removeFromRight (70));
    text.setBounds (r);
}

VeskStandaloneWindow::Content::Content (VeskStandaloneWindow& w)
    : owner (w)
{
    auto* processor = owner.getAudioProcessor();
    editor.reset (processor->hasEditor() ? processor->createEditorIfNeeded()
                                         : new juce::GenericAudioProcessorEditor (*processor));

    addAndMakeVisible (*editor);
    editor->addComponentListener (this);

    addChildComponent (notice);
    notice.settingsButton.onClick = [this] { owner.showAudioSettings(); };

    // Only a processor that could feed its output back into its input is muted, as the
    // framework's holder decides.
    if (owner.pluginHolder->getProcessorHasPotentialFeedbackLoop())
    {
        inputMuted.referTo (owner.pluginHolder->getMuteInputValue());
        inputMuted.addListener (this);
        noticeShown = (bool) inputMuted.getValue();
    }

    notice.setVisible (noticeShown);
    fitToEditor();
}

VeskStandaloneWindow::Content::~Content()
{
    inputMuted.removeListener (this);

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor has to forget its editor before the object goes, or it would keep a
        // dangling pointer to it. The holder and its processor must still exist here.
        owner.pluginHolder->processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void VeskStandaloneWindow::Content::resized()
{
    auto r = getLocalBounds();

    if (noticeShown)
        notice.setBounds (r.removeFromTop (noticeHeight));

    if (editor == nullptr)
        return;

    // When the content follows the editor, only the editor's place changes; when the window was
    // resized, the editor takes what it can of the new area within its own limits.
    if (followingEditor)
        editor->setTopLeftPosition (r.getTopLeft());
    else
        editor->setBoundsConstrained (r);
}

void VeskStandaloneWindow::Content::valueChanged (juce::Value&)
{
    showNotice ((bool) inputMuted.getValue());
}

void VeskStandaloneWindow::Content::showNotice (bool shouldShow)
{
    noticeShown = shouldShow;
    notice.setVisible (shouldShow);
    fitToEditor();
}

void VeskStandaloneWindow::Content::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // A mere move is what resized does to the editor while following it, so answering moves too
    // would lead back here.
    if (wasResized)
        fitToEditor();
}

// Takes the size from the editor. The flag makes the resized call that follows place the editor
// without sizing it, which would otherwise start the exchange over.
void VeskStandaloneWindow::Content::fitToEditor()
{
    if (editor == nullptr)
        return;

    const juce::ScopedValueSetter<bool> following (followingEditor, true);
    const auto editorArea = getLocalArea (editor.get(), editor->getLocalBounds());
    const int height = editorArea.getHeight() + (noticeShown ? noticeHeight : 0);

    // The size may stay the same while the notice comes or goes: lay out in any case, so that
    // the editor moves to the top and nothing is left where the notice was.
    if (getWidth() == editorArea.getWidth() && getHeight() == height)
        resized();
    else
        setSize (editorArea.getWidth(), height);
}

//==============================================================================
VeskStandaloneWindow::VeskStandaloneWindow (juce::PropertySet* settings)
    : DocumentWindow (windowTitle(), windowBackground(), DocumentWindow::minimiseButton | DocumentWindow::closeButton)
{
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);
    Component::addAndMakeVisible (optionsButton);
    optionsButton.onClick = [this] { showOptionsMenu(); };
    optionsButton.setTriggeredOnMouseDown (true);

    // The holder comes first because the content and the player both take the processor from it.
    // It does not own the settings (false), and the destructor still writes to them, so they must
    // outlive the window.
    pluginHolder = std::make_unique<juce::StandalonePluginHolder> (settings, false);
    cvInputChannel = settings != nullptr ? settings->getIntValue (cvInputChannelKey, VeskStandalonePlayer::noChannel)
                                         : VeskStandalonePlayer::noChannel;
    // Added after the stored channel is read, so that reading it does not count as a change and
    // restart the player.
    cvInputChannel.addListener (this);
    updateContent();
    startPlayer();

    // Where the window was last, if that is still on a screen; else the middle of the main one.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const int x = settings != nullptr ? settings->getIntValue ("windowX", noWindowPosition) : noWindowPosition;
    const int y = settings != nullptr ? settings->getIntValue ("windowY", noWindowPosition) : noWindowPosition;
    const auto size = getBounds().withPosition (0, 0);

    if (x != noWindowPosition && y != noWindowPosition)
    {
        // Keeps the window within the display's usable area. On an area from 0 to 1920, a window
        // 1290 wide may start at 0 to 630, so a stored x of 1000 becomes 630. For a window larger
        // than the area, jmax makes both limits equal, and it starts at the left or top edge.
        const auto limits = displays.getDisplayForRect (size.withPosition (x, y))->userArea;
        setBoundsConstrained (size.withPosition (juce::jlimit (limits.getX(), juce::jmax (limits.getX(), limits.getRight() - size.getWidth()), x),
                                                 juce::jlimit (limits.getY(), juce::jmax (limits.getY(), limits.getBottom() - size.getHeight()), y)));
    }
    else if (const auto* main = displays.getPrimaryDisplay())
    {
        setBoundsConstrained (size.withCentre (main->userArea.getCentre()));
    }

    if (auto* editor = getContent() != nullptr ? getContent()->getEditor() : nullptr)
        setResizable (editor->isResizable(), false);
}

VeskStandaloneWindow::~VeskStandaloneWindow()
{
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }

    // The order matters. The player is taken off the device before it is deleted, and it refers to
    // the holder's mute flag, so it goes before the holder. The content goes before the holder
    // too, as its editor belongs to the holder's processor.
    cvInputChannel.removeListener (this);
    stopPlayer();
    player = nullptr;
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

juce::String VeskStandaloneWindow::windowTitle()
{
    return juce::String (JucePlugin_Name) + " " + JucePlugin_VersionString;
}

juce::AudioProcessor* VeskStandaloneWindow::getAudioProcessor() const noexcept
{
    return pluginHolder->processor.get();
}

juce::Value& VeskStandaloneWindow::getMuteInputValue()
{
    return pluginHolder->getMuteInputValue();
}

VeskStandaloneWindow::Content* VeskStandaloneWindow::getContent() const noexcept
{
    return dynamic_cast<Content*> (getContentComponent());
}

void VeskStandaloneWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void VeskStandaloneWindow::resized()
{
    DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void VeskStandaloneWindow::updateContent()
{
    // The window owns the content, deletes the one before it and takes its size from the new one.
    setContentOwned (new Content (*this), true);
}

void VeskStandaloneWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (audioSettings, "Audio Settings...");
    menu.addSeparator();
    menu.addItem (saveState, "Save current state...");
    menu.addItem (loadState, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (resetState, "Reset to default state");

    // The call returns at once and the result comes later, when the window may be gone; the safe
    // pointer is null then. A dismissed menu reports 0, which handleMenuResult ignores.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeThis = juce::Component::SafePointer<VeskStandaloneWindow> (this)] (int result)
                        {
                            if (auto* window = safeThis.getComponent())
                                window->handleMenuResult (result);
                        });
}

void VeskStandaloneWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case audioSettings: showAudioSettings(); break;
        case saveState:     pluginHolder->askUserToSaveState(); break;
        case loadState:     pluginHolder->askUserToLoadState(); break;
        case resetState:    resetToDefaultState(); break;
        default: break;
    }
}

void VeskStandaloneWindow::showAudioSettings()
{
    auto& processor = *pluginHolder->processor;
    const bool hasCvBus = processor.getBusCount (true) > 1;
    int maxInputs = 0, maxOutputs = 0;

    // The main input's channels and one more that may feed "CV In".
    if (auto* bus = processor.getBus (true, 0))
        maxInputs = juce::jmax (0, bus->getDefaultLayout().size()) + (hasCvBus ? 1 : 0);
    if (auto* bus = processor.getBus (false, 0))
        maxOutputs = juce::jmax (0, bus->getDefaultLayout().size());

    // A null pointer leaves the matching row out of the settings panel.
    auto* mute = pluginHolder->getProcessorHasPotentialFeedbackLoop() ? &pluginHolder->shouldMuteInput : nullptr;

    juce::DialogWindow::LaunchOptions options;
    auto* cvInput = hasCvBus ? &cvInputChannel : nullptr;
    options.content.setOwned (new VeskAudioSettings (pluginHolder->deviceManager, maxInputs, maxOutputs, mute, cvInput));
    options.dialogTitle = "Audio Settings";
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

void VeskStandaloneWindow::resetToDefaultState()
{
    // Nothing may use the old processor once deletePlugin runs, so both the audio callback and the
    // editor go first. The chosen CV channel and the player object are kept for the new processor.
    stopPlayer();
    clearContentComponent();
    pluginHolder->deletePlugin();

    // The framework restores the processor from this entry at startup, so the old state could come
    // back if it stayed.
    if (auto* props = pluginHolder->settings.get())
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    updateContent();
    startPlayer();
}

void VeskStandaloneWindow::startPlayer()
{
    // The framework's holder plays the processor through its own player, which feeds the main
    // buses only: it keeps running, with nothing to play, and this one plays instead.
    pluginHolder->stopPlaying();

    if (player == nullptr)
        player = std::make_unique<VeskStandalonePlayer> (pluginHolder->muteInput);

    // Channel and processor must be set before the player is added: if a device is already
    // running, the manager calls audioDeviceAboutToStart straight away, and prepare reads them
    // there.
    player->setCvInputChannel ((int) cvInputChannel.getValue());
    player->setProcessor (pluginHolder->processor.get());
    pluginHolder->deviceManager.addAudioCallback (player.get());
}

void VeskStandaloneWindow::stopPlayer()
{
    if (player == nullptr)
        return;

    // Once this returns the callback no longer runs, so the processor can be taken away. The
    // player itself stays, ready for startPlayer.
    pluginHolder->deviceManager.removeAudioCallback (player.get());
    player->setProcessor (nullptr);
}

void VeskStandaloneWindow::valueChanged (juce::Value&)
{
    const int channel = (int) cvInputChannel.getValue();

    if (auto* props = pluginHolder->settings.get())
        props->setValue (cvInputChannelKey, channel);

    // The routing is worked out in prepare alone, so a new choice takes effect through this stop
    // and the start below.
    stopPlayer();

    // The chosen channel must be open on the device to carry anything.
    auto& devices = pluginHolder->deviceManager;
    auto setup = devices.getAudioDeviceSetup();
    if (channel >= 0 && ! setup.inputChannels[channel] && devices.getCurrentAudioDevice() != nullptr
        && channel < devices.getCurrentAudioDevice()->getInputChannelNames().size())
    {
        // Channels already open stay open. With inputs 0 and 1 open and channel 2 chosen, the
        // player then routes slots 0 and 1 to the main input and slot 2 to the CV.
        setup.inputChannels.setBit (channel);
        // With this flag on, the device manager would choose the input channels itself and ignore
        // the bit just set.
        setup.useDefaultInputChannels = false;
        devices.setAudioDeviceSetup (setup, true);
    }

    startPlayer();
}
