#include "EditorTestSupport.h"
#include "PaintedEditor.h"
#include "look/PanelDrawing.h"
#include "tests/look/LookTestSupport.h"

#include <cmath>

using namespace EditorTest;

// The panel repaints only what changed, and copies what never changes from pictures drawn once.
// Painted tick by tick as a window paints (only the areas each tick marks, over what the window
// already shows), it must show exactly what painting it whole shows.

namespace
{
    using Window = PaintedEditor;

    /** Where the screen differs from a whole paint, by more than a level of a colour channel. */
    ::testing::AssertionResult showsWhatAWholePaintShows (Window& window)
    {
        const auto whole = window.wholePaint();
        int differing = 0;
        juce::String first;

        for (int y = 0; y < whole.getHeight(); ++y)
        {
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                const auto a = window.screen.getPixelAt (x, y), b = whole.getPixelAt (x, y);
                if (looktest::channelDistance (a, b) > 1 && differing++ == 0)
                    first = juce::String (x) + ", " + juce::String (y) + ": " + a.toDisplayString (false)
                          + " where a whole paint shows " + b.toDisplayString (false);
            }
        }

        if (differing == 0)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << differing << " pixels differ, first at " << first;
    }

    /** Everything the live displays show, set at once as the audio thread would publish it. */
    struct Published
    {
        float glow, modulation;
        bool cv;
        std::array<float, 4> levels;
        float peak, correlation, spread, delayMs;
        float scopeFrequency;   // of the sine in both rings; 0 leaves them empty
        float tubePath, filterPath, range;
        float scopeLevel = 1.0f;   // of the sines, full scale times this
    };

    void publish (VeskAudioProcessor& p, const Published& s)
    {
        p.tubeGlow = s.glow;
        p.modValue = s.modulation;
        p.cvConnected = s.cv;
        for (size_t i = 0; i < 4; ++i)
            p.meterLevels[i] = s.levels[i];
        p.outputPeak = s.peak;
        p.correlation = s.correlation;
        p.stereoSpread = s.spread;
        p.delayTimeMs = s.delayMs;

        p.outputScope.reset (9);
        p.modScope.reset (375);
        if (s.scopeFrequency > 0.0f)
            for (int i = 0; i < 256 * 9; ++i)
            {
                const auto x = std::sin (2.0f * juce::MathConstants<float>::pi * s.scopeFrequency * (float) i / 48000.0f);
                p.outputScope.push (0.8f * s.scopeLevel * x);
                p.modScope.push (s.scopeLevel * x);
            }

        hostSets (p, "tubePath", s.tubePath);
        hostSets (p, "filterPath", s.filterPath);
        hostSets (p, "range", s.range);
    }

    const Published states[] {
        { 0.62f, 0.35f, false, { 0.41f, 0.0f, 0.33f, 0.29f }, 0.64f, 0.83f, 0.1234f, 7.42f, 220.0f, 0, 0, 0 },
        { 1.0f, -1.0f, true, { 0.0f, 0.6f, 0.9f, 0.05f }, 1.3f, -0.5f, 0.5f, 123.456f, 1310.0f, 1, 2, 1 },
        { 0.0f, 1.0f, false, { 0.2f, 0.2f, 0.0f, 0.7f }, 0.0f, 0.0f, 0.0f, 0.3f, 0.0f, 2, 1, 0 },
        { 0.31f, 0.0f, true, { 0.46f, 0.1f, 0.12f, 0.33f }, 0.5f, 0.97f, 0.02f, 19.99f, 60.0f, 0, 2, 1 },
        // Quiet traces, which repaint only the rows about the zero lines.
        { 0.31f, 0.0f, true, { 0.46f, 0.1f, 0.12f, 0.33f }, 0.5f, 0.97f, 0.02f, 19.99f, 300.0f, 0, 2, 1, 0.05f },
        { 0.31f, 0.0f, true, { 0.46f, 0.1f, 0.12f, 0.33f }, 0.5f, 0.97f, 0.02f, 19.99f, 470.0f, 0, 2, 1, 0.03f },
    };

    struct PanelRepaint : ::testing::TestWithParam<float>
    {
        VeskAudioProcessor processor;
    };
}

TEST_P (PanelRepaint, TickByTickTheWindowShowsWhatAWholePaintShows)
{
    Window window (processor, GetParam());

    for (size_t i = 0; i < std::size (states); ++i)
    {
        SCOPED_TRACE ("state " + juce::String ((int) i));
        publish (processor, states[i]);
        window.tick();
        EXPECT_TRUE (showsWhatAWholePaintShows (window));
    }

    // Values that move on between a tick and the paint it asked for, and then come back to what
    // the tick saw: the part showed other values, so the next tick paints it again.
    publish (processor, states[0]);
    window.tick();
    publish (processor, states[1]);
    window.editor.panel.timerCallback();
    publish (processor, states[2]);
    window.paintMarked();
    publish (processor, states[1]);
    window.tick();
    EXPECT_TRUE (showsWhatAWholePaintShows (window));
}

