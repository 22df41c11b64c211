#include "editor/VeskPanel.h"
#include "editor/KnobText.h"
#include "plugin/FactoryPrograms.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PresetFile.h"

#include <array>
#include <string_view>

namespace
{
    // Property of the state tree that remembers the selected program. The constructor reads it to
    // fill programBox, and loading a preset file removes it.
    const juce::Identifier factoryProgramProperty { "factoryProgram" };

    // 40 ms gives about 25 refreshes a second for the live displays and the button states.
    constexpr int timerIntervalMs = 40;

    // While the display's blanks pace the refresh, how often the panel looks whether they still come.
    constexpr int blankWatchIntervalMs = 500;

    /** One knob as the panel makes it: the nominal range decides the Off/On rule, the binding
        then installs the parameter's own range. */
    struct KnobRow
    {
        // Also the key by which the layout tables and the mode sections refer to the knob.
        const char* parameterID;
        const char* labelText;
        float min, max, step;
    };

    // In engine-control order: a knob's index in `knobs` is its field in the control record.
    constexpr KnobRow knobRows[] {
        { "delayTime",    "Delay time",   0.0f, 1.0f, 0.001f },
        { "range",        "BBD stages",   0.0f, 1.0f, 1.0f },
        { "feedback",     "Feedback",     0.0f, 1.0f, 0.001f },
        { "overdrive",    "Overdrive",    0.0f, 1.0f, 0.001f },
        { "colour",       "Colour",       0.0f, 1.0f, 0.001f },
        { "modFreq",      "Mod freq",     0.0f, 1.0f, 0.001f },
        { "cvLevel",      "CV level",     0.0f, 1.0f, 0.001f },
        { "syncTime",     "Delay sync",   0.0f, 6.0f, 1.0f },
        { "imperfection", "Clock noise",  0.0f, 1.0f, 0.001f },
        { "negative",     "Negative FB",  0.0f, 1.0f, 1.0f },
        { "resonance",    "Resonance",    0.0f, 1.0f, 0.001f },
        { "phaseInvert",  "Invert R",     0.0f, 1.0f, 1.0f },
        { "width",        "Width",        0.0f, 2.0f, 0.001f },
        { "fast",         "Fast Hz",      0.1f, 15.0f, 0.001f },
        { "offset1",      "Tap 1",        0.0f, 1.0f, 0.001f },
        { "offset2",      "Tap 2",        0.0f, 1.0f, 0.001f },
        { "offset3",      "Tap 3",        0.0f, 1.0f, 0.001f },
        { "offset4",      "Tap 4",        0.0f, 1.0f, 0.001f },
        { "offset5",      "Tap 5",        0.0f, 1.0f, 0.001f },
        { "offset6",      "Tap 6",        0.0f, 1.0f, 0.001f },
        { "bias",         "Bias",        -0.5f, 0.5f, 0.001f },
        { "warmth",       "Warmth",       0.0f, 1.0f, 0.001f },
        { "tubeMix",      "Tube mix",     0.0f, 1.0f, 0.001f },
        { "trim",         "Tube level",   0.0f, 1.5f, 0.001f },
        { "cvSource",     "Source",       0.0f, 3.0f, 1.0f },
        { "shape",        "Waveform",     0.0f, 5.0f, 1.0f },
        { "sync",         "LFO sync",     0.0f, 7.0f, 1.0f },
        { "phase",        "Phase",        0.0f, 1.0f, 0.001f },
        { "stereo",       "Stereo phase", 0.0f, 1.0f, 0.001f },
        { "target",       "Mod target",   0.0f, 5.0f, 1.0f },
        { "amount",       "Amount",      -1.0f, 1.0f, 0.001f },
        { "tubePath",     "Tube path",    0.0f, 2.0f, 1.0f },
        { "filterPath",   "Filter path",  0.0f, 2.0f, 1.0f },
        { "cross",        "Cross return", 0.0f, 1.0f, 1.0f },
        { "inLevel",      "In level",     0.0f, 1.0f, 0.001f },
        { "dryWet",       "Dry / Wet",    0.0f, 1.0f, 0.001f },
        { "output",       "Output",       0.0f, 1.0f, 0.001f },
        { "effectMode",   "Mode",         0.0f, 2.0f, 1.0f },
    };

    // knobsInEngineOrder indexes the field names by knob row, so the two lengths have to agree
    // before that comparison means anything.
    static_assert (std::size (knobRows) == EngineControls::numFields, "one knob per parameter");

