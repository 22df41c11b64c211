#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/KnobBinding.h"
#include "editor/KnobCaption.h"
#include "editor/KnobSlider.h"
#include "editor/RefreshPacer.h"
#include "look/ArmLnF.h"
#include "look/DeviceLayer.h"
#include "look/PanelDrawing.h"
#include "look/RecentPictures.h"
#include "plugin/PlainParameterValue.h"

#include <bitset>
#include <memory>
#include <vector>

class VeskAudioProcessor;

/** The one component of the editor: every control of the user interface in a fixed design space
    of 1290 x 780, which the editor scales to the window.

    Controls act on the plug-in only through the parameter tree. The timer follows changes made
    from outside (host automation, programs, presets) and marks for repainting the live parts
    whose look changed; painting reads the processor's published analysis values directly.
    What never changes is drawn once per window scale and then copied: the panel's backdrop
    and each knob's face. */
class VeskPanel : public juce::Component,
                  private juce::Timer
{
public:
    static constexpr int designWidth = 1290;
    static constexpr int designHeight = 780;

    explicit VeskPanel (VeskAudioProcessor&);
    ~VeskPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One knob per parameter, in engine-control order. */
    struct Knob
    {
        KnobSlider slider;
        KnobCaption label;
        std::unique_ptr<KnobBinding> binding; // declared last: it goes before the slider it drives
    };

    /** Describes the path of one side for the signal-path lines: 2 the output, 1 the return. */
    juce::String pathLabel (int pathIndex) const;

    /** Sets a parameter by plain value inside a change gesture, as a user would. */
    void setParameterValue (const juce::String& parameterID, float plainValue);

    /** Applies the factory program selected in programBox and records it in "factoryProgram". */
    void applyFactoryProgram();

    /** Brings rangeButton's text and toggle state into line with parameter `range`. */
    void updateRangeButton();

    /** Selects the program that the tree's "factoryProgram" names, without applying it, when
        that changed from outside: a host's program change, a preset or a restored state. */
    void updateProgramBox();

    /** Opens the preset dialog (save or load) asynchronously. */
    void launchPresetChooser (bool save);

    /** What the dialog's completion does with the chosen file; callable without a dialog.
        Returns false when it showed the error box. A save whose file, once given the ".xml"
        extension, is another file that exists first asks whether to replace it. */
    bool presetChosen (const juce::File& file, bool save);

    /** Writes the preset file; false, after the error box, when that fails. */
    bool savePreset (const juce::File& target);

    void timerCallback() override;

    // Members in this order: destruction runs in reverse, bindings before their sliders,
    // every control before the look-and-feel they draw with.
    VeskAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    ArmLnF lookAndFeel;
    std::vector<std::unique_ptr<Knob>> knobs;
    juce::OwnedArray<juce::TextButton> modeButtons;
    juce::ComboBox programBox;
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton loadButton { "LOAD" };
    std::unique_ptr<juce::FileChooser> presetChooser;
    int shownMode = 0;
    juce::TextButton rangeButton { "SHORT" };

    /** The areas in which anything may change without the user's hands, in design
        coordinates: meters and scope box, tube and lamps, input level bar, signal-path lines,
        readout lines. Every live part lies inside one of them; a tick repaints a part only
        when its look has changed. */
    static constexpr int numRefreshAreas = 5;
    static constexpr DesignBox refreshAreas[numRefreshAreas] {
        { 893, 588, 385, 186 },
        { 265, 78, 345, 495 },
        { 20, 530, 220, 30 },
        { 640, 485, 620, 76 },
        { 900, 710, 370, 60 },
    };

private:
    /** The one warning box for every failed preset save or load. */
    static void showPresetError();

    /** Asks, in a box of its own, before a save replaces an existing file; saves on "Replace". */
    void askBeforeReplacing (const juce::File& target);

    // The parameters the refresh and the range button read, looked up once.
    const PlainParameterValue rangeValue, effectModeValue, tubePathValue, filterPathValue;

    /** Brings every knob to its parameter's value: the knobs learn of changes only here. */
    void refreshKnobs();

    /** Everything the face shows from outside the drawing, each value read once. */
    PanelReadings readings() const;

    /** Marks for repainting each live part whose look differs from what the last tick saw, or
        that a paint since then showed with other values. */
    void refreshLiveParts();

    /** The backdrop, drawn once per window mapping and copied from then on. */
    void paintBackdrop (juce::Graphics&);

    /** The tube with the backdrop under it, in its box; kept as a picture of each recent look. */
    void paintTube (juce::Graphics&, const LiveLook&);

    DeviceLayer backdrop { true };

    /** What the tube's picture depends on: its glow and filament colours. */
    struct TubeLook
    {
        juce::Colour glow, filament;
        bool operator== (const TubeLook& other) const noexcept { return glow == other.glow && filament == other.filament; }
    };

    // A held sound keeps the glow among a few dozen values; each picture is the tube's box.
    static constexpr std::size_t keptTubeLooks = 32;
    RecentPictures<TubeLook> tubePictures { keptTubeLooks, true };
    LiveLook tickLook;                              // the live parts as the last tick saw them
    std::bitset<numLiveParts> partsToRepaint;       // painted since then with other values

    /** While the panel is on a window whose display sends vertical blanks, the blanks pace the
        refresh and the timer rests: each tick is then painted in the turn of the message loop
        that ran it, with no wake-up of its own. Without blanks (no window yet, a display that
        sends none, a window that went away) the timer ticks. */
    void vBlankArrived();
    void checkBlanksStillCome();

    /** Looks now and then, while the blanks pace the refresh, whether they still come. */
    struct BlankWatch : juce::Timer
    {
        explicit BlankWatch (VeskPanel& p) : panel (p) {}
        void timerCallback() override { panel.checkBlanksStillCome(); }
        VeskPanel& panel;
    };

    RefreshPacer pacer;
    BlankWatch blankWatch { *this };
    juce::VBlankAttachment vBlank { this, [this] { vBlankArrived(); } };   // last: it goes first

    void addKnob (const juce::String& parameterID, const juce::String& labelText, float min, float max, float step);
    void addModeButton (const juce::String& title);
    void layoutKnobs();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskPanel)
};
