/*
 * Pins the panel's layout by comparing the live components with two tables of pixel rectangles,
 * one for the knobs and their captions, one for the buttons and the program list. The test runs
 * once for each effect mode, and each run changes the mode, ticks the panel and lays it out again
 * before it compares. The rectangles are relative to the panel, whose size is fixed, so moving a
 * control or adding a knob means changing a row here as well.
 */
#include "EditorTestSupport.h"

using namespace EditorTest;
using juce::Rectangle;

namespace
{
    // Rectangles are x, y, width, height. A caption has the x and width of its slider, is 12 high
    // and ends 14 above the slider's bottom: for output, 88 + 94 = 182, and the caption ends at
    // 156 + 12 = 168. Columns may step unevenly because fractions are dropped: the taps lie 103
    // 1/3 apart and start at 642, 745, 848, 952, 1055 and 1158.
    struct KnobPlace
    {
        const char* id;
        const char* caption;
        Rectangle<int> slider, label;
    };

    // Every knob with its caption and where the layout puts it; `range` is stood for by the
    // range button and never placed.
    const KnobPlace knobPlaces[] {
        { "output",       "OUTPUT",       { 20, 88, 111, 94 },    { 20, 156, 111, 12 } },
        { "effectMode",   "MODE",         { 131, 88, 111, 94 },   { 131, 156, 111, 12 } },
        { "syncTime",     "DELAY SYNC",   { 20, 296, 111, 85 },   { 20, 355, 111, 12 } },
        { "imperfection", "CLOCK NOISE",  { 131, 296, 111, 85 },  { 131, 355, 111, 12 } },
        { "negative",     "NEGATIVE FB",  { 20, 412, 111, 84 },   { 20, 470, 111, 12 } },
        { "resonance",    "RESONANCE",    { 131, 412, 111, 84 },  { 131, 470, 111, 12 } },
        { "modFreq",      "MOD FREQ",     { 266, 84, 122, 100 },  { 266, 158, 122, 12 } },
        { "delayTime",    "DELAY TIME",   { 488, 84, 122, 100 },  { 488, 158, 122, 12 } },
        { "overdrive",    "OVERDRIVE",    { 266, 193, 122, 100 }, { 266, 267, 122, 12 } },
        { "feedback",     "FEEDBACK",     { 488, 193, 122, 100 }, { 488, 267, 122, 12 } },
        { "inLevel",      "IN LEVEL",     { 266, 302, 122, 100 }, { 266, 376, 122, 12 } },
        { "colour",       "COLOUR",       { 488, 302, 122, 100 }, { 488, 376, 122, 12 } },
        { "cvLevel",      "CV LEVEL",     { 302, 411, 122, 100 }, { 302, 485, 122, 12 } },
        { "dryWet",       "DRY / WET",    { 452, 411, 122, 100 }, { 452, 485, 122, 12 } },
        { "phaseInvert",  "INVERT R",     { 642, 96, 206, 87 },   { 642, 157, 206, 12 } },
        { "width",        "WIDTH",        { 848, 96, 206, 87 },   { 848, 157, 206, 12 } },
        { "fast",         "FAST HZ",      { 1055, 96, 206, 87 },  { 1055, 157, 206, 12 } },
        { "offset1",      "TAP 1",        { 642, 211, 103, 82 },  { 642, 267, 103, 12 } },
        { "offset2",      "TAP 2",        { 745, 211, 103, 82 },  { 745, 267, 103, 12 } },
        { "offset3",      "TAP 3",        { 848, 211, 103, 82 },  { 848, 267, 103, 12 } },
        { "offset4",      "TAP 4",        { 952, 211, 103, 82 },  { 952, 267, 103, 12 } },
        { "offset5",      "TAP 5",        { 1055, 211, 103, 82 }, { 1055, 267, 103, 12 } },
        { "offset6",      "TAP 6",        { 1158, 211, 103, 82 }, { 1158, 267, 103, 12 } },
        { "bias",         "BIAS",         { 18, 650, 77, 92 },    { 18, 716, 77, 12 } },
        { "warmth",       "WARMTH",       { 95, 650, 77, 92 },    { 95, 716, 77, 12 } },
        { "tubeMix",      "TUBE MIX",     { 172, 650, 77, 92 },   { 172, 716, 77, 12 } },
        { "trim",         "TUBE LEVEL",   { 249, 650, 77, 92 },   { 249, 716, 77, 12 } },
        { "cvSource",     "SOURCE",       { 350, 650, 105, 92 },  { 350, 716, 105, 12 } },
        { "shape",        "WAVEFORM",     { 455, 650, 105, 92 },  { 455, 716, 105, 12 } },
        { "sync",         "LFO SYNC",     { 560, 650, 105, 92 },  { 560, 716, 105, 12 } },
        { "phase",        "PHASE",        { 665, 650, 105, 92 },  { 665, 716, 105, 12 } },
        { "stereo",       "STEREO PHASE", { 770, 650, 105, 92 },  { 770, 716, 105, 12 } },
        { "target",       "MOD TARGET",   { 642, 378, 124, 86 },  { 642, 438, 124, 12 } },
        { "amount",       "AMOUNT",       { 766, 378, 124, 86 },  { 766, 438, 124, 12 } },
        { "tubePath",     "TUBE PATH",    { 890, 378, 124, 86 },  { 890, 438, 124, 12 } },
        { "filterPath",   "FILTER PATH",  { 1014, 378, 124, 86 }, { 1014, 438, 124, 12 } },
        { "cross",        "CROSS RETURN", { 1138, 378, 124, 86 }, { 1138, 438, 124, 12 } },
        { "range",        "BBD STAGES",   {},                     {} },
    };