    // One past the last valid index, so it can never be mistaken for a knob.
    constexpr std::size_t noKnob = std::size (knobRows);

    /** The index in `knobs` of the knob bound to a parameter, noKnob for an ID without one. */
    constexpr std::size_t knobIndex (std::string_view parameterID)
    {
        for (std::size_t i = 0; i < std::size (knobRows); ++i)
            if (parameterID == knobRows[i].parameterID)
                return i;

        // Callers have to test for this value before indexing. The static_asserts below do so for
        // each ID in the layout tables, which is why the layout itself can look knobs up without a
        // branch.
        return noKnob;
    }

// Turns each entry of the control list into its name as a string, so the order check follows the
// record itself and not a second list kept by hand.
#define VESK_ENGINE_CONTROL_NAME(id, defaultValue) #id,
    constexpr const char* engineFieldNames[] { VESK_ENGINE_CONTROLS (VESK_ENGINE_CONTROL_NAME) };
#undef VESK_ENGINE_CONTROL_NAME

    constexpr bool knobsInEngineOrder()
    {
        // Looks each field name up among the knobs and expects to find it at the field's own
        // position. Swapping two rows of knobRows, or adding a field in the middle of the record
        // without a row at the same place, stops the build.
        for (std::size_t i = 0; i < std::size (knobRows); ++i)
            if (knobIndex (engineFieldNames[i]) != i)
                return false;

        return true;
    }

    static_assert (knobsInEngineOrder(), "knob i is bound to field i of the control record");

    /** A mode button joins the child list just before the first knob of its section. */
    struct ModeSection
    {
        // The text on the button. The mode it selects comes from the position in modeSections, not
        // from this title.
        const char* title;
        const char* firstKnob;
    };

    // In effect-mode order: a button's index in `modeButtons` is its mode.
    constexpr ModeSection modeSections[] {
        { "DELAY",    "delayTime" },
        { "FLANGER",  "negative" },
        { "ENSEMBLE", "phaseInvert" },
    };

    /** The construction meets each section's first knob in turn, so every button is made. */
    constexpr bool sectionsInKnobOrder()
    {
        // Holds the knob index of the section before; the first section is tested against 0
        // instead.
        std::size_t previous = 0;

        for (std::size_t i = 0; i < std::size (modeSections); ++i)
        {
            const auto first = knobIndex (modeSections[i].firstKnob);

            // With the present tables the indices are 0, 9 and 11. They must rise strictly because
            // the constructor waits for one section at a time: a section whose knob had already
            // gone by would never match, and its button and those after it would be missing.
            if (first == noKnob || (i == 0 ? first != 0 : first <= previous))
                return false;

            previous = first;
        }

        return true;
    }

    static_assert (sectionsInKnobOrder(), "the mode buttons come in knob order, the first before any knob");

    // Set by the widest row, the six taps. A longer row needs this raised.
    constexpr std::size_t maxKnobsPerRow = 6;

    /** Knobs side by side in equal cells of one rectangle, named by parameter ID. */
    struct KnobRowPlace
    {
        std::array<const char*, maxKnobsPerRow> parameterIDs; // the unused cells stay null
        int x, y, width, height;
    };

    // The layout runs these rows, then the delay grid, then the section rows: each placed label
    // comes to the front in that order.
    constexpr KnobRowPlace sideRows[] {
        { { "output", "effectMode" },     20, 88,  222, 94 },
        { { "syncTime", "imperfection" }, 20, 296, 222, 85 },
        { { "negative", "resonance" },    20, 412, 222, 84 },
    };

    // The delay section's grid: two knobs a row, the last row drawn in towards the middle.
    constexpr const char* delayGrid[4][2] {
        { "modFreq",   "delayTime" },
        { "overdrive", "feedback" },
        { "inLevel",   "colour" },
        { "cvLevel",   "dryWet" },
    };

    // Together with sideRows and delayGrid these rows place every knob but "range", which stays
    // hidden because rangeButton acts on that parameter. No assertion checks for completeness, so
    // a knob added to knobRows and to none of these tables is made and attached but not shown.
    constexpr KnobRowPlace sectionRows[] {
        { { "phaseInvert", "width", "fast" },                                     642, 96,  620, 87 },
        { { "offset1", "offset2", "offset3", "offset4", "offset5", "offset6" }, 642, 211, 620, 82 },
        { { "bias", "warmth", "tubeMix", "trim" },                                18,  650, 308, 92 },
        { { "cvSource", "shape", "sync", "phase", "stereo" },                     350, 650, 525, 92 },
        { { "target", "amount", "tubePath", "filterPath", "cross" },              642, 378, 620, 86 },
    };

