#include "EditorTestSupport.h"
#include "plugin/FactoryPrograms.h"

#include <cmath>
#include <optional>

using namespace EditorTest;

namespace
{
    using PanelControls = EditorFixture;
}

//==============================================================================
TEST_F (PanelControls, KnobsShowTheirValueTexts)
{
    // The value is in the parameter's own units, not normalised, and may lie outside its range on
    // purpose.
    struct Case { const char* id; double value; const char* text; };
    // The rate text is 0.1 * 300^value, so 0.5 gives 0.1 * 17.32 = 1.73 Hz. A list rounds first:
    // 2.5 goes to 2, "Saw", and 3.5 to 4, "Random". Then it clamps: 100 on syncTime reads as its
    // last entry, 6. The two-state knobs round the same way, so 0.5 is still "Off".
    const Case cases[] {
        // The parameter's own text: full precision when continuous, else the step's decimals.
        { "delayTime", 0.42, "0.4200000" }, { "imperfection", 0.06, "0.060" }, { "fast", 5.2, "5.200" },
        { "bias", -0.5, "-0.500" },         { "trim", 1.5, "1.500" },
        // The LFO rate in hertz.
        { "modFreq", 0.0, "0.10 Hz" }, { "modFreq", 0.5, "1.73 Hz" }, { "modFreq", 1.0, "30.00 Hz" },
        // Lists: nearest entry, ties to even, held inside the list; entries keep their case.
        { "effectMode", 0.0, "Delay" }, { "effectMode", 2.0, "Ensemble" },
        { "range", 0.0, "1024" },       { "range", 1.0, "4096" },
        { "shape", 5.0, "S & H" },      { "shape", 2.5, "Saw" },  { "shape", 3.5, "Random" },
        { "shape", -1.0, "Sine" },      { "shape", 9.0, "S & H" },
        { "cvSource", 0.0, "Dual" },    { "cvSource", 3.0, "S & H" },
        { "target", 1.5, "Colour" },    { "target", 5.0, "Mix" },
        { "tubePath", 1.0, "Output" },  { "filterPath", 2.0, "Return" }, { "filterPath", 0.0, "Both" },
        { "sync", 7.0, "1/8 beat" },    { "sync", 0.5, "Free" },  { "sync", 4.0, "1 beat" },
        { "syncTime", 6.0, "1/2 beat" }, { "syncTime", 100.0, "1/2 beat" }, { "syncTime", 1.0, "1/64 beat" },
        // Two-state knobs without a list of their own.
        { "negative", 0.0, "Off" },     { "negative", 1.0, "On" },
        { "phaseInvert", 1.0, "On" },   { "cross", 0.5, "Off" },  { "cross", 1.5, "On" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.value));
        // Asks for the conversion only and leaves the slider where it is, so no case depends on
        // the one before it.
        EXPECT_EQ (knob (c.id).slider.getTextFromValue (c.value), juce::String (c.text));
    }
}

TEST_F (PanelControls, ValueBoxesShowTheCurrentValueAndOnlyNumbersAreTyped)
{
    // Knobs that show a list entry or On and Off must refuse typing; those that show a number must
    // allow it.
    struct Case { const char* id; const char* shown; bool editable; };
    // Nothing is set before these are read, so the texts are those of the default values. Changing
    // a default means changing its row here.
    const Case cases[] {
        { "modFreq", "0.49 Hz", true },   // 0.1 * 300^0.28
        { "feedback", "0.3200000", true },
        { "width", "1.000", true },
        { "effectMode", "Delay", false },
        { "range", "1024", false },
        { "phaseInvert", "On", false },
        { "negative", "Off", false },
        { "shape", "Sine", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& slider = knob (c.id).slider;
        auto* box = valueBoxOf (slider);
        // The next check dereferences the box, so a missing one has to end the test here.
        ASSERT_NE (box, nullptr);
        // Reads the label itself and not the conversion, which proves that the box was filled when
        // the editor opened.
        EXPECT_EQ (box->getText(), juce::String (c.shown));
        EXPECT_EQ (slider.isTextBoxEditable(), c.editable);
    }
}

TEST_F (PanelControls, TypedHertzSetTheRate)
{
    // The value is the knob's position, the inverse of the shown text: ln(hertz / 0.1) / ln(300).
    // For 2.5 Hz that is ln(25) / ln(300) = 0.564, and for 100 Hz it is 1.211, which lies past the
    // end of the knob.
    struct Case { const char* typed; double value; };
    const Case cases[] {
        { "0.05", 0.0 },                                       // below the bottom reads as the bottom
        { "0.1", 0.0 },
        { "2.5 Hz", std::log (25.0) / std::log (300.0) },
        { "30", 1.0 },
        { "100", std::log (1000.0) / std::log (300.0) },        // above the top, not clamped here
        { " 2.5hz ", std::log (25.0) / std::log (300.0) },
    };

    auto& slider = knob ("modFreq").slider;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Calls the conversion alone, in double precision, hence the tight tolerance. The range is
        // applied later, when the slider takes the value.
        EXPECT_NEAR (slider.getValueFromText (c.typed), c.value, 1e-12);
    }

    // Typed into the value box, the slider holds the value inside its range.
    struct Typed { const char* typed; float stored; };
    // The texts carry two decimals, so they don't hit the position exactly: "1.73 Hz" gives 0.4998
    // and not 0.5. The tolerance of 0.001 covers that.
    for (const auto& t : { Typed { "100", 1.0f }, Typed { "0.05", 0.0f }, Typed { "1.73 Hz", 0.5f } })
    {
        SCOPED_TRACE (t.typed);
        // The synchronous notification makes the slider and the parameter take the text before
        // setText returns, so the value can be read on the next line.
        valueBoxOf (slider)->setText (t.typed, juce::sendNotificationSync);
        EXPECT_NEAR (raw (processor, "modFreq"), t.stored, 1e-3f);
    }
}