    // The getter is a plain function pointer, so the table can exist before any panel does; each
    // test run passes in its own panel.
    struct ControlPlace
    {
        const char* name;
        juce::Component& (*get) (VeskPanel&);
        Rectangle<int> bounds;
    };

    // The program list sits between its step buttons with gaps of 4: 511 + 30 + 4 = 545, and 545 +
    // 440 + 4 = 989. The mode buttons are 24 high and start 28 apart.
    const ControlPlace controlPlaces[] {
        { "prevButton",  [] (VeskPanel& p) -> juce::Component& { return p.prevButton; },     { 511, 11, 30, 30 } },
        { "programBox",  [] (VeskPanel& p) -> juce::Component& { return p.programBox; },     { 545, 11, 440, 30 } },
        { "nextButton",  [] (VeskPanel& p) -> juce::Component& { return p.nextButton; },     { 989, 11, 30, 30 } },
        { "loadButton",  [] (VeskPanel& p) -> juce::Component& { return p.loadButton; },     { 1040, 11, 110, 34 } },
        { "saveButton",  [] (VeskPanel& p) -> juce::Component& { return p.saveButton; },     { 1158, 11, 110, 34 } },
        { "DELAY",       [] (VeskPanel& p) -> juce::Component& { return *p.modeButtons[0]; }, { 24, 193, 214, 24 } },
        { "FLANGER",     [] (VeskPanel& p) -> juce::Component& { return *p.modeButtons[1]; }, { 24, 221, 214, 24 } },
        { "ENSEMBLE",    [] (VeskPanel& p) -> juce::Component& { return *p.modeButtons[2]; }, { 24, 249, 214, 24 } },
        { "rangeButton", [] (VeskPanel& p) -> juce::Component& { return p.rangeButton; },    { 402, 109, 72, 24 } },
    };

    // EditorFixture is already a test class, so only the parameter interface is added.
    // TestWithParam would bring in a second test base.
    struct PanelLayout : EditorFixture, ::testing::WithParamInterface<int> {};
}

// The arrangement is the same in every effect mode, after the mode changed from outside and
// after the layout ran again.
TEST_P (PanelLayout, EveryControlSitsInItsPlaceInEveryMode)
{
    hostSets (processor, "effectMode", (float) GetParam());
    // The tick lets the panel take up the new mode before the layout runs again; without it the
    // comparison would still see the previous mode.
    panel().timerCallback();
    panel().resized();

    EXPECT_EQ (panel().getBounds(), Rectangle<int> (0, 0, 1290, 780));
    // Catches a knob that was added without a row. The range knob has a row too, with empty
    // rectangles, so that the counts agree.
    ASSERT_EQ (panel().knobs.size(), std::size (knobPlaces));

    for (const auto& place : knobPlaces)
    {
        SCOPED_TRACE (place.id);
        auto& k = knob (place.id);
        // Empty bounds mark a knob that the layout leaves out. It must be invisible and without
        // size, but it still exists as a child of the panel and keeps its caption.
        const bool placed = ! place.slider.isEmpty();

        EXPECT_EQ (k.slider.getBounds(), place.slider);
        EXPECT_EQ (k.label.getBounds(), place.label);
        EXPECT_EQ (k.slider.isVisible(), placed);
        EXPECT_EQ (k.label.isVisible(), placed);
        EXPECT_EQ (k.label.getText(), juce::String (place.caption));
        EXPECT_EQ (k.slider.getParentComponent(), &panel());

        if (placed)
        {
            // Clicks on a caption reach the knob under it.
            bool clicksSelf = true, clicksChildren = true;
            // Both flags are passed by reference and start as true, so the checks pass only if the
            // call really clears them.
            k.label.getInterceptsMouseClicks (clicksSelf, clicksChildren);
            EXPECT_FALSE (clicksSelf);
            EXPECT_FALSE (clicksChildren);
            // A child with a higher index is drawn later. The caption lies inside the slider's
            // rectangle, so it would be covered if it came first.
            EXPECT_GT (panel().getIndexOfChildComponent (&k.label), panel().getIndexOfChildComponent (&k.slider));
        }
    }

    for (const auto& place : controlPlaces)
    {
        SCOPED_TRACE (place.name);
        // Fetched as a plain component, since only place, visibility and parent are compared,
        // whatever kind of control it is.
        auto& control = place.get (panel());
        EXPECT_EQ (control.getBounds(), place.bounds);
        EXPECT_TRUE (control.isVisible());
        EXPECT_EQ (control.getParentComponent(), &panel());
    }
}

// The numbers are effectMode values, one run for each mode button.
INSTANTIATE_TEST_SUITE_P (Modes, PanelLayout, ::testing::Values (0, 1, 2));