    // Counts the IDs up to the first null, so a gap inside a row would cut off the knobs behind
    // it.
    constexpr int knobsIn (const KnobRowPlace& row)
    {
        int count = 0;

        // The bound is tested first because a full row, such as the six taps, has no null to stop
        // at.
        while (count < (int) maxKnobsPerRow && row.parameterIDs[(size_t) count] != nullptr)
            ++count;

        return count;
    }

    // Taken by reference to an array so that the row count is deduced and tables of different
    // lengths share the check.
    template <std::size_t numRows>
    constexpr bool rowsNameKnobs (const KnobRowPlace (&rows)[numRows])
    {
        for (const auto& row : rows)
            for (int i = 0; i < knobsIn (row); ++i)
                if (knobIndex (row.parameterIDs[(size_t) i]) == noKnob)
                    return false;

        return true;
    }

    constexpr bool gridNamesKnobs()
    {
        for (const auto& gridRow : delayGrid)
            for (const auto* id : gridRow)
                if (knobIndex (id) == noKnob)
                    return false;

        return true;
    }

    static_assert (rowsNameKnobs (sideRows) && rowsNameKnobs (sectionRows) && gridNamesKnobs(),
                   "the layout places knobs by their parameter IDs");

    using Knobs = std::vector<std::unique_ptr<VeskPanel::Knob>>;

    VeskPanel::Knob& knobFor (const Knobs& knobs, std::string_view parameterID)
    {
        // Needs the complete knob list, as the index comes from knobRows and is used on the
        // vector. This holds because the constructor adds all knobs before setSize brings on the
        // first layout.
        const auto index = knobIndex (parameterID);
        jassert (index < knobs.size());
        return *knobs[index];
    }

    /** Shows a knob with its caption in the strip just above its value box, where clicks on the
        caption reach the knob under it. */
    void placeKnob (VeskPanel::Knob& knob, juce::Rectangle<int> bounds)
    {
        // The caption lies inside the slider's own bounds. It is 12 high and starts 26 above the
        // bottom, so it ends 14 above it, where the value box of height 14 requested in addKnob
        // begins. For the top grid row, y 84 and height 100, the caption covers 158 to 170.
        // Because the two overlap, the caption has to be brought to the front, and it does so
        // without taking the keyboard focus.
        knob.label.setVisible (true);
        knob.slider.setVisible (true);
        knob.label.setBounds (bounds.getX(), bounds.getBottom() - 26, bounds.getWidth(), 12);
        knob.label.setInterceptsMouseClicks (false, false);
        knob.label.toFront (false);
        knob.slider.setBounds (bounds);
    }

    void layoutKnobRow (const Knobs& knobs, const KnobRowPlace& row)
    {
        const int count = knobsIn (row);

        // An empty row skips the loop, and with it the division by count. Multiplying before
        // dividing spreads the rounding over the row: the six taps in 620 pixels start at offsets
        // 0, 103, 206, 310, 413 and 516, each 103 wide, and end one pixel short.
        for (int i = 0; i < count; ++i)
        {
            // Equal cells, so a row may end a few pixels short of its rectangle.
            const int cellX = row.x + (i * row.width) / count;
            placeKnob (knobFor (knobs, row.parameterIDs[(size_t) i]), { cellX, row.y, row.width / count, row.height });
        }
    }
}

namespace
{
    constexpr bool insideARefreshArea (const DesignBox& box)
    {
        for (const auto& area : VeskPanel::refreshAreas)
            if (area.contains (box))
                return true;

        return false;
    }

    constexpr bool livePartsInsideRefreshAreas()
    {
        for (const auto& box : livePartBoxes)
            if (! insideARefreshArea (box))
                return false;

        return true;
    }

    static_assert (livePartsInsideRefreshAreas(), "nothing changes outside the refresh areas");
}

