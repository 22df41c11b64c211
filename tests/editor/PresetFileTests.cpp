/*
 * Hands files straight to the panel's presetChosen, as if a file dialog had returned them: true
 * saves, false loads. The tests then look at the file in the fixture's folder, the parameter
 * values, the program remembered in the state tree and the text of the program list. A saved file
 * may carry a program number, but loading it clears that number and shows the file's name instead.
 */
#include "EditorTestSupport.h"
#include "plugin/FactoryPrograms.h"

using namespace EditorTest;

TEST_F (PresetFiles, SavedPresetLoadsIntoAnotherInstance)
{
    // This state includes program 10 and a bias of -0.321, which are looked for further down.
    makeDistinctState();
    ASSERT_TRUE (panel().presetChosen (file ("Foo.txt"), true));
    EXPECT_TRUE (takeMessageBoxes().empty());

    const auto saved = file ("Foo.xml");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (file ("Foo.txt").exists());

    // UTF-8 text with the XML declaration, CR LF line ends, the tree's document as root.
    const auto text = saved.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS"));
    // With the CR LF pairs taken out, any line feed that is left must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const auto root = juce::XmlDocument::parse (saved);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "PARAMETERS");
    EXPECT_EQ (root->getIntAttribute ("factoryProgram"), 10);
    // One child element for each parameter, so adding a parameter changes this number.
    EXPECT_EQ (root->getNumChildElements(), 38);

    // The processor is declared before its editor, so that it is destroyed after it.
    VeskAudioProcessor other;
    VeskAudioProcessorEditor otherEditor (other);
    // The second instance starts with other values and with program 3, in the state and in the
    // list, so everything compared below must come from the load.
    moveEveryParameter (other);
    other.parameters.state.setProperty ("factoryProgram", 3, nullptr);
    otherEditor.panel.programBox.setSelectedId (3, juce::dontSendNotification);

    ASSERT_TRUE (otherEditor.panel.presetChosen (saved, false));

    EXPECT_EQ (allValues (other), allValues (processor));
    // The file holds program 10, so the property must be removed and not just copied over.
    EXPECT_FALSE (other.parameters.state.hasProperty ("factoryProgram"));
    EXPECT_EQ (otherEditor.panel.programBox.getSelectedId(), 0);
    EXPECT_EQ (otherEditor.panel.programBox.getTextWhenNothingSelected(), "Foo");
    EXPECT_TRUE (takeMessageBoxes().empty());

    // The loaded values reach the knobs, and the next program step starts from the top.
    EXPECT_NEAR (otherEditor.panel.knobs[(size_t) indexOf ("bias")]->slider.getValue(), -0.321, 1e-6);
    otherEditor.panel.nextButton.onClick();
    EXPECT_EQ (otherEditor.panel.programBox.getSelectedId(), 1);
    EXPECT_NEAR (raw (other, "delayTime"), buildFactoryProgram (0).delayTime, 1e-6f);
}

TEST_F (PresetFiles, SavingAlwaysWritesAnXmlFile)
{
    struct Case { const char* chosen; const char* written; };
    // Only the last suffix is replaced, so "My preset.v2" loses its "v2", and a name without a
    // suffix gets one.
    for (const auto& c : { Case { "Foo.txt", "Foo.xml" }, Case { "Foo", "Foo.xml" }, Case { "Foo.xml", "Foo.xml" },
                           Case { "My preset.v2", "My preset.xml" } })
    {
        SCOPED_TRACE (c.chosen);
        // Three of the cases write the same name, so the folder is emptied to prove that the file
        // comes from this pass.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        ASSERT_TRUE (panel().presetChosen (file (c.chosen), true));

        const auto files = folder.findChildFiles (juce::File::findFiles, false);
        ASSERT_EQ (files.size(), 1);
        EXPECT_EQ (files[0].getFileName(), juce::String (c.written));
    }

    // Saving over an existing preset replaces it.
    hostSets (processor, "width", 0.5f);
    // The last pass left only "My preset.xml" behind, so this call creates the file and the next
    // one replaces it.
    ASSERT_TRUE (panel().presetChosen (file ("Foo.xml"), true));
    ASSERT_TRUE (panel().presetChosen (file ("Foo.xml"), true));
    EXPECT_TRUE (juce::XmlDocument::parse (file ("Foo.xml"))->toString().contains ("\"width\" value=\"0.5\""));
}

TEST_F (PresetFiles, LoadedFileDropsTheRememberedProgram)
{
    makeDistinctState();
    ASSERT_TRUE (panel().presetChosen (file ("Chosen.xml"), true));

    // Saving must not drop the program: a new editor still shows 10, so its loss below is due to
    // the load.
    reopenEditor();
    EXPECT_EQ (panel().programBox.getSelectedId(), 10);

    ASSERT_TRUE (panel().presetChosen (file ("Chosen.xml"), false));
    EXPECT_FALSE (processor.parameters.state.hasProperty ("factoryProgram"));
    EXPECT_EQ (panel().programBox.getSelectedId(), 0);
    EXPECT_EQ (panel().programBox.getTextWhenNothingSelected(), "Chosen");

    // The file name is the list's only; a new editor shows the default text again.
    reopenEditor();
    EXPECT_EQ (panel().programBox.getTextWhenNothingSelected(), "Factory presets");
}

TEST_F (PresetFiles, CancelledDialogDoesNothing)
{
    makeDistinctState();
    const auto before = allValues (processor);

    for (bool save : { true, false })
    {
        // An empty file stands for a cancelled dialog. That is no failure, so the call returns
        // true and shows no message.
        EXPECT_TRUE (panel().presetChosen (juce::File(), save));
        EXPECT_TRUE (takeMessageBoxes().empty());
        EXPECT_EQ (allValues (processor), before);
        EXPECT_EQ (panel().programBox.getSelectedId(), 10);
    }

    // The search goes into subfolders and includes folders, so nothing at all may have been
    // created.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

TEST_F (PresetFiles, LoadingReadsNothingButThePresetItself)
{
    // A preset that points at other files through a DTD must not make the loader read them:
    // neither an entity defined in a file beside it, nor a device that never ends.
    const auto dtd = file ("values.dtd");
    ASSERT_TRUE (dtd.replaceWithText ("<!ENTITY loud \"0.9\">"));

    // In the first case feedback becomes 0.9 only if the entity is read from the DTD. In the
    // second the call has to return at all. The third value closes its element early, so the file
    // holds a feedback of 0.9, an instruction, loose text and a second element for colour.
    const struct { const char* name; const char* doctype; const char* value; } cases[] = {
        { "Entity.xml", "<!DOCTYPE PARAMETERS SYSTEM \"values.dtd\">", "&loud;" },
        { "Endless.xml", "<!DOCTYPE PARAMETERS SYSTEM \"/dev/zero\">", "0.5" },
        { "Instruction.xml", "", "0.9\"/> <?x?>t<PARAM id=\"colour\" value=\"0.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto preset = file (c.name);
        ASSERT_TRUE (preset.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + c.doctype
                                             + "<PARAMETERS><PARAM id=\"feedback\" value=\"" + c.value + "\"/></PARAMETERS>"));
        // The result is ignored, as are the message boxes: a file may be refused or loaded, as
        // long as 0.9 does not arrive. Feedback starts at 0.32, so it can't hold 0.9 by chance.
        panel().presetChosen (preset, false);
        takeMessageBoxes();
        EXPECT_NE (raw (processor, "feedback"), 0.9f);
    }
}