TEST_P (PanelRepaint, WhatDoesNotChangeRepaintsNothing)
{
    Window window (processor, GetParam());
    publish (processor, states[0]);
    window.tick();
    window.tick();

    EXPECT_TRUE (window.tick().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Scales, PanelRepaint, ::testing::Values (1.0f, 0.75f, 1.5f));

TEST (PanelRepaintParts, EachChangeRepaintsOnlyWhereItsOwnPartChanged)
{
    VeskAudioProcessor processor;
    Window window (processor, 1.0f);
    publish (processor, states[0]);
    window.tick();
    window.tick();

    const auto boxOf = [] (LivePart part) { return livePartBoxes[(int) part].toRectangle(); };

    // A quiet signal in the output ring, full scale times `level`.
    const auto quietOutput = [&] (float level, float frequency)
    {
        for (int i = 0; i < 256 * 9; ++i)
            processor.outputScope.push (level * std::sin (2.0f * juce::MathConstants<float>::pi * frequency * (float) i / 48000.0f));
    };

    // The level bar runs right from x = 24; the output trace's zero line is at y = 640; a readout
    // or path line's text starts at its left edge, at x = 905 or 650.
    const int barLengthBefore = 134, barLengthAfter = 21;   // 210 times the peaks 0.64 and 0.1
    const int zeroLine = 640;

    // `within`, where set, is the part of the changed part that the change reaches: what is marked
    // lies inside it.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::vector<LivePart> parts;
        const char* knob = nullptr;
        juce::Rectangle<int> within {};
    };

    const Case cases[] {
        { "glow", [&] { processor.tubeGlow = 0.9f; }, { LivePart::tube } },
        { "modulation", [&] { processor.modValue = -0.6f; }, { LivePart::modulationLight } },
        { "one lamp", [&] { processor.meterLevels[2] = 0.02f; }, { LivePart::lamp3 } },
        { "output peak", [&] { processor.outputPeak = 0.1f; }, { LivePart::levelBar }, nullptr,
          { 24 + barLengthAfter - 2, 530, barLengthBefore - barLengthAfter + 4, 20 } },
        { "correlation", [&] { processor.correlation = -0.25f; }, { LivePart::correlationLine }, nullptr,
          { 905 + 20, 710, 360, 40 } },   // after "CORR"
        { "delay time", [&] { processor.delayTimeMs = 55.5f; }, { LivePart::modulationLine }, nullptr,
          { 905 + 80, 735, 300, 40 } },   // after "INTERNAL MOD"
        { "one scope entry", [&] { for (int i = 0; i < 9; ++i) processor.outputScope.push (0.9f); }, { LivePart::outputTrace } },
        { "a quiet output trace", [&] { quietOutput (0.05f, 480.0f); }, { LivePart::outputTrace } },
        { "the quiet trace moving", [&] { quietOutput (0.04f, 700.0f); }, { LivePart::outputTrace }, nullptr,
          { 980, zeroLine - 6, 300, 12 } },
        { "CV input", [&] { processor.cvConnected = true; },
          { LivePart::modulationLight, LivePart::modScopeLabel, LivePart::modulationLine } },
        { "filter path", [&] { hostSets (processor, "filterPath", 1.0f); }, { LivePart::returnPath }, "filterPath",
          { 650 + 100, 515, 620, 40 } },  // after "RETURN    >    TUBE"
        // A change too small to show paints nothing.
        { "correlation within its last digit", [&] { processor.correlation = -0.2501f; }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();

        juce::RectangleList<int> allowed;
        for (auto part : c.parts)
            allowed.add (c.within.isEmpty() ? boxOf (part) : boxOf (part).getIntersection (c.within));
        if (c.knob != nullptr)
            allowed.add (window.editor.panel.knobs[(size_t) indexOf (c.knob)]->slider.getBounds());

        const auto marked = window.tick();

        auto outside = marked;
        outside.subtract (allowed);
        EXPECT_TRUE (outside.isEmpty()) << "marked " << outside.getBounds().toString() << " outside what changed";

        for (auto part : c.parts)
            EXPECT_TRUE (marked.intersects (boxOf (part))) << "nothing marked of part " << (int) part;

        EXPECT_EQ (marked.isEmpty(), c.parts.empty());
        EXPECT_TRUE (showsWhatAWholePaintShows (window));
    }
}