//==============================================================================
VeskPanel::VeskPanel (VeskAudioProcessor& p)
    : processor (p),
      parameters (p.parameters),
      rangeValue (*p.parameters.getParameter ("range")),
      effectModeValue (*p.parameters.getParameter ("effectMode")),
      tubePathValue (*p.parameters.getParameter ("tubePath")),
      filterPathValue (*p.parameters.getParameter ("filterPath")),
      pacer (timerIntervalMs)
{
    addAndMakeVisible (rangeButton);
    rangeButton.onClick = [this]
    {
        setParameterValue ("range", rangeValue.load() > 0.5f ? 0.0f : 1.0f);
        updateRangeButton();
    };
    updateRangeButton();

    // The mode buttons sit between the knobs of their sections in the child order.
    auto section = std::begin (modeSections);

    for (const auto& row : knobRows)
    {
        if (section != std::end (modeSections) && std::string_view (row.parameterID) == section->firstKnob)
            addModeButton ((section++)->title);

        addKnob (row.parameterID, row.labelText, row.min, row.max, row.step);
    }

    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);

    prevButton.onClick = [this]
    {
        const int current = programBox.getSelectedId();
        programBox.setSelectedId (current == 0 ? numFactoryPrograms : ((current + 14) % 16) + 1,
                                  juce::sendNotificationSync);
    };

    nextButton.onClick = [this]
    {
        const int current = programBox.getSelectedId();
        programBox.setSelectedId (current == 0 ? 1 : ((current + 16) % 16) + 1,
                                  juce::sendNotificationSync);
    };

    programBox.addSectionHeading ("Originals");
    for (int id = 1; id <= numFactoryPrograms; ++id)
        programBox.addItem (juce::String (id) + "  " + factoryProgramNames[(size_t) (id - 1)], id);

    // Shows the remembered program; nothing is applied, as no change handler is set yet.
    updateProgramBox();

    addAndMakeVisible (saveButton);
    addAndMakeVisible (loadButton);
    addAndMakeVisible (programBox);
    saveButton.onClick = [this] { launchPresetChooser (true); };
    loadButton.onClick = [this] { launchPresetChooser (false); };

    programBox.setTextWhenNothingSelected ("Factory presets");
    programBox.onChange = [this] { applyFactoryProgram(); };

    setLookAndFeel (&lookAndFeel);

    // The backdrop covers every pixel: a window need not paint what lies behind the panel.
    setOpaque (true);
    setSize (designWidth, designHeight);
    startTimer (timerIntervalMs);
    pacer.start (juce::Time::getMillisecondCounterHiRes());
}

VeskPanel::~VeskPanel()
{
    stopTimer();
    blankWatch.stopTimer();
    setLookAndFeel (nullptr);

    for (auto& knob : knobs)
        knob->slider.setLookAndFeel (nullptr);
}

//==============================================================================
void VeskPanel::addKnob (const juce::String& parameterID, const juce::String& labelText, float min, float max, float step)
{
    knobs.push_back (std::make_unique<Knob>());
    auto& knob = *knobs.back();
    auto& slider = knob.slider;
    auto& label = knob.label;

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 14);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));

    label.setFont (juce::Font (9.5f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe3d6ba));

    slider.setRange (min, max, step);
    label.setText (labelText.toUpperCase(), juce::dontSendNotification);

    // The face is kept with the backdrop under it, in the knob's own coordinates.
    slider.paintUnder = [this, &slider] (juce::Graphics& g)
    {
        g.setOrigin (-slider.getPosition());
        paintBackdrop (g);
    };

    // Hidden until the layout places them.
    addChildComponent (slider);
    addChildComponent (label);

    if (auto* parameter = parameters.getParameter (parameterID))
        knob.binding = std::make_unique<KnobBinding> (*parameter, slider);

    // These replace the conversions that the binding has just installed.
    if (parameterID == "modFreq")
    {
        slider.textFromValueFunction = KnobText::hertzFromValue;
        slider.valueFromTextFunction = KnobText::valueFromHertz;
        slider.updateText();
    }

    const auto list = KnobText::entryListFor (parameterID, min, max, step);

    if (list.isNotEmpty())
    {
        slider.textFromValueFunction = [entries = juce::StringArray::fromTokens (list, "|", "")] (double value)
        {
            return KnobText::listEntry (entries, value);
        };

        slider.setTextBoxIsEditable (false);
        slider.updateText();
        return;
    }

    // Typed text that is no number leaves the knob where it is: the slider only moves when the
    // value it reads differs from its own.
    slider.valueFromTextFunction = [&slider, convert = slider.valueFromTextFunction, unit = KnobText::typedUnitFor (parameterID)] (const juce::String& text)
    {
        const auto number = KnobText::typedNumber (text, unit);

        if (! number.has_value())
            return slider.getValue();

        return convert != nullptr ? convert (*number) : number->getDoubleValue();
    };
}

