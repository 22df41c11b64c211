/*
 * Checks what the panel draws, from the caption strings up to single pixels of the finished face.
 * The text tests call the formatting functions directly. The face tests pass a PanelReadings and
 * two ScopeRings through paintPanelFace into a software image, then compare it with colours worked
 * out here from the gradient helpers, with a second render, or with the same text drawn by hand.
 * The strip tests store packed entries in a ring and draw one scope alone. Rings must be reset and
 * filled before the render, and coordinates are design-space pixels at scale 1.
 */
#include "engine/ScopeRing.h"
#include "look/ArmLnF.h"
#include "look/PanelDrawing.h"
#include "LookTestSupport.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

using juce::Colour;
using looktest::colourNear;

namespace
{
    // Opaque, because it serves as the bottom layer: lamps and the tube glow are blended over it,
    // and it is also the last stop of the glass gradient.
    const Colour socket (0xFF10110F);

    // The canvas starts fully transparent, so a spot that paintPanelFace leaves unpainted keeps an
    // alpha below 255. The alpha check in FillsTheWholeDesignSpace depends on this.
    juce::Image renderFace (const PanelReadings& r, const ScopeRing& out, const ScopeRing& mod)
    {
        auto image = looktest::canvas();
        juce::Graphics g (image);
        paintPanelFace (g, r, out, mod);
        return image;
    }

    // Resets both rings before a face is drawn. Tests that use it look at things other than the
    // traces, so no entries are stored.
    struct Rings
    {
        Rings() { out.reset (1); mod.reset (1); }
        ScopeRing out, mod;
    };

    // Builds one ring entry with the maximum in the high 16 bits and the minimum in the low 16.
    // The step through uint16 stops a negative minimum from sign-extending over the maximum: (1,
    // -1) gives 0x7FFF8001. Both inputs must lie within -1 to 1, since a larger value would not
    // fit the int16 conversion.
    std::uint32_t packed (float mx, float mn)
    {
        return ((std::uint32_t) (std::uint16_t) (std::int16_t) (mx * 32767.0f) << 16)
             | (std::uint32_t) (std::uint16_t) (std::int16_t) (mn * 32767.0f);
    }

    /** Glass and glow of the tube at a pixel: the glass gradient under a radial amber glow. */
    Colour glassWithGlow (float glow, int x, int y, Colour under)
    {
        // Scaled so that the glow's centre gives 0 and its rim, 57 pixels out, gives 1. The clamp
        // leaves pixels beyond the rim without any glow. Pixel (398, 283) is 40 pixels away, so d
        // is about 0.70.
        const auto d = juce::jmin (1.0f, juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ 438.0f, 283.0f }) / 57.0f);
        const auto amber = Colour (Palette::amber);
        // Both ends are the same amber, so only the alpha fades with distance. At glow 1 it is
        // 0.92 in the centre and about 0.27 at d = 0.70; at glow 0 the centre still keeps 0.15.
        return under.overlaidWith (amber.withAlpha (0.15f + 0.77f * glow).interpolatedWith (amber.withAlpha (0.0f), d));
    }

    Colour glassAt (int x, int y)
    {
        // The gradient line is slanted, so the colour depends on x as well as y. Pixel (406, 300)
        // projects to (4 * 70 + 119 * 180) / (70 * 70 + 180 * 180), about 0.58 of the way to the
        // socket colour.
        return looktest::linearGradientAt ({ 402.0f, 181.0f }, { 472.0f, 361.0f },
                                           { { 0.0, Colour (0xFF373730) }, { 1.0, socket } }, { (float) x, (float) y });
    }

    Colour sectionAt (juce::Rectangle<int> section, int x, int y)
    {
        // The gradient spans the diagonal of the rectangle given, so callers must pass the whole
        // section and not just the part they probe. In MASTER, pixel (131, 200) projects to about
        // 0.31, which lies between the bright corner and the base colour at 0.46.
        return looktest::plateFillAt (section.toFloat(), Colour (Palette::olive), x, y);
    }

    const juce::Rectangle<int> master { 12, 56, 238, 522 };
}