TEST_F (PanelControls, TypedTextIsReadAsANumberWithTheKnobsUnitOrLeavesTheValue)
{
    // Every knob starts from a value no case below types, so a text that is refused shows.
    struct Case { const char* id; float start; const char* typed; std::optional<float> stored; };
    // An empty optional means that the text is refused. A number outside the range is not refused
    // but held at the end: "7" on feedback stores 1. A unit counts only on a knob that knows it,
    // so "Hz" is fine for fast, although its own text shows none, but refused for feedback; "2.5
    // kHz" is refused even for the rate.
    const Case cases[] {
        // Numbers, with blanks, signs, exponents and the unit the knob shows, in any case.
        { "feedback", 0.6f, "0.25", 0.25f },     { "feedback", 0.6f, "  .5 ", 0.5f },
        { "feedback", 0.6f, "1e-1", 0.1f },      { "feedback", 0.6f, "7", 1.0f },
        { "bias", 0.1f, "-0.3", -0.3f },         { "bias", 0.1f, "+0.2", 0.2f },
        { "fast", 5.2f, "7.5 Hz", 7.5f },        { "fast", 5.2f, "2HZ", 2.0f },
        { "modFreq", 0.9f, "1.73 Hz", 0.5f },    { "width", 1.0f, "1.25", 1.25f },
        // Text that is no number, or a unit the knob does not show, leaves the value.
        { "feedback", 0.6f, "abc", std::nullopt },   { "feedback", 0.6f, "", std::nullopt },
        { "feedback", 0.6f, "  ", std::nullopt },    { "feedback", 0.6f, "1.2.3", std::nullopt },
        { "feedback", 0.6f, "40 %", std::nullopt },  { "feedback", 0.6f, "0.5 Hz", std::nullopt },
        { "feedback", 0.6f, "nan", std::nullopt },   { "feedback", 0.6f, "inf", std::nullopt },
        { "bias", 0.1f, "-3 dB", std::nullopt },     { "bias", 0.1f, "-", std::nullopt },
        { "modFreq", 0.9f, "fast", std::nullopt },   { "modFreq", 0.9f, "2.5 kHz", std::nullopt },
        { "fast", 5.2f, "Hz", std::nullopt },        { "width", 1.0f, "1,5", std::nullopt },
        { "dryWet", 0.4f, "x0.5", std::nullopt },    { "output", 0.3f, "0.5 0.5", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " typed '" + c.typed + "'");
        // Without this start value a case would inherit what the one before it stored, and a
        // refused text could pass by chance.
        hostSets (processor, c.id, c.start);
        // Read back and not taken from the case, since the parameter may have rounded the start
        // value to its step.
        const float before = raw (processor, c.id);

        auto& slider = knob (c.id).slider;
        auto* box = valueBoxOf (slider);
        ASSERT_NE (box, nullptr);
        // A label ignores a text equal to the one it shows and notifies nobody, so the typed text
        // must differ from the text of the start value.
        box->setText (c.typed, juce::sendNotificationSync);

        // For a refused text the value from before is expected: "abc" on feedback must leave 0.6.
        EXPECT_NEAR (raw (processor, c.id), c.stored.value_or (before), 1e-3f);
        // The box shows the value the knob holds, not what was typed.
        EXPECT_EQ (box->getText(), slider.getTextFromValue (slider.getValue()));
    }
}

