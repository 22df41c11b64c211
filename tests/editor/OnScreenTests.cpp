#include "EditorTestSupport.h"
#include "editor/StandaloneWindow.h"

// The cases that put windows on the X display: the error box, the question before a preset is
// replaced, the file dialog and the standalone program's window. They run one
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

//==============================================================================
// On a window, the display's vertical blanks pace the panel's refresh; off it, the timer does.
// Either way it runs 25 times a second: never both at once, never neither.
TEST (OnScreenRefresh, TheRefreshKeepsItsRateOnAWindowAndOffIt)
{
    struct CountingPanel : VeskPanel
    {
        using VeskPanel::VeskPanel;
        void timerCallback() override { ++ticks; VeskPanel::timerCallback(); }
        int ticks = 0;
    };

    VeskAudioProcessor processor;
    CountingPanel panel (processor);

    const auto ticksOver = [&panel] (int milliseconds)
    {
        panel.ticks = 0;
        runMessageLoopFor (milliseconds);
        return panel.ticks;
    };

    panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel.setVisible (true);
    runMessageLoopFor (300);   // the first blanks take over from the timer
    EXPECT_NEAR (ticksOver (2000), 50, 10) << "on a window";

    // Within half a second of the last blank the timer has taken over.
    panel.removeFromDesktop();
    runMessageLoopFor (700);
    EXPECT_NEAR (ticksOver (2000), 50, 10) << "off it";
}

TEST_F (OnScreenPresetFiles, SavingAsksBeforeReplacingTheFileActuallyWritten)
{
    // The dialog warned about the name as typed; the file written is that name with ".xml".
    struct Case { const char* chosen; bool answer; bool asked; bool written; };
    const Case cases[] {
        { "Foo",      true,  true,  true },
        { "Foo",      false, true,  false },
        { "Foo.txt",  true,  true,  true },
        { "Foo.txt",  false, true,  false },
        { "Foo.xml",  false, false, true },   // the dialog itself asked about this one
        { "Bar",      false, false, true },   // no Bar.xml yet: written without a question
    };

    const juce::String old ("<?xml version=\"1.0\"?><PARAMETERS/>");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chosen) + (c.answer ? ", replace" : ", cancel"));
        ASSERT_TRUE (file ("Foo.xml").replaceWithText (old, false, false, nullptr));
        file ("Bar.xml").deleteFile();
        file ("Foo.txt").deleteFile();
        hostSets (processor, "width", 0.5f);

        ASSERT_TRUE (panel().presetChosen (file (c.chosen), true));

        auto& modal = *juce::ModalComponentManager::getInstance();
        auto* box = modal.getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)) : nullptr;
        ASSERT_EQ (box != nullptr, c.asked);

        if (box != nullptr)
        {
            EXPECT_EQ (box->getName(), "VESK");
            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
            EXPECT_TRUE (box->getDescription().contains ("Foo.xml already exists. Replace it?")) << box->getDescription();
            EXPECT_EQ (file ("Foo.xml").loadFileAsString(), old) << "replaced before the answer";

            juce::TextButton* button = nullptr;
            for (auto* child : box->getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == (c.answer ? "Replace" : "Cancel"))
                    button = b;

            ASSERT_NE (button, nullptr);
            button->triggerClick();
            deliverPendingMessages();
            deliverPendingMessages();
        }

        EXPECT_EQ (modal.getNumModalComponents(), 0);
        const bool fooReplaced = file ("Foo.xml").loadFileAsString() != old;
        EXPECT_EQ (fooReplaced || file ("Bar.xml").existsAsFile(), c.written);
        if (c.written)
        {
            const auto written = juce::XmlDocument::parse (file (juce::String (c.chosen).upToFirstOccurrenceOf (".", false, false) + ".xml"));
            ASSERT_NE (written, nullptr);
            EXPECT_TRUE (written->toString().contains ("\"width\" value=\"0.5\""));
        }
        EXPECT_FALSE (file ("Foo.txt").exists());
        EXPECT_TRUE (takeMessageBoxes().empty());
    }
}

TEST_F (OnScreenPresetFiles, AnswerArrivingAfterThePanelClosedWritesNothing)
{
    const juce::String old ("<?xml version=\"1.0\"?><PARAMETERS/>");
    ASSERT_TRUE (file ("Foo.xml").replaceWithText (old, false, false, nullptr));
    ASSERT_TRUE (panel().presetChosen (file ("Foo"), true));

    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    auto* box = modal.getModalComponent (0);

    editor.reset();

    // "Replace" clicked only now, in a box that outlived the panel.
    for (auto* child : box->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Replace")
            b->triggerClick();

    deliverPendingMessages();
    deliverPendingMessages();
    EXPECT_EQ (file ("Foo.xml").loadFileAsString(), old);
}

//==============================================================================
TEST (OnScreenStandalone, NoticeOfTheMutedInputGoesWithoutLeavingAStrip)
{
    // The settings the program would keep in its properties file, here in memory only.
    juce::PropertySet settings;
    settings.setValue ("shouldMuteInput", true);

    VeskStandaloneWindow window (&settings);
    auto* content = window.getContent();
    ASSERT_NE (content, nullptr);
    auto* editor = content->getEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (window.getName(), juce::String ("VESK-DEMO ") + VESK_PROJECT_VERSION);

    const int noticeHeight = VeskStandaloneWindow::Content::noticeHeight;
    const int frameHeight = window.getHeight() - content->getHeight();
    auto& muted = window.getMuteInputValue();

    struct Step { bool muted; };
    for (const auto step : { Step { true }, Step { false }, Step { true }, Step { false } })
    {
        SCOPED_TRACE (step.muted ? "muted" : "unmuted");
        muted = step.muted;
        deliverPendingMessages();

        EXPECT_EQ (content->isNoticeShown(), step.muted);
        EXPECT_EQ (content->notice.isVisible(), step.muted);

        // The content is the editor and, while muted, the notice above it: nothing else.
        const int top = step.muted ? noticeHeight : 0;
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, top, editor->getWidth(), editor->getHeight()));
        EXPECT_EQ (content->getWidth(), editor->getWidth());
        EXPECT_EQ (content->getHeight(), editor->getHeight() + top);
        EXPECT_EQ (window.getHeight(), content->getHeight() + frameHeight);

        // The last rows of the window's content are the panel's, not the window's background.
        const auto image = content->createComponentSnapshot (content->getLocalBounds());
        const auto background = window.getBackgroundColour();
        for (int y = image.getHeight() - 3; y < image.getHeight(); ++y)
        {
            int backgroundPixels = 0;
            for (int x = 0; x < image.getWidth(); ++x)
                backgroundPixels += image.getPixelAt (x, y) == background ? 1 : 0;
            EXPECT_LT (backgroundPixels, image.getWidth() / 2) << "row " << y;
        }
    }
}