//==============================================================================
TEST (PanelTexts, SignalPathLinesForEveryRouting)
{
    // The selectors are floats, like the tubePath and filterPath readings. A selector equal to a
    // path's number puts DIRECT in that path: 2 acts on the output line, 1 on the return line, and
    // 0 on neither. Tube 1 with filter 2 therefore gives TUBE, DIRECT on the way out and DIRECT,
    // COLOUR on the return.
    struct Case { float tube, filter; const char* output; const char* ret; };
    const Case cases[] = {
        { 0, 0, "INPUT    >    BBD    >    TUBE    >    COLOUR    >    MIX    >    OUTPUT", "RETURN    >    TUBE    >    COLOUR    >    BBD" },
        { 0, 1, "INPUT    >    BBD    >    TUBE    >    COLOUR    >    MIX    >    OUTPUT", "RETURN    >    TUBE    >    DIRECT    >    BBD" },
        { 0, 2, "INPUT    >    BBD    >    TUBE    >    DIRECT    >    MIX    >    OUTPUT", "RETURN    >    TUBE    >    COLOUR    >    BBD" },
        { 1, 0, "INPUT    >    BBD    >    TUBE    >    COLOUR    >    MIX    >    OUTPUT", "RETURN    >    DIRECT    >    COLOUR    >    BBD" },
        { 1, 1, "INPUT    >    BBD    >    TUBE    >    COLOUR    >    MIX    >    OUTPUT", "RETURN    >    DIRECT    >    DIRECT    >    BBD" },
        { 1, 2, "INPUT    >    BBD    >    TUBE    >    DIRECT    >    MIX    >    OUTPUT", "RETURN    >    DIRECT    >    COLOUR    >    BBD" },
        { 2, 0, "INPUT    >    BBD    >    DIRECT    >    COLOUR    >    MIX    >    OUTPUT", "RETURN    >    TUBE    >    COLOUR    >    BBD" },
        { 2, 1, "INPUT    >    BBD    >    DIRECT    >    COLOUR    >    MIX    >    OUTPUT", "RETURN    >    TUBE    >    DIRECT    >    BBD" },
        { 2, 2, "INPUT    >    BBD    >    DIRECT    >    DIRECT    >    MIX    >    OUTPUT", "RETURN    >    TUBE    >    COLOUR    >    BBD" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tube) + " / " + juce::String (c.filter));
        // The last argument of pathLabelFor picks the line: 2 for the output path and 1 for the
        // return path. Swapping them would still give correct text for 0 / 0, which is why the
        // table covers all nine pairs.
        EXPECT_EQ (outputPathLine (pathLabelFor (c.tube, c.filter, 2)), juce::String (c.output));
        EXPECT_EQ (returnPathLine (pathLabelFor (c.tube, c.filter, 1)), juce::String (c.ret));
    }
}

TEST (PanelTexts, ReadoutNumbers)
{
    // Spread is a fraction shown as a percentage with one decimal, so 0.1234 reads 12.3 %.
    // Correlation has two decimals and is rounded, so 0.256 reads 0.26. The columns are separated
    // by exactly five spaces.
    struct Corr { float correlation, spread; const char* expected; };
    for (const auto& c : { Corr { -0.5f, 0.1234f, "CORR  -0.50     SIDE  12.3 %" },
                           Corr { 1.0f, 0.0f, "CORR  1.00     SIDE  0.0 %" },
                           Corr { 0.0f, 1.0f, "CORR  0.00     SIDE  100.0 %" },
                           Corr { 0.256f, 0.5f, "CORR  0.26     SIDE  50.0 %" } })
        EXPECT_EQ (correlationReadout (c.correlation, c.spread), juce::String (c.expected));

    // The flag selects the source name only; the time is formatted the same way for both. 0.126
    // must round to 0.13, and zero still shows two decimals.
    struct Mod { bool cv; float ms; const char* expected; };
    for (const auto& c : { Mod { false, 7.5f, "INTERNAL MOD     /     7.50 ms" },
                           Mod { true, 200.0f, "EXTERNAL CV     /     200.00 ms" },
                           Mod { false, 0.0f, "INTERNAL MOD     /     0.00 ms" },
                           Mod { true, 0.126f, "EXTERNAL CV     /     0.13 ms" } })
        EXPECT_EQ (modulationReadout (c.cv, c.ms), juce::String (c.expected));
}

TEST (PanelTexts, CaptionsThatFollowState)
{
    EXPECT_EQ (stagesCaption (false), "1024 STAGES");
    EXPECT_EQ (stagesCaption (true), "4096 STAGES");
    EXPECT_EQ (modulationScopeLabel (false), "MOD L");
    EXPECT_EQ (modulationScopeLabel (true), "CV IN");
    EXPECT_EQ (modulationLightText (false), "LFO");
    EXPECT_EQ (modulationLightText (true), "CV");
}