void VeskPanel::addModeButton (const juce::String& title)
{
    // Taken before the button is added, so the first button gets 0 and each index equals the mode
    // it selects.
    const int index = modeButtons.size();
    auto* button = modeButtons.add (new juce::TextButton (title));
    addAndMakeVisible (button);

    button->onClick = [this, index]
    {
        // Set first so that the resized call below already lights this button.
        shownMode = index;
        setParameterValue ("effectMode", (float) index);
        resized();
        repaint();
    };
}

//==============================================================================
void VeskPanel::setParameterValue (const juce::String& parameterID, float plainValue)
{
    auto* parameter = parameters.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
    parameter->endChangeGesture();

    // What the panel writes itself shows at once, not only at the next tick.
    refreshKnobs();
}

void VeskPanel::applyFactoryProgram()
{
    if (const int id = programBox.getSelectedId(); id != 0)
    {
        processor.loadFactoryProgram (id);
        refreshKnobs();
    }
}

void VeskPanel::updateRangeButton()
{
    const bool on = rangeValue.load() > 0.5f;
    rangeButton.setButtonText (on ? "LONG" : "SHORT");
    // Sent without notification, as this only reflects the parameter and must not look like a
    // click.
    rangeButton.setToggleState (on, juce::dontSendNotification);
}

//==============================================================================
void VeskPanel::resized()
{
    prevButton.setBounds (511, 11, 30, 30);
    programBox.setBounds (545, 11, 440, 30);
    nextButton.setBounds (989, 11, 30, 30);
    loadButton.setBounds (1040, 11, 110, 34);
    saveButton.setBounds (1158, 11, 110, 34);

    // The button the user clicked lights at once; the one the parameter names lights too until
    // the timer has caught up with a change made from outside.
    const int mode = (int) effectModeValue.load();

    for (int i = 0; i < modeButtons.size(); ++i)
    {
        auto* button = modeButtons.getUnchecked (i);
        // The three buttons start at 193, 221 and 249, leaving 4 pixels between them, and end at
        // 273, above the side row at 296.
        button->setBounds (24, 193 + 28 * i, 214, 24);
        button->setToggleState (i == shownMode || i == mode, juce::dontSendNotification);
    }

    layoutKnobs();
}

void VeskPanel::layoutKnobs()
{
    for (const auto& row : sideRows)
        layoutKnobRow (knobs, row);

    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 2; ++column)
        {
            // The last row is indented, 302 and 452 instead of 266 and 488. Rows are 109 apart and
            // knobs 100 high, so neighbouring rows do not overlap.
            const int x = row < 3 ? (column == 0 ? 266 : 488) : (column == 0 ? 302 : 452);
            placeKnob (knobFor (knobs, delayGrid[row][column]), { x, 84 + 109 * row, 122, 100 });
        }
    }

    // Fills the gap in the top grid row, between the knob that ends at 388 and the one that starts
    // at 488.
    rangeButton.setBounds (402, 109, 72, 24);

    for (const auto& row : sectionRows)
        layoutKnobRow (knobs, row);
}

//==============================================================================
void VeskPanel::timerCallback()
{
    pacer.ticked (juce::Time::getMillisecondCounterHiRes());

    const int mode = (int) effectModeValue.load();

    if (shownMode != mode)
    {
        shownMode = mode;
        resized();
        repaint();
    }

    for (int i = 0; i < modeButtons.size(); ++i)
        modeButtons.getUnchecked (i)->setToggleState (i == mode, juce::dontSendNotification);

    updateRangeButton();
    refreshKnobs();
    updateProgramBox();
    refreshLiveParts();
}

void VeskPanel::vBlankArrived()
{
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();

    if (! blankWatch.isTimerRunning())
    {
        stopTimer();
        blankWatch.startTimer (blankWatchIntervalMs);
    }

    if (pacer.isDueAtVBlank (nowMs))
        timerCallback();
}