TEST_F (PanelControls, KnobsMoveTheirParametersAndFollowTheHost)
{
    struct Moved { const char* id; double set; float stored; };
    const Moved moved[] {
        { "delayTime", 0.123, 0.123f }, { "syncTime", 2.4, 2.0f }, { "shape", 7.5, 5.0f },
        { "width", 1.5, 1.5f },         { "bias", -0.25, -0.25f }, { "effectMode", 1.0, 1.0f },
        { "phaseInvert", 0.0, 0.0f },   { "fast", 0.0, 0.1f },
    };

    for (const auto& m : moved)
    {
        SCOPED_TRACE (m.id);
        HostRecorder host (processor);
        {
            // As a drag with the mouse does: the host sees one gesture around the change.
            const juce::Slider::ScopedDragNotification drag (knob (m.id).slider);
            knob (m.id).slider.setValue (m.set, juce::sendNotificationSync);
        }
        EXPECT_NEAR (raw (processor, m.id), m.stored, 1e-6f);

        const auto id = juce::String (m.id);
        EXPECT_EQ (host.events, juce::StringArray ("begin " + id, "change " + id, "end " + id));
    }

    struct Followed { const char* id; float value; };
    for (const auto& f : { Followed { "fast", 12.5f }, Followed { "range", 1.0f }, Followed { "cross", 1.0f },
                           Followed { "amount", -0.75f }, Followed { "modFreq", 0.9f } })
    {
        SCOPED_TRACE (f.id);
        hostSets (processor, f.id, f.value);
        panel().timerCallback(); // knobs learn of outside changes at the panel's refresh
        EXPECT_NEAR (knob (f.id).slider.getValue(), f.value, 1e-5);
    }
}

TEST_F (PanelControls, ParameterValuesAreSetAsOneGestureAndSnapped)
{
    // The same snapping, reached without a knob: 5.2004 on fast lands on 5.2, and -3 on bias stops
    // at the lower end, -0.5.
    struct Case { const char* id; float value; float stored; };
    const Case cases[] {
        { "syncTime", 2.4f, 2.0f }, { "shape", 7.5f, 5.0f }, { "bias", -3.0f, -0.5f },
        { "fast", 5.2004f, 5.2f },  { "range", 1.0f, 1.0f }, { "phaseInvert", 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        HostRecorder host (processor);
        // No drag surrounds this call, so setParameterValue itself must open and close the
        // gesture.
        panel().setParameterValue (c.id, c.value);
        EXPECT_NEAR (raw (processor, c.id), c.stored, 1e-5f);

        const auto id = juce::String (c.id);
        EXPECT_EQ (host.events, juce::StringArray ("begin " + id, "change " + id, "end " + id));
    }

    // An unknown ID must be ignored without a trace: no event, not even an empty gesture, and no
    // value changed.
    const auto before = allValues (processor);
    HostRecorder host (processor);
    panel().setParameterValue ("noSuchParameter", 1.0f);
    EXPECT_TRUE (host.events.isEmpty());
    EXPECT_EQ (allValues (processor), before);
}

//==============================================================================
TEST_F (PanelControls, ProgramListHoldsTheSixteenProgramsUnderOneHeading)
{
    auto& box = panel().programBox;

    // The heading has no item ID and can't be reached through the box's item calls, so the menu
    // behind the box is walked instead.
    juce::StringArray headings;
    juce::PopupMenu::MenuItemIterator items (*box.getRootMenu());
    while (items.next())
        if (items.getItem().isSectionHeader)
            headings.add (items.getItem().text);

    EXPECT_EQ (headings, juce::StringArray ("Originals"));
    // The heading is not counted here, so item 0 is the first program. The check stops the test
    // before the texts are read by index.
    ASSERT_EQ (box.getNumItems(), 16);
    EXPECT_EQ (box.getItemText (0), "1  Tape drift");
    EXPECT_EQ (box.getItemText (13), "14  Industrial comb / Wide");
    EXPECT_EQ (box.getItemText (15), "16  Valve bus / Wide");

    // An ID is the index plus one, because a combo box uses 0 for "nothing selected". The same
    // number is stored in the state as the remembered program.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (box.getItemId (i), i + 1);

    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Factory presets");
}

TEST_F (PanelControls, ChoosingAProgramWritesEveryParameterAndRemembersIt)
{
    for (int id = 1; id <= 16; ++id)
    {
        SCOPED_TRACE ("program " + juce::String (id));
        // Moves everything away first, so that a value left by the previous program can't pass for
        // one that this program wrote.
        moveEveryParameter (processor);
        HostRecorder host (processor);

        panel().programBox.setSelectedId (id, juce::sendNotificationSync);

        // Programs are counted from 0 and list IDs from 1.
        const auto program = buildFactoryProgram (id - 1);
        // The values, the program and engineControlIds must share one order, since the loop below
        // uses a single index for all three. As an example of the tolerance, 1/7 = 0.142857 is
        // stored as 0.143, which is off by 0.00014 and within half a step.
        const auto values = allValues (processor);

        // Within half a step: the tap offsets' 1/7 defaults land on the 0.001 grid.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], program[i], 0.0005f + 1e-6f) << engineControlIds[i];

        // The state keeps the list ID, 1 to 16, not the index from 0.
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("factoryProgram"), id);

        // One gesture per parameter, in the order of the control record.
        juce::StringArray order;
        for (auto* controlId : engineControlIds)
            order.add (controlId);
        // Every parameter must appear once, including those that the program leaves at the value
        // they already had.
        EXPECT_EQ (host.begun, order);
    }
}