TEST (PanelTexts, LevelBarLength)
{
    // The width is the peak times 210, cut down to a whole pixel: 0.999 gives 209.79 and so 209.
    // Peaks above 1 stop at 210 and negative ones at 0. NaN and infinity both give 0, so infinity
    // does not count as a full bar.
    struct Case { float peak; int width; };
    for (const auto c : { Case { 0.0f, 0 }, Case { 0.5f, 105 }, Case { 0.999f, 209 }, Case { 1.0f, 210 }, Case { 3.0f, 210 },
                          Case { -0.2f, 0 }, Case { std::numeric_limits<float>::quiet_NaN(), 0 },
                          Case { std::numeric_limits<float>::infinity(), 0 } })
        EXPECT_EQ (levelBarWidth (c.peak), c.width) << "peak " << c.peak;
}

//==============================================================================
TEST (PanelFace, FillsTheWholeDesignSpace)
{
    Rings rings;
    const auto image = renderFace ({}, rings.out, rings.mod);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << "at " << x << ", " << y;
}

TEST (PanelFace, ProbePixels)
{
    Rings rings;
    PanelReadings r;
    // The expected lamp alphas follow 0.08 + 2 * level, limited to 1. Level 0 shows the floor of
    // 0.08, 0.04 gives 0.16 and 0.2 gives 0.48, while 0.5 would reach 1.08 and so shows the plain
    // lamp colour.
    r.meterLevels = { 0.0f, 0.2f, 0.5f, 0.04f };
    r.outputPeak = 0.5f;
    const auto image = renderFace (r, rings.out, rings.mod);

    const juce::Rectangle<float> leftRail (0, 0, 9, 780), rightRail (1281, 0, 9, 780);
    // railLine has an alpha of 0x40, about a quarter, so a highlight probe expects the plate
    // colour at that pixel with the line blended over it, not the line's own colour.
    const Colour railBase (0xFF714731), railLine (0x40FFCA89), ink (Palette::ink);
    const auto rail = [&] (juce::Rectangle<float> a, int x, int y) { return looktest::plateFillAt (a, railBase, x, y); };
    const auto lamp = [&] (juce::uint32 light, float alpha) { return socket.overlaidWith (Colour (light).withAlpha (alpha)); };
    const juce::Rectangle<float> outBox (898, 620, 375, 40), modBox (898, 664, 375, 40);

    // The tolerance is the largest difference allowed in a single channel. Flat ink and the level
    // bar must match exactly, while plates are given 3 because a renderer may round its gradient
    // steps differently from the calculation here.
    struct Probe { const char* what; int x, y; Colour expected; int tolerance; };
    const Probe probes[] = {
        { "ink between MASTER and FUSION",          255, 300, ink, 0 },
        { "ink between FUSION and the right column", 620, 200, ink, 0 },
        { "ink between ENSEMBLE and PATCHER",       700, 320, ink, 0 },
        { "ink between the two rows",               300, 583, ink, 0 },
        { "ink beside the left rail",                10, 400, ink, 0 },
        { "ink beside the right rail",             1279, 400, ink, 0 },
        { "ink in the header",                      450,  30, ink, 0 },
        { "ink right of the program frame",        1100,  25, ink, 0 },
        { "left rail plate",                          5, 400, rail (leftRail, 5, 400), 3 },
        { "left rail highlight line",                 2, 400, rail (leftRail, 2, 400).overlaidWith (railLine), 3 },
        { "right rail plate",                      1286, 100, rail (rightRail, 1286, 100), 3 },
        { "right rail highlight line",             1288, 700, rail (rightRail, 1288, 700).overlaidWith (railLine), 3 },
        { "MASTER plate",                           131, 200, sectionAt (master, 131, 200), 3 },
        { "FUSION plate",                           300, 450, sectionAt ({ 260, 56, 356, 522 }, 300, 450), 3 },
        { "VINTAGE ENSEMBLE plate",                 900, 200, sectionAt ({ 626, 56, 652, 259 }, 900, 200), 3 },
        { "PATCHER plate",                          900, 400, sectionAt ({ 626, 325, 652, 253 }, 900, 400), 3 },
        { "TUBE plate",                             150, 700, sectionAt ({ 12, 588, 320, 186 }, 150, 700), 3 },
        { "MODULATION plate",                       600, 700, sectionAt ({ 342, 588, 541, 186 }, 600, 700), 3 },
        { "SCOPE plate",                           1100, 768, sectionAt ({ 893, 588, 385, 186 }, 1100, 768), 3 },
        { "name plate, lower left",                  20,  40, looktest::plateFillAt ({ 15, 6, 180, 39 }, Colour (0xFFCCA96D), 20, 40), 3 },
        { "name plate, upper right",                190,  12, looktest::plateFillAt ({ 15, 6, 180, 39 }, Colour (0xFFCCA96D), 190, 12), 3 },
        { "program selector frame",                 510,  26, looktest::plateFillAt ({ 505, 6, 520, 40 }, Colour (0xFF171713), 510, 26), 3 },
        { "program selector outline",               505,  26, Colour (Palette::bronze), 2 },
        { "INPUT lamp well",                        307, 540, socket, 1 },
        { "L OUT lamp well",                        481, 540, socket, 1 },
        { "INPUT lamp at level 0",                  307, 549, lamp (Palette::amber, 0.08f), 2 },
        { "CV IN lamp at level 0.2",                394, 549, lamp (Palette::paleAmber, 0.48f), 2 },
        { "L OUT lamp at level 0.5",                481, 549, Colour (Palette::amber), 2 },
        { "R OUT lamp at level 0.04",               568, 549, lamp (Palette::amber, 0.16f), 2 },
        { "output scope box",                       970, 625, looktest::plateFillAt (outBox, Colour (0xFF171713), 970, 625), 3 },
        { "output scope outline",                   898, 640, Colour (Palette::bronze), 2 },
        { "modulation scope box",                   970, 669, looktest::plateFillAt (modBox, Colour (0xFF171713), 970, 669), 3 },
        { "level bar start",                         24, 539, Colour (Palette::paleAmber), 0 },
        { "level bar end at peak 0.5",              128, 541, Colour (Palette::paleAmber), 0 },
        { "past the level bar",                     129, 539, sectionAt (master, 129, 539), 3 },
        { "above the level bar",                     60, 537, sectionAt (master, 60, 537), 3 },
    };

    // EXPECT lets the loop go on, so one run lists every probe that is off, which helps to tell a
    // moved element from a changed colour.
    for (const auto& p : probes)
        EXPECT_TRUE (colourNear (image.getPixelAt (p.x, p.y), p.expected, p.tolerance)) << p.what << " at " << p.x << ", " << p.y;
}