void VeskPanel::checkBlanksStillCome()
{
    // The window went away, or its display stopped sending blanks: the timer takes over again.
    if (juce::Time::getMillisecondCounterHiRes() - pacer.lastBlankAt() > blankWatchIntervalMs)
    {
        blankWatch.stopTimer();
        startTimer (timerIntervalMs);
    }
}

void VeskPanel::refreshLiveParts()
{
    auto look = liveLookOf (readings(), processor.outputScope, processor.modScope);

    for (int i = 0; i < numLiveParts; ++i)
    {
        // What a paint showed with other values than the last tick saw may be anywhere in the part.
        const auto area = partsToRepaint[(size_t) i] ? livePartBoxes[i].toRectangle()
                                                     : livePartChange ((LivePart) i, tickLook, look);

        if (! area.isEmpty())
            repaint (area);
    }

    tickLook = std::move (look);
    partsToRepaint.reset();
}

void VeskPanel::refreshKnobs()
{
    for (auto& knob : knobs)
        if (knob->binding != nullptr)
            knob->binding->refresh();
}

void VeskPanel::updateProgramBox()
{
    int program = 0;
    {
        const juce::ScopedLock lock (processor.stateLock);
        program = (int) parameters.state.getProperty (factoryProgramProperty, 0);
    }

    if (program < 1 || program > numFactoryPrograms)
        program = 0;

    if (program == programBox.getSelectedId())
        return;

    // A program left from outside takes the name of any preset file shown before with it.
    if (program == 0)
        programBox.setTextWhenNothingSelected ("Factory presets");

    programBox.setSelectedId (program, juce::dontSendNotification);
}

//==============================================================================
void VeskPanel::launchPresetChooser (bool save)
{
    // Kept in a member because the chooser must outlive this call: destroying it would take the
    // open dialog with it.
    presetChooser = std::make_unique<juce::FileChooser> ("Preset", juce::File(), "*.xml", true);

    const int chooserFlags = save ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting)
                           : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    // The panel may be gone by the time the user answers, so the callback holds a SafePointer and
    // does nothing when it has become null.
    presetChooser->launchAsync (chooserFlags, [safeThis = juce::Component::SafePointer<VeskPanel> (this), save] (const juce::FileChooser& chooser)
    {
        if (auto* panel = safeThis.getComponent())
            panel->presetChosen (chooser.getResult(), save);
    });
}

bool VeskPanel::presetChosen (const juce::File& file, bool save)
{
    // A cancelled dialog gives no file.
    if (file.getFullPathName().isEmpty())
        return true;

    if (save)
    {
        const auto target = file.withFileExtension ("xml");

        // The dialog's own overwrite warning was about the name as typed; when the file written
        // is another one that exists, ask again before replacing it.
        if (target != file && target.exists())
        {
            askBeforeReplacing (target);
            return true;
        }

        return savePreset (target);
    }

    const auto root = parsePresetFile (file);
    const juce::ScopedLock lock (processor.stateLock);

    // The processor refuses any root but "PARAMETERS", compared case-sensitively.
    if (root == nullptr || ! processor.restoreStateFromXml (*root))
    {
        showPresetError();
        return false;
    }

    programBox.setTextWhenNothingSelected (file.getFileNameWithoutExtension());
    parameters.state.removeProperty (factoryProgramProperty, nullptr);
    programBox.setSelectedId (0, juce::dontSendNotification);
    refreshKnobs();
    return true;
}

bool VeskPanel::savePreset (const juce::File& target)
{
    // copyState brings the current parameter values into the tree before copying it, so the file
    // holds what the knobs show, along with other properties of the tree such as a remembered
    // program.
    const auto xml = parameters.copyState().createXml();

    if (xml == nullptr || ! xml->writeTo (target))
    {
        showPresetError();
        return false;
    }

    return true;
}

void VeskPanel::askBeforeReplacing (const juce::File& target)
{
    // The box returns at once and calls this later, with 0 for Cancel. The target is captured by
    // value because the caller's File may be gone by then.
    auto replace = [safeThis = juce::Component::SafePointer<VeskPanel> (this), target] (int result)
    {
        if (auto* panel = safeThis.getComponent(); panel != nullptr && result != 0)
            panel->savePreset (target);
    };

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "VESK",
                                        target.getFileName() + " already exists. Replace it?",
                                        "Replace", "Cancel", this,
                                        juce::ModalCallbackFunction::create (std::move (replace)));
}

void VeskPanel::showPresetError()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "VESK", "Preset file error");
}
