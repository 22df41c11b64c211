/*
 * Checks the pixels VeskPanel draws against values set directly on the processor. A shared fixture
 * owns a processor and its panel, fills the two scopes and published values, and offers three
 * pictures: a full snapshot with controls, the panel's own paint, and a face drawn straight from a
 * PanelReadings. Tests change values or parameters, draw again, then compare whole pictures or
 * single points with colours worked out in design coordinates of 1290 by 780. The first test also
 * saves its snapshots as PNG files.
 */
#include "editor/VeskPanel.h"
#include "engine/ScopeRing.h"
#include "look/PanelDrawing.h"
#include "plugin/PluginProcessor.h"
#include "LookTestSupport.h"
#include "../common/TestFolders.h"

#include <cmath>
#include <cstdlib>

using juce::Colour;
using looktest::colourNear;

namespace
{
    // Takes a plain value such as choice index 2 and normalises it through the parameter's own
    // range. The assertion leaves only this helper, so after an unknown ID the calling test
    // carries on with the parameter unchanged.
    void hostSets (VeskAudioProcessor& p, const char* parameterID, float plainValue)
    {
        auto* parameter = p.parameters.getParameter (parameterID);
        ASSERT_NE (parameter, nullptr) << parameterID;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    juce::File artefactFolder()
    {
        const auto* dir = std::getenv ("VESK_TEST_OUTPUT_DIR");
        const auto folder = dir != nullptr ? juce::File (juce::String (dir))
                                           : juce::File::getCurrentWorkingDirectory().getChildFile ("test-artefacts");
        makeFolder (folder);
        return folder;
    }

    bool savePng (const juce::Image& image, const juce::String& name)
    {
        const auto file = artefactFolder().getChildFile (name);
        // A FileOutputStream on an existing file appends to it, so a picture left by an earlier
        // run has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** A panel over a processor whose published values look like a guitar through the effect. */
    struct PanelFixture : ::testing::Test
    {
        // The panel already exists when this body runs, so it has to pick these values up when it
        // draws. Each loop pushes at least 256 samples per unit given to reset: 2404 for the
        // output scope, about 11 cycles of 220 Hz at 48 kHz, and 96000 for the modulation scope,
        // two seconds or 1.4 cycles of 0.7 Hz.
        PanelFixture()
        {
            processor.outputScope.reset (9);
            processor.modScope.reset (375);

            for (int i = 0; i < 256 * 9 + 100; ++i)
            {
                const auto t = (float) i / 48000.0f;
                processor.outputScope.push (0.55f * std::sin (2.0f * 3.14159265f * 220.0f * t)
                                            + 0.2f * std::sin (2.0f * 3.14159265f * 1310.0f * t));
            }

            for (int i = 0; i < 256 * 375; ++i)
                processor.modScope.push (std::sin (2.0f * 3.14159265f * 0.7f * (float) i / 48000.0f));

            processor.tubeGlow = 0.62f;
            processor.modValue = 0.35f;
            processor.meterLevels[0] = 0.41f;
            processor.meterLevels[1] = 0.0f;
            processor.meterLevels[2] = 0.33f;
            processor.meterLevels[3] = 0.29f;
            processor.outputPeak = 0.64f;
            processor.correlation = 0.83f;
            processor.stereoSpread = 0.1234f;
            processor.delayTimeMs = 7.42f;
        }

        juce::Image snapshot (float scale)
        {
            return panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
        }

        /** The panel's own paint, without its controls. */
        juce::Image paintOnly()
        {
            // Calling paint directly skips the child components, which createComponentSnapshot
            // would draw as well.
            auto image = looktest::canvas();
            juce::Graphics g (image);
            panel.paint (g);
            return image;
        }

        // Gathers the readings independently of the panel, so a comparison with faceOf shows
        // whether the panel fetched the same ones. A new field in PanelReadings that the face
        // draws needs a line here too. The raw parameter values are plain, not normalised: the
        // paths are choice indices, and range counts as long above 0.5.
        PanelReadings readingsOfProcessor()
        {
            PanelReadings r;
            r.tubeGlow = processor.tubeGlow;
            r.modValue = processor.modValue;
            r.cvConnected = processor.cvConnected;
            for (size_t i = 0; i < 4; ++i)
                r.meterLevels[i] = processor.meterLevels[i];
            r.outputPeak = processor.outputPeak;
            r.correlation = processor.correlation;
            r.stereoSpread = processor.stereoSpread;
            r.delayTimeMs = processor.delayTimeMs;
            r.longLine = processor.parameters.getRawParameterValue ("range")->load() > 0.5f;
            r.tubePath = processor.parameters.getRawParameterValue ("tubePath")->load();
            r.filterPath = processor.parameters.getRawParameterValue ("filterPath")->load();
            return r;
        }

        juce::Image faceOf (const PanelReadings& r)
        {
            auto image = looktest::canvas();
            juce::Graphics g (image);
            paintPanelFace (g, r, processor.outputScope, processor.modScope);
            return image;
        }

        // The panel holds on to the processor, so the processor must be declared first: it is then
        // built before the panel and destroyed after it.
        VeskAudioProcessor processor;
        VeskPanel panel { processor };
    };
}

TEST_F (PanelFixture, SnapshotsAtEveryScaleShowTheSamePanel)
{
    struct Probe { int x, y; Colour expected; int tolerance; };
    const Colour ink (Palette::ink);
    // The first five points must be plain ink, and the other three lie on section plates whose
    // fill depends on position, hence the wider tolerance.
    const Probe probes[] = {
        { 255, 300, ink, 1 }, { 620, 200, ink, 1 }, { 700, 320, ink, 1 }, { 300, 583, ink, 1 }, { 1279, 400, ink, 1 },
        { 131, 285, looktest::plateFillAt ({ 12, 56, 238, 522 }, Colour (Palette::olive), 131, 285), 4 },
        { 900, 560, looktest::plateFillAt ({ 626, 325, 652, 253 }, Colour (Palette::olive), 900, 560), 4 },
        { 1150, 200, looktest::plateFillAt ({ 626, 56, 652, 259 }, Colour (Palette::olive), 1150, 200), 4 },
    };

    for (const float scale : { 1.0f, 0.5f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto image = snapshot (scale);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (1290.0f * scale));
        ASSERT_EQ (image.getHeight(), juce::roundToInt (780.0f * scale));

        for (const auto& p : probes)
        {
            // Design coordinates are scaled and cut to whole pixels: (255, 300) at scale 1.5 reads
            // pixel (382, 450).
            const int x = (int) ((float) p.x * scale), y = (int) ((float) p.y * scale);
            EXPECT_TRUE (colourNear (image.getPixelAt (x, y), p.expected, p.tolerance)) << "design " << p.x << ", " << p.y;
        }

        const auto name = scale == 1.0f ? juce::String ("panel.png") : "panel@" + juce::String (scale, 1) + "x.png";
        EXPECT_TRUE (savePng (image, name));
    }
}

TEST_F (PanelFixture, PaintShowsWhatTheProcessorPublished)
{
    struct Case { const char* what; float glow, mod; bool cv; float tubePath, filterPath, range; };
    const Case cases[] = {
        { "defaults as set up",     0.62f, 0.35f, false, 0, 0, 0 },
        { "CV, routed, long line",  1.0f, -1.0f, true,  1, 2, 1 },
        { "cold tube, return only", 0.0f,  1.0f, false, 2, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.tubeGlow = c.glow;
        processor.modValue = c.mod;
        processor.cvConnected = c.cv;
        hostSets (processor, "tubePath", c.tubePath);
        hostSets (processor, "filterPath", c.filterPath);
        hostSets (processor, "range", c.range);
        // Nothing runs the message loop between these statements, so the button is brought in step
        // with the parameter by a direct call.
        panel.updateRangeButton();
        ASSERT_EQ (panel.rangeButton.getToggleState(), c.range > 0.5f);

        // Every value set above is distinct, so a value read from the wrong place changes the picture.
        EXPECT_TRUE (looktest::sameOutside (paintOnly(), faceOf (readingsOfProcessor())));
    }
}

// All nine combinations of the two selectors. For either one, 0 puts its stage in both paths, 1 in
// the output only and 2 in the return only; a path without the stage reads DIRECT. With tube 1 and
// filter 2, the output is TUBE then DIRECT and the return DIRECT then COLOUR.
TEST_F (PanelFixture, PathLabelReadsBothSelectors)
{
    struct Case { float tube, filter; const char* output; const char* ret; };
    const Case cases[] = {
        { 0, 0, "TUBE    >    COLOUR", "TUBE    >    COLOUR" },
        { 0, 1, "TUBE    >    COLOUR", "TUBE    >    DIRECT" },
        { 0, 2, "TUBE    >    DIRECT", "TUBE    >    COLOUR" },
        { 1, 0, "TUBE    >    COLOUR", "DIRECT    >    COLOUR" },
        { 1, 1, "TUBE    >    COLOUR", "DIRECT    >    DIRECT" },
        { 1, 2, "TUBE    >    DIRECT", "DIRECT    >    COLOUR" },
        { 2, 0, "DIRECT    >    COLOUR", "TUBE    >    COLOUR" },
        { 2, 1, "DIRECT    >    COLOUR", "TUBE    >    DIRECT" },
        { 2, 2, "DIRECT    >    DIRECT", "TUBE    >    COLOUR" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tube) + " / " + juce::String (c.filter));
        hostSets (processor, "tubePath", c.tube);
        hostSets (processor, "filterPath", c.filter);
        EXPECT_EQ (panel.pathLabel (2), juce::String (c.output));
        EXPECT_EQ (panel.pathLabel (1), juce::String (c.ret));
    }
}

TEST_F (PanelFixture, LiveDisplaysShowThroughTheControls)
{
    const Colour socket (0xFF10110F);
    struct Case { float glow, peak, level; };

    for (const auto c : { Case { 0.0f, 0.0f, 0.0f }, Case { 1.0f, 1.0f, 0.5f } })
    {
        SCOPED_TRACE (c.glow);
        processor.tubeGlow = c.glow;
        processor.outputPeak = c.peak;
        processor.meterLevels[0] = c.level;
        const auto image = snapshot (1.0f);

        // The glass gradient at (406, 300) under the radial glow.
        const auto glass = looktest::linearGradientAt ({ 402, 181 }, { 472, 361 }, { { 0.0, Colour (0xFF373730) }, { 1.0, socket } }, { 406, 300 });
        // Distance from the glow's centre as a fraction of its radius: (32, 17) away is about
        // 36.2, and over 57 that gives 0.64. The glow's alpha falls linearly to zero at the rim,
        // so here about 0.36 of the centre's remains: 0.055 for a cold tube and 0.33 at full glow.
        const auto d = juce::Point<float> (406, 300).getDistanceFrom ({ 438, 283 }) / 57.0f;
        const auto amber = Colour (Palette::amber);
        const auto glow = amber.withAlpha (0.15f + 0.77f * c.glow).interpolatedWith (amber.withAlpha (0.0f), d);
        EXPECT_TRUE (colourNear (image.getPixelAt (406, 300), glass.overlaidWith (glow), 5));

        const auto barEnd = image.getPixelAt (233, 539);
        // This point sits at the far end of the level bar, so it may be lit at full peak only.
        EXPECT_EQ (barEnd == Colour (Palette::paleAmber), c.peak >= 1.0f);

        // The lamp's alpha is twice the level plus a floor of 0.08, capped at 1: level 0 still
        // shows a faint 0.08, and level 0.5 would reach 1.08.
        EXPECT_TRUE (colourNear (image.getPixelAt (307, 549),
                                 socket.overlaidWith (amber.withAlpha (std::min (2.0f * c.level + 0.08f, 1.0f))), 2));
    }
}

TEST_F (PanelFixture, StagesCaptionFollowsTheRangeWithinOneTick)
{
    const juce::Rectangle<int> caption (385, 135, 106, 16);
    const auto before = snapshot (1.0f);

    hostSets (processor, "range", 1.0f);
    // Stands in for one timer tick; the caption has to be right after this single call.
    panel.timerCallback();
    const auto after = snapshot (1.0f);

    auto r = readingsOfProcessor();
    ASSERT_TRUE (r.longLine);
    const auto expected = faceOf (r);

    // Without this check, a caption that looked the same for both ranges would pass the comparison
    // below. That comparison stays inside the caption because the snapshot includes the controls,
    // which faceOf does not draw.
    EXPECT_TRUE (looktest::differsInside (before, after, caption));
    for (int y = caption.getY(); y < caption.getBottom(); ++y)
        for (int x = caption.getX(); x < caption.getRight(); ++x)
            ASSERT_EQ (after.getPixelAt (x, y), expected.getPixelAt (x, y)) << "at " << x << ", " << y;
}

TEST_F (PanelFixture, LevelBarShowsThePeakAndNothingAtSilenceAtEveryScale)
{
    const juce::Rectangle<float> master { 12, 56, 238, 522 };
    const Colour olive (Palette::olive), paleAmber (Palette::paleAmber);

    for (const float scale : { 0.5f, 0.75f, 0.9f, 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE (scale);

        // Silent: every pixel around the bar's left end is the section plate's own.
        processor.outputPeak = 0.0f;
        const auto silent = snapshot (scale);
        const auto area = juce::Rectangle<float> (18.0f, 533.0f, 24.0f, 14.0f) * scale;

        // Each device pixel is mapped back to design coordinates to find the plate colour it
        // should have. At scale 0.5, the area starts at pixel 9, which is design x 18.
        for (int y = (int) area.getY(); y < (int) area.getBottom(); ++y)
            for (int x = (int) area.getX(); x < (int) area.getRight(); ++x)
                EXPECT_TRUE (colourNear (silent.getPixelAt (x, y), looktest::plateFillAt (master, olive, (int) ((float) x / scale), (int) ((float) y / scale)), 4))
                    << "pixel " << x << ", " << y;

        // Half the peak: the bar runs from the left end to half its full length.
        processor.outputPeak = 0.5f;
        const auto half = snapshot (scale);
        const auto pixel = [&] (float designX) { return half.getPixelAt ((int) (designX * scale), (int) (540.0f * scale)); };
        EXPECT_TRUE (colourNear (pixel (26.0f), paleAmber, 4));
        EXPECT_TRUE (colourNear (pixel (24.0f + 100.0f), paleAmber, 4));
        // Together with the point at 124, this brackets the bar's end: at half peak it must stop
        // between design x 124 and 134, whatever the scale.
        EXPECT_TRUE (colourNear (pixel (24.0f + 110.0f), looktest::plateFillAt (master, olive, 134, 540), 4));
    }
}
