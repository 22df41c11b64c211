#include "editor/VeskPanel.h"
#include "editor/KnobText.h"
#include "plugin/FactoryPrograms.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PresetFile.h"

namespace
{
    const juce::Identifier factoryProgramProperty { "factoryProgram" };

    constexpr int timerIntervalMs = 40;

    /** One knob as the panel makes it: the nominal range decides the Off/On rule, the attachment
        then installs the parameter's own range. */
    struct KnobRow
    {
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

    static_assert (std::size (knobRows) == EngineControls::numFields, "one knob per parameter");
}

const juce::Rectangle<int> VeskPanel::repaintAreas[VeskPanel::numRepaintAreas] {
    { 893, 588, 385, 186 },
    { 265, 78, 345, 495 },
    { 20, 530, 220, 30 },
    { 640, 485, 620, 76 },
    { 900, 710, 370, 60 },
};

//==============================================================================
VeskPanel::VeskPanel (VeskAudioProcessor& p)
    : processor (p),
      parameters (p.parameters),
      rangeValue (*p.parameters.getRawParameterValue ("range")),
      effectModeValue (*p.parameters.getRawParameterValue ("effectMode"))
{
    addAndMakeVisible (rangeButton);
    rangeButton.onClick = [this]
    {
        setParameterValue ("range", rangeValue.load() > 0.5f ? 0.0f : 1.0f);
        updateRangeButton();
    };
    updateRangeButton();

    // The mode buttons sit between the knobs of their sections in the child order.
    const auto addKnobs = [this] (size_t first, size_t last)
    {
        for (auto i = first; i <= last; ++i)
            addKnob (knobRows[i].parameterID, knobRows[i].labelText, knobRows[i].min, knobRows[i].max, knobRows[i].step);
    };

    addModeButton ("DELAY");
    addKnobs (0, 8);
    addModeButton ("FLANGER");
    addKnobs (9, 10);
    addModeButton ("ENSEMBLE");
    addKnobs (11, std::size (knobRows) - 1);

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
    {
        const juce::ScopedLock lock (processor.stateLock);
        programBox.setSelectedId ((int) parameters.state.getProperty (factoryProgramProperty, 0),
                                  juce::dontSendNotification);
    }

    addAndMakeVisible (saveButton);
    addAndMakeVisible (loadButton);
    addAndMakeVisible (programBox);
    saveButton.onClick = [this] { launchPresetChooser (true); };
    loadButton.onClick = [this] { launchPresetChooser (false); };

    programBox.setTextWhenNothingSelected ("Factory presets");
    programBox.onChange = [this] { applyFactoryProgram(); };

    setLookAndFeel (&lookAndFeel);
    setSize (designWidth, designHeight);
    startTimer (timerIntervalMs);
}

VeskPanel::~VeskPanel()
{
    stopTimer();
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

    // Hidden until the layout places them.
    addChildComponent (slider);
    addChildComponent (label);

    if (parameters.getParameter (parameterID) != nullptr)
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterID, slider);

    // These replace the conversions that the attachment has just installed.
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
    const int index = modeButtons.size();
    auto* button = modeButtons.add (new juce::TextButton (title));
    addAndMakeVisible (button);

    button->onClick = [this, index]
    {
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
}

void VeskPanel::applyFactoryProgram()
{
    if (const int id = programBox.getSelectedId(); id != 0)
        processor.loadFactoryProgram (id);
}

void VeskPanel::updateRangeButton()
{
    const bool on = rangeValue.load() > 0.5f;
    rangeButton.setButtonText (on ? "LONG" : "SHORT");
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
        button->setBounds (24, 193 + 28 * i, 214, 24);
        button->setToggleState (i == shownMode || i == mode, juce::dontSendNotification);
    }

    layoutKnobs();
}

void VeskPanel::layoutKnobs()
{
    layoutKnobRow (36, 2, 20, 88, 222, 94);
    layoutKnobRow (7, 2, 20, 296, 222, 85);
    layoutKnobRow (9, 2, 20, 412, 222, 84);

    // The delay section's grid: two knobs a row, the last row drawn in towards the middle.
    constexpr int grid[4][2] { { 5, 0 }, { 3, 2 }, { 34, 4 }, { 6, 35 } };

    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 2; ++column)
        {
            auto& knob = *knobs[(size_t) grid[row][column]];
            const int x = row < 3 ? (column == 0 ? 266 : 488) : (column == 0 ? 302 : 452);
            const int y = 84 + 109 * row;

            knob.label.setVisible (true);
            knob.slider.setVisible (true);
            knob.label.setBounds (x, y + 74, 122, 12);
            knob.label.setInterceptsMouseClicks (false, false);
            knob.label.toFront (false);
            knob.slider.setBounds (x, y, 122, 100);
        }
    }

    rangeButton.setBounds (402, 109, 72, 24);

    layoutKnobRow (11, 3, 642, 96, 620, 87);
    layoutKnobRow (14, 6, 642, 211, 620, 82);
    layoutKnobRow (20, 4, 18, 650, 308, 92);
    layoutKnobRow (24, 5, 350, 650, 525, 92);
    layoutKnobRow (29, 5, 642, 378, 620, 86);
}

void VeskPanel::layoutKnobRow (int first, int count, int x, int y, int width, int height)
{
    for (int i = 0; i < count; ++i)
    {
        auto& knob = *knobs[(size_t) (first + i)];
        knob.label.setVisible (true);
        knob.slider.setVisible (true);

        // Equal cells, so a row may end a few pixels short of its rectangle.
        const int cellX = x + (i * width) / count;
        const int cellWidth = width / count;

        knob.label.setBounds (cellX, y + height - 26, cellWidth, 12);
        knob.label.setInterceptsMouseClicks (false, false);
        knob.label.toFront (false);
        knob.slider.setBounds (cellX, y, cellWidth, height);
    }
}

//==============================================================================
void VeskPanel::timerCallback()
{
    repaint (repaintAreas[0]);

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

    for (int i = 1; i < numRepaintAreas; ++i)
        repaint (repaintAreas[i]);
}

//==============================================================================
void VeskPanel::launchPresetChooser (bool save)
{
    presetChooser = std::make_unique<juce::FileChooser> ("Preset", juce::File(), "*.xml", true);

    const int chooserFlags = save ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting)
                           : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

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
    return true;
}

bool VeskPanel::savePreset (const juce::File& target)
{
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