TEST_F (PanelControls, ReopenedEditorShowsTheProgramWithoutApplyingIt)
{
    panel().programBox.setSelectedId (7, juce::sendNotificationSync);
    // These two changes take the processor off program 7. If reopening applied the program again,
    // it would overwrite them and the comparison with the earlier values would fail.
    hostSets (processor, "feedback", 0.1f);
    hostSets (processor, "effectMode", 2.0f);
    const auto before = allValues (processor);

    reopenEditor();

    // The new panel can know this number only from the state tree, since the old list is gone.
    EXPECT_EQ (panel().programBox.getSelectedId(), 7);
    EXPECT_EQ (panel().programBox.getText(), "7  Sub echo");
    EXPECT_EQ (allValues (processor), before);

    // Choosing the shown program again is no change of selection and applies nothing.
    panel().programBox.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (allValues (processor), before);
}

TEST_F (PanelControls, RememberedProgramThatIsNoProgramSelectsNothing)
{
    struct Case { juce::var property; int selected; };
    // Only 1 to 16 select something. Text that holds a number counts as that number, which matters
    // because properties read back from XML arrive as strings.
    const Case cases[] { { juce::var(), 0 }, { "abc", 0 }, { 99, 0 }, { 0, 0 }, { -3, 0 }, { "12", 12 }, { 16, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.property.toString());
        // An empty var stands for a state that never had the property, so it is removed and not
        // set to an empty value.
        if (c.property.isVoid())
            processor.parameters.state.removeProperty ("factoryProgram", nullptr);
        else
            processor.parameters.state.setProperty ("factoryProgram", c.property, nullptr);

        // With every parameter moved, a program applied during opening would show as a difference.
        moveEveryParameter (processor);
        const auto before = allValues (processor);
        reopenEditor();

        EXPECT_EQ (panel().programBox.getSelectedId(), c.selected);
        EXPECT_EQ (allValues (processor), before);
        if (c.selected == 0)
        {
            EXPECT_EQ (panel().programBox.getText(), "");
        }
    }
}

TEST_F (PanelControls, StepButtonsWrapAroundAndApplyAtOnce)
{
    // A start of 0 means that nothing is selected. Forward matches from % 16 + 1, so 0 and 16 both
    // lead to 1; backward, both 0 and 1 lead to 16.
    struct Case { int from; bool next; int to; };
    const Case cases[] {
        { 0, true, 1 }, { 0, false, 16 }, { 16, true, 1 }, { 1, false, 16 },
        { 5, true, 6 }, { 5, false, 4 },  { 15, true, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + (c.next ? " >" : " <"));
        // Sets the starting point silently; a notification would already apply that program.
        panel().programBox.setSelectedId (c.from, juce::dontSendNotification);
        moveEveryParameter (processor);

        auto& button = c.next ? panel().nextButton : panel().prevButton;
        // Calls the handler directly, so its work is done on return. A simulated click would be
        // posted to the message loop.
        button.onClick();

        EXPECT_EQ (panel().programBox.getSelectedId(), c.to);
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("factoryProgram"), c.to);
        // Two values stand for the whole program here; the test that chooses from the list
        // compares them all.
        EXPECT_NEAR (raw (processor, "delayTime"), buildFactoryProgram (c.to - 1).delayTime, 1e-6f);
        EXPECT_NEAR (raw (processor, "width"), buildFactoryProgram (c.to - 1).width, 1e-6f);
    }
}

