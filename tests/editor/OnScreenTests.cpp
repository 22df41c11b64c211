#include "EditorTestSupport.h"

// The cases that put windows on the X display: the error box and the file dialog. They run one
// at a time (see CMakeLists.txt), because a test program that is no JUCE application has Xlib's
// fatal default error handler, and another program's window vanishing mid-query kills it.

using namespace EditorTest;

namespace
{
    using OnScreenPresetFiles = PresetFiles;
}

TEST_F (OnScreenPresetFiles, FailuresShowTheErrorBoxAndChangeNothing)
{
    const auto writeFile = [this] (const char* name, const char* content)
    {
        const auto f = file (name);
        f.replaceWithText (content);
        return f;
    };

    ASSERT_TRUE (file ("aFile").create());

    struct Case { const char* what; juce::File chosen; bool save; };
    const Case cases[] {
        { "not XML", writeFile ("notes.xml", "just some words, not a document"), false },
        { "empty", writeFile ("empty.xml", ""), false },
        { "wrong root", writeFile ("other.xml", "<?xml version=\"1.0\"?><PRESET><PARAM id=\"width\" value=\"2\"/></PRESET>"), false },
        { "root in other case", writeFile ("lower.xml", "<parameters><PARAM id=\"width\" value=\"2\"/></parameters>"), false },
        { "missing file", file ("nothing-here.xml"), false },
        { "folder that does not exist", file ("no-such-folder").getChildFile ("p.xml"), true },
        { "folder that is a file", file ("aFile").getChildFile ("p.xml"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeDistinctState();
        panel().programBox.setTextWhenNothingSelected ("Factory presets");
        const auto before = allValues (processor);

        EXPECT_FALSE (panel().presetChosen (c.chosen, c.save));
        expectOneErrorBox();

        EXPECT_EQ (allValues (processor), before);
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("factoryProgram"), 10);
        EXPECT_EQ (panel().programBox.getSelectedId(), 10);
        EXPECT_EQ (panel().programBox.getTextWhenNothingSelected(), "Factory presets");
    }

    EXPECT_FALSE (file ("no-such-folder").exists());
}

TEST_F (OnScreenPresetFiles, EachDialogReplacesThePreviousOne)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a desktop file dialog program would be started";

    panel().launchPresetChooser (true);
    auto* first = panel().presetChooser.get();
    ASSERT_NE (first, nullptr);

    panel().launchPresetChooser (false);
    EXPECT_NE (panel().presetChooser, nullptr);

    // Only the newest dialog is on screen.
    int dialogs = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        dialogs += dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)) != nullptr ? 1 : 0;
    EXPECT_EQ (dialogs, 1);

    reopenEditor();
    deliverPendingMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

//==============================================================================
// A host opens and closes the window many times over one processor: nothing the editor made
// may stay behind, listen on or point into it afterwards.
TEST (OnScreenEditorLifetime, ManyEditorsComeAndGoWithoutLeavingAnythingBehind)
{
    VeskAudioProcessor processor;
    const int desktopWindows = juce::Desktop::getInstance().getNumComponents();
    const bool dialogsOnScreen = ! juce::FileChooser::isPlatformDialogAvailable();

    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<VeskAudioProcessorEditor*> (editor.get()), nullptr);
        auto& panel = dynamic_cast<VeskAudioProcessorEditor&> (*editor).panel;

        if (round % 3 == 0)
            panel.programBox.setSelectedId (1 + round % 16, juce::sendNotificationSync);

        // Every third editor closes while its file dialog is still open (JUCE's own dialog; a
        // desktop helper program is not started from a test).
        if (round % 3 == 1 && dialogsOnScreen)
        {
            panel.launchPresetChooser (round % 2 == 0);
            EXPECT_NE (panel.presetChooser, nullptr);
        }

        panel.timerCallback();

        // As the plug-in wrappers close a window.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        deliverPendingMessages();

        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopWindows);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        // Parameter and state changes after the editor has gone reach no attachment or list.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.25f * (float) (round % 5));
        processor.parameters.state.setProperty ("factoryProgram", 1 + round % 16, nullptr);
    }
}