TEST (PanelFace, LevelBarSpansThePeak)
{
    Rings rings;
    // The bar starts at x = 24, so the last lit column is 23 + width. Peak 0.25 gives 52.5, cut to
    // 52, and so 75; peak 1 and anything above it give 233. For peak 0 the value 23 means that no
    // column is lit.
    struct Case { float peak; int lastLitX; };
    for (const auto c : { Case { 0.0f, 23 }, Case { 0.25f, 75 }, Case { 1.0f, 233 }, Case { 4.0f, 233 } })
    {
        SCOPED_TRACE (c.peak);
        PanelReadings r;
        r.outputPeak = c.peak;
        const auto image = renderFace (r, rings.out, rings.mod);

        // Checks the first column, the last lit one and the one after it, so that a bar one pixel
        // too short or too long fails.
        for (const auto x : { 24, c.lastLitX, c.lastLitX + 1 })
        {
            const bool lit = x >= 24 && x <= c.lastLitX;
            EXPECT_TRUE (colourNear (image.getPixelAt (x, 540), lit ? Colour (Palette::paleAmber) : sectionAt (master, x, 540), 3))
                << "x " << x << (lit ? " lit" : " dark");
        }
    }
}

TEST (PanelFace, TubeGlowAndFilament)
{
    Rings rings;

    for (const auto glow : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (glow);
        PanelReadings r;
        // The glow reading drives two things at once: the alpha of the radial glow and the colour
        // and alpha of the filament. The three values cover both ends and the middle of that
        // range.
        r.tubeGlow = glow;
        const auto image = renderFace (r, rings.out, rings.mod);

        // Inside the glass, clear of the rods, grid and reflections.
        EXPECT_TRUE (colourNear (image.getPixelAt (406, 300), glassWithGlow (glow, 406, 300, glassAt (406, 300)), 5));
        // Between the socket's edge and the glass.
        EXPECT_TRUE (colourNear (image.getPixelAt (398, 283), glassWithGlow (glow, 398, 283, socket), 5));

        // The first filament stroke crosses x = 438 at row 246, over the glowing glass.
        const auto filament = Colour (Palette::amber).interpolatedWith (Colour (0xFFFFDF93), glow).withAlpha (0.52f + 0.48f * glow);
        // The blending order matters: glass first, then the glow, then the filament stroke. At
        // glow 0 the filament is amber with alpha 0.52, so the layers below still show through; at
        // glow 1 it is opaque and hides them.
        const auto expected = glassWithGlow (glow, 438, 246, glassAt (438, 246)).overlaidWith (filament);
        EXPECT_TRUE (colourNear (image.getPixelAt (438, 246), expected, 5));
    }
}