//==============================================================================
TEST_F (PanelControls, RangeButtonTogglesTheStagesAndFollowsTheParameter)
{
    auto& button = panel().rangeButton;
    EXPECT_EQ (button.getButtonText(), "SHORT");
    EXPECT_FALSE (button.getToggleState());

    struct Step { float rangeAfter; const char* text; bool on; };
    // The parameter starts at 0, so three clicks end at 1. The part after the loop needs that,
    // because its change to 0 must be a real one.
    for (const auto& s : { Step { 1.0f, "LONG", true }, Step { 0.0f, "SHORT", false }, Step { 1.0f, "LONG", true } })
    {
        HostRecorder host (processor);
        button.onClick();
        EXPECT_EQ (raw (processor, "range"), s.rangeAfter);
        EXPECT_EQ (button.getButtonText(), s.text);
        EXPECT_EQ (button.getToggleState(), s.on);
        EXPECT_EQ (host.begun, juce::StringArray ("range"));
    }

    // Changed from outside, the button catches up at the next tick.
    hostSets (processor, "range", 0.0f);
    // The old text is still expected: the button does not listen to the parameter, it is refreshed
    // by a click or by the timer.
    EXPECT_EQ (button.getButtonText(), "LONG");
    panel().timerCallback();
    EXPECT_EQ (button.getButtonText(), "SHORT");
    EXPECT_FALSE (button.getToggleState());

    // A program that sets the long line shows at the next tick too.
    panel().programBox.setSelectedId (1, juce::sendNotificationSync);
    panel().timerCallback();
    EXPECT_EQ (button.getButtonText(), "LONG");
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (PanelControls, ModeButtonsLightTheShownAndTheParameterMode)
{
    struct Case
    {
        float modeAtOpen;
        int clicked;     // -1: none
        float hostMode;  // -1: no change from outside
        // A fresh panel shows mode 0 until its first tick, and both that mode and the parameter's
        // are lit: opened in 2, buttons 0 and 2 light up, and after the tick only 2. A click moves
        // both together, so one button is lit. A change from outside alters no light before the
        // tick.
        std::array<bool, 3> litBeforeTick, litAfterTick;
        int shownAfterTick;
    };

    const Case cases[] {
        { 0, -1, -1, { true, false, false },  { true, false, false }, 0 },
        { 2, -1, -1, { true, false, true },   { false, false, true }, 2 },
        { 1, -1, -1, { true, true, false },   { false, true, false }, 1 },
        { 0,  1, -1, { false, true, false },  { false, true, false }, 1 },
        { 0, -1,  2, { true, false, false },  { false, false, true }, 2 },
        { 0,  2,  0, { false, false, true },  { true, false, false }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("open in " + juce::String (c.modeAtOpen) + ", click " + juce::String (c.clicked)
                      + ", host " + juce::String (c.hostMode));
        // Set before reopening, so the new panel finds this mode already in place when it is
        // built.
        hostSets (processor, "effectMode", c.modeAtOpen);
        reopenEditor();

        if (c.clicked >= 0)
        {
            // The click must write the parameter and switch the shown mode on its own, so both are
            // checked before any tick.
            panel().modeButtons[c.clicked]->onClick();
            EXPECT_EQ (raw (processor, "effectMode"), (float) c.clicked);
            EXPECT_EQ (panel().shownMode, c.clicked);
        }

        if (c.hostMode >= 0)
            hostSets (processor, "effectMode", c.hostMode);

        // Reads the buttons anew at each call, as it is needed both before and after the tick.
        const auto lit = [this]
        {
            return std::array<bool, 3> { panel().modeButtons[0]->getToggleState(), panel().modeButtons[1]->getToggleState(),
                                         panel().modeButtons[2]->getToggleState() };
        };

        EXPECT_EQ (lit(), c.litBeforeTick);
        panel().timerCallback();
        EXPECT_EQ (lit(), c.litAfterTick);
        EXPECT_EQ (panel().shownMode, c.shownAfterTick);
    }
}

TEST_F (PanelControls, ModeButtonsAreInOrder)
{
    // The index of a button is the effectMode value it sets, so the order is part of its function
    // and not only of its looks.
    ASSERT_EQ (panel().modeButtons.size(), 3);
    EXPECT_EQ (panel().modeButtons[0]->getButtonText(), "DELAY");
    EXPECT_EQ (panel().modeButtons[1]->getButtonText(), "FLANGER");
    EXPECT_EQ (panel().modeButtons[2]->getButtonText(), "ENSEMBLE");
    EXPECT_EQ (panel().prevButton.getButtonText(), "<");
    EXPECT_EQ (panel().nextButton.getButtonText(), ">");
    EXPECT_EQ (panel().saveButton.getButtonText(), "SAVE");
    EXPECT_EQ (panel().loadButton.getButtonText(), "LOAD");
}