TEST (PanelFace, ModulationLightBrightness)
{
    Rings rings;
    // The expected alpha is 0.675 + 0.325 * modValue, so -1 gives 0.35, 0 gives 0.675 and 1 gives
    // 1. A value of 3 must stay at 1 and not go past it.
    struct Case { float modValue; float alpha; };
    for (const auto c : { Case { -1.0f, 0.35f }, Case { 0.0f, 0.675f }, Case { 1.0f, 1.0f }, Case { 3.0f, 1.0f } })
    {
        PanelReadings r;
        r.modValue = c.modValue;
        const auto image = renderFace (r, rings.out, rings.mod);
        // The light is translucent below full brightness, so the FUSION plate colour at this pixel
        // has to be part of the expected result.
        const auto under = sectionAt ({ 260, 56, 356, 522 }, 412, 91);
        EXPECT_TRUE (colourNear (image.getPixelAt (412, 91), under.overlaidWith (Colour (Palette::paleAmber).withAlpha (c.alpha)), 3))
            << "modValue " << c.modValue;
    }
}

TEST (PanelFace, StateChangesRepaintOnlyTheirTexts)
{
    Rings rings;
    const PanelReadings plain;
    const auto reference = renderFace (plain, rings.out, rings.mod);

    // Each case changes a few readings and lists the boxes that may differ from the reference. A
    // change that reaches several texts must list all their boxes, as the CV input does for its
    // light text, scope label and modulation readout.
    struct Case
    {
        const char* what;
        std::function<void (PanelReadings&)> change;
        std::vector<juce::Rectangle<int>> areas;
    };

    // In the routing case, tube 1 puts DIRECT in the return line and filter 2 puts it in the
    // output line, so a single case alters both boxes.
    const Case cases[] = {
        { "stage length", [] (PanelReadings& r) { r.longLine = true; }, { { 385, 135, 106, 16 } } },
        { "CV input", [] (PanelReadings& r) { r.cvConnected = true; },
          { { 422, 84, 38, 15 }, { 908, 665, 78, 38 }, { 905, 743, 360, 20 } } },
        { "routing", [] (PanelReadings& r) { r.tubePath = 1.0f; r.filterPath = 2.0f; },
          { { 650, 492, 600, 22 }, { 650, 525, 600, 22 } } },
        { "correlation", [] (PanelReadings& r) { r.correlation = -0.5f; }, { { 905, 719, 360, 20 } } },
        { "delay time", [] (PanelReadings& r) { r.delayTimeMs = 12.5f; }, { { 905, 743, 360, 20 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts from a fresh copy, so changes from one case do not carry over into the next.
        auto r = plain;
        c.change (r);
        const auto changed = renderFace (r, rings.out, rings.mod);

        // Both checks are needed. This one catches paint outside the listed boxes but would also
        // pass if nothing changed; the loop after it requires a difference in each box.
        EXPECT_TRUE (looktest::sameOutside (reference, changed, c.areas));
        for (const auto& area : c.areas)
            EXPECT_TRUE (looktest::differsInside (reference, changed, area)) << area.toString();
    }
}

TEST (PanelFace, TextsAreDrawnInTheirBoxesColoursAndFonts)
{
    // Each text is checked against the same text drawn by hand over what lies beneath it, so a
    // wrong argument, box, colour or font anywhere between the readings and the pixels shows up.
    struct Case
    {
        const char* what;
        // Sets only the readings that the text depends on; the others keep their defaults.
        std::function<void (PanelReadings&)> state;
        // Repaints what lies beneath the text. Antialiased glyph edges blend with the background,
        // so a wrong underlay would cause mismatches even when the text itself is right.
        std::function<void (juce::Graphics&)> underlay;
        juce::String text;
        juce::Rectangle<int> box;
        Colour colour;
        juce::Font font;
        juce::Justification justification;
        int fittedLines;   // 0: drawText, else drawFittedText with this many lines
    };

    // The inner lambda captures the area by value because it is stored in a Case and runs long
    // after this call has returned. The empty title leaves out the heading, which is not part of
    // the boxes compared.
    const auto section = [] (juce::Rectangle<int> area) { return [area] (juce::Graphics& g) { drawSection (g, area, "", ""); }; };
    const auto none = [] (PanelReadings&) {};
    const juce::Rectangle<int> masterArea (12, 56, 238, 522), fusion (260, 56, 356, 522), patcher (626, 325, 652, 253),
                               scope (893, 588, 385, 186);
    const Colour paleAmber (Palette::paleAmber), parchment (Palette::parchment);
    const juce::Font bold13 (13.0f, juce::Font::bold), bold10 (10.0f, juce::Font::bold), plain11 (11.0f, juce::Font::plain);
    // The height is 0.79 of the 39-pixel plate, about 30.8, and the glyphs are narrowed to 84 %.
    // Both affect the pixels, so they must match the font the plate is drawn with.
    auto namePlateFont = juce::Font (0.79f * 39.0f, juce::Font::bold);
    namePlateFont.setHorizontalScale (0.84f);

    const Case cases[] = {
        { "correlation readout", [] (PanelReadings& r) { r.correlation = -0.5f; r.stereoSpread = 0.1234f; }, section (scope),
          "CORR  -0.50     SIDE  12.3 %", { 905, 719, 360, 20 }, paleAmber, bold13, juce::Justification::centredLeft, 0 },
        { "modulation readout", [] (PanelReadings& r) { r.cvConnected = true; r.delayTimeMs = 12.5f; }, section (scope),
          "EXTERNAL CV     /     12.50 ms", { 905, 743, 360, 20 }, paleAmber, bold13, juce::Justification::centredLeft, 0 },
        { "output path", [] (PanelReadings& r) { r.tubePath = 1.0f; r.filterPath = 2.0f; }, section (patcher),
          "INPUT    >    BBD    >    TUBE    >    DIRECT    >    MIX    >    OUTPUT", { 650, 492, 600, 22 }, paleAmber, bold13,
          juce::Justification::centredLeft, 0 },
        { "return path", [] (PanelReadings& r) { r.tubePath = 1.0f; r.filterPath = 2.0f; }, section (patcher),
          "RETURN    >    DIRECT    >    COLOUR    >    BBD", { 650, 525, 600, 22 }, paleAmber, bold13, juce::Justification::centredLeft, 0 },
        { "stages caption", [] (PanelReadings& r) { r.longLine = true; }, section (fusion),
          "4096 STAGES", { 385, 135, 106, 16 }, parchment, bold10, juce::Justification::centred, 0 },
        { "modulation light text", [] (PanelReadings& r) { r.cvConnected = true; r.modValue = 1.0f; }, section (fusion),
          "CV", { 422, 84, 38, 15 }, paleAmber, bold10, juce::Justification::centredLeft, 0 },
        { "lamp label", none, section (fusion), "CV IN", { 354, 518, 80, 14 }, parchment, bold10, juce::Justification::centred, 0 },
        { "flanger caption", none, section (masterArea), "FLANGER", { 24, 387, 185, 18 }, parchment, plain11, juce::Justification::centredLeft, 0 },
        { "input caption", none, section (masterArea), "INPUT LEVEL", { 24, 512, 180, 16 }, parchment, plain11, juce::Justification::centredLeft, 0 },
        { "tagline", none, [] (juce::Graphics& g) { g.fillAll (Colour (Palette::ink)); },
          juce::String (juce::CharPointer_UTF8 ("ANALOG FUSION  \xc2\xb7  ORBELIN  /  QUORVEX AUDIO")), { 206, 0, 205, 50 },
          parchment, juce::Font (11.5f, juce::Font::bold), juce::Justification::centredLeft, 2 },
        { "name plate", none, [] (juce::Graphics& g) { drawPlate (g, { 15, 6, 180, 39 }, Colour (0xFFCCA96D), 4.0f); },
          "VESK DEMO", { 29, 7, 152, 37 }, Colour (0xFF28251E), namePlateFont, juce::Justification::centred, 1 },
    };

    Rings rings;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PanelReadings r;
        c.state (r);
        const auto face = renderFace (r, rings.out, rings.mod);

        auto expected = looktest::canvas (1290, 780, Colour (Palette::ink));
        {
            // The inner scope ends the Graphics before the pixels of its image are read.
            juce::Graphics g (expected);
            c.underlay (g);
            g.setColour (c.colour);
            g.setFont (c.font);
            if (c.fittedLines > 0)
                g.drawFittedText (c.text, c.box, c.justification, c.fittedLines);
            else
                g.drawText (c.text, c.box, c.justification);
        }

        // Counts pixels in which some channel is off by more than 2 and reports one total per
        // text, rather than a failure for each pixel. Only the text's own box is compared, since
        // the underlay does not reproduce the rest of the face.
        int mismatches = 0;
        for (int y = c.box.getY(); y < c.box.getBottom(); ++y)
            for (int x = c.box.getX(); x < c.box.getRight(); ++x)
                mismatches += looktest::channelDistance (face.getPixelAt (x, y), expected.getPixelAt (x, y)) > 2 ? 1 : 0;

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (PanelFace, SectionSubtitleNeedsATitle)
{
    const juce::Rectangle<int> area (20, 20, 300, 120);
    const auto render = [&] (const char* title, const char* subtitle)
    {
        auto image = looktest::canvas (340, 160, Colour (Palette::ink));
        juce::Graphics g (image);
        drawSection (g, area, title, subtitle);
        return image;
    };

    // The halves meet at x = 170, the middle of the area, and leave 17 pixels free on either side.
    // The title belongs in the left one and the subtitle in the right one.
    const juce::Rectangle<int> leftHalf (37, 28, 133, 16), rightHalf (170, 28, 133, 16);

    // No exceptions are given, so the whole image must match: a subtitle without a title leaves no
    // trace. The next two checks show that with a title it does appear, and only in the right
    // half.
    EXPECT_TRUE (looktest::sameOutside (render ("", "STEREO"), render ("", "")));
    EXPECT_TRUE (looktest::sameOutside (render ("TITLE", "STEREO"), render ("TITLE", ""), { rightHalf }));
    EXPECT_TRUE (looktest::differsInside (render ("TITLE", "STEREO"), render ("TITLE", ""), rightHalf));
    EXPECT_TRUE (looktest::differsInside (render ("TITLE", ""), render ("", ""), leftHalf));
}

//==============================================================================
namespace
{
    constexpr int envelopeSlot = 100;   // x = 1096.45: one full pixel column, clear of the grid lines

    // Draws one strip on plain ink without the rest of the face, so the brightness checks see
    // nothing but the strip. The top argument places it at 620 or 664, the two scope rows of the
    // panel.
    juce::Image renderStrip (const ScopeRing& ring, int top)
    {
        auto image = looktest::canvas (1290, 780, Colour (Palette::ink));
        juce::Graphics g (image);
        drawScopeStrip (g, ring, "OUT L", Colour (Palette::amber), top);
        return image;
    }

    /** Mostly covered by the trace: brighter than the box's bronze outline, grid and highlight. */
    bool lit (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getRed() > 140; }
}

TEST (ScopeStrip, TraceRunsOldestFirst)
{
    // The expected slot is (index - writeCount) & 255. With a count of 300, whose low byte is 44,
    // entry 44 is the oldest and sits at slot 0, entry 43 is the newest at slot 255, and entry 100
    // lands at slot 56.
    struct Case { std::int32_t writeCount; int index; int slot; };
    const Case cases[] = {
        { 300, 44, 0 }, { 300, 43, 255 }, { 300, 100, 56 },
        { 0, 0, 0 }, { 0, 255, 255 },
        { -1, 255, 0 },  // a counter that wrapped past 2^31 still uses its low eight bits
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.writeCount) + " / entry " + juce::String (c.index));
        ScopeRing ring;
        ring.reset (1);
        // One full-scale entry stands out as a spike, so the brightest column tells where that
        // entry was drawn.
        ring.entries[c.index].store (packed (1.0f, -1.0f));
        ring.writeCount.store (c.writeCount);

        const auto image = renderStrip (ring, 620);

        // The column with the most light in the upper half of the box, away from the centre line.
        int best = -1, bestSum = -1;
        // The range is a little wider than the trace, which runs from x = 989 to 1263, so spikes
        // at both ends are found. On equal sums the leftmost column wins.
        for (int x = 985; x < 1270; ++x)
        {
            int sum = 0;
            for (int y = 626; y < 636; ++y)
                sum += image.getPixelAt (x, y).getRed();
            if (sum > bestSum) { bestSum = sum; best = x; }
        }

        // The 256 slots are spread over 274 pixels, so slot 56 is expected near 1049.2. Half a
        // pixel is added to best because a column's centre lies there.
        const auto expectedX = 989.0f + (float) c.slot * 274.0f / 255.0f;
        EXPECT_NEAR ((float) best + 0.5f, expectedX, 1.0f);
    }
}

TEST (ScopeStrip, EnvelopeCoversTheRowsOfItsEntry)
{
    struct Case { float mx, mn; int top; };
    const Case cases[] = {
        { 1.0f, -1.0f, 620 }, { 0.5f, -0.25f, 620 }, { 0.2f, -0.9f, 620 }, { 1.0f, -0.1f, 664 }, { 0.3f, -0.3f, 664 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mx) + " .. " + juce::String (c.mn) + " at " + juce::String (c.top));
        ScopeRing ring;
        ring.reset (1);
        // Entry 100 shows up at slot 100 only while the low byte of writeCount is zero, so the
        // count is left as reset set it.
        ring.entries[envelopeSlot].store (packed (c.mx, c.mn));

        const auto image = renderStrip (ring, c.top);
        const int x = 1096;

        // Full scale is 15 pixels either side of the zero line at top + 20.
        const auto yMax = (float) c.top + 20.0f - 15.0f * (float) (std::int16_t) (c.mx * 32767.0f) / 32767.0f;
        // Repeats the int16 truncation of packed, so the limits come from the stored value and not
        // from the original float.
        const auto yMin = (float) c.top + 20.0f - 15.0f * (float) (std::int16_t) (c.mn * 32767.0f) / 32767.0f;

        int first = -1, last = -1;
        for (int y = c.top + 2; y < c.top + 38; ++y)   // inside the box's outline and highlight
            if (lit (image, x, y)) { if (first < 0) first = y; last = y; }

        // A row counts as covered when its centre, y + 0.5, lies between the two limits. Full
        // scale at top 620 spans 625 to 655, which makes 625 the first row and 654 the last. One
        // row of slack allows for antialiased ends.
        EXPECT_NEAR (first, std::ceil (yMax - 0.5f), 1.0f);
        EXPECT_NEAR (last, std::floor (yMin - 0.5f), 1.0f);

        // The neighbouring columns carry only the centre line on the zero row.
        const int zeroRow = c.top + 20;
        for (const int y : { (int) yMax + 1, (int) yMin - 1 })
        {
            // Rows within two of zero are skipped because the flat line lights the neighbours
            // there too. For a minimum of -0.1 the lower row falls on the zero row, so only the
            // upper one is tested.
            if (std::abs (y - zeroRow) > 2)
            {
                EXPECT_FALSE (lit (image, x + 3, y) || lit (image, x - 3, y)) << "row " << y;
            }
        }
    }
}

TEST (ScopeStrip, EmptyRingDrawsAFlatLineOnZero)
{
    ScopeRing ring;
    ring.reset (9);

    for (const int top : { 620, 664 })
    {
        const auto image = renderStrip (ring, top);

        for (const int x : { 1000, 1100, 1200, 1250 })
        {
            SCOPED_TRACE (juce::String (x) + " at " + juce::String (top));
            // Zero lies on the boundary between two pixel rows, so the line covers both top + 19
            // and top + 20. The dark rows at top + 17 and top + 22 limit its thickness, and the
            // outer two rule out stray trace further away.
            EXPECT_TRUE (lit (image, x, top + 19));
            EXPECT_TRUE (lit (image, x, top + 20));
            for (const int y : { top + 6, top + 17, top + 22, top + 34 })
                EXPECT_FALSE (lit (image, x, y)) << "row " << y;
        }
    }
}
