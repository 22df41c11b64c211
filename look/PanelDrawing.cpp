/*
 * Paints the whole face of the panel at fixed coordinates, on a layout 1290 wide and 780 high.
 * paintPanelFace sets the order: background and section plates first, then the tube, lamps,
 * scopes, captions and readouts that lie on them. The live values arrive in PanelReadings and the
 * traces are read straight from the ScopeRings with relaxed atomic loads. The wording of the
 * readouts and the level bar's width come from small functions that draw nothing, so they can be
 * used without a graphics context.
 */
#include "look/PanelDrawing.h"

#include "engine/ScopeRing.h"
#include "look/ArmLnF.h"

#include <cmath>
#include <cstdint>

using juce::Colour;
using juce::Justification;

namespace
{
    /** Published values come from another thread; a value outside 0 ... 1 (or not a number at all)
        must not reach the colour and length arithmetic unchecked. */
    float unitRange (float v) noexcept
    {
        // The finite test has to come first: comparisons with NaN are false, so jlimit would hand
        // NaN back unchanged. Infinity also becomes 0 here, not 1.
        return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
    }

    Colour withUnitAlpha (Colour c, float alpha) noexcept
    {
        // Replaces the colour's own alpha instead of scaling it.
        return c.withAlpha (unitRange (alpha));
    }

    juce::Font plainFont (float height) { return juce::Font (height, juce::Font::plain); }
    juce::Font boldFont (float height)  { return juce::Font (height, juce::Font::bold); }

    const Colour socketBlack (0xFF10110F);
    const Colour scopeBlack (0xFF171713);
}

//==============================================================================
void drawBackground (juce::Graphics& g, const juce::String& title, const juce::String& tagline)
{
    g.fillAll (Colour (Palette::ink));

    // The two rails stand at the panel's left and right edges; the right one covers 1281 to 1290.
    // Each gets three thin lines inside its 9-pixel width, drawn over the plate.
    for (const float x : { 0.0f, 1281.0f })
    {
        drawPlate (g, { x, 0.0f, 9.0f, 780.0f }, Colour (0xFF714731), 3.0f);
        g.setColour (Colour (0x40FFCA89));

        for (const float d : { 2.0f, 4.0f, 7.0f })
            g.fillRect (juce::Rectangle<float> (x + d, 2.0f, 1.0f, 776.0f));
    }

    drawNamePlate (g, { 15.0f, 6.0f, 180.0f, 39.0f }, title);

    g.setColour (Colour (Palette::parchment));
    g.setFont (boldFont (11.5f));
    g.drawFittedText (tagline, 206, 0, 205, 50, Justification::centredLeft, 2);
}

void drawNamePlate (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    drawPlate (g, area, Colour (0xFFCCA96D), 4.0f);

    // The letters are 0.79 of the plate's height, about 31 for the 39-high title plate, and
    // narrowed to 0.84 of their width. drawFittedText below may squeeze a long name further, since
    // it has one line only.
    auto font = boldFont (0.79f * h);
    font.setHorizontalScale (0.84f);
    g.setColour (Colour (0xFF28251E));
    g.setFont (font);

    // The 14-pixel margins keep the text off the screws, which are centred 8 from each end with a
    // radius of 4 and so reach 12.
    const juce::Rectangle<float> textArea (x + 14.0f, y + 1.0f, juce::jmax (w - 28.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    g.drawFittedText (text, textArea.toNearestInt(), Justification::centred, 1);

    drawScrew (g, x + 8.0f, y + h / 2.0f, -0.6f);
    drawScrew (g, x + w - 8.0f, y + h / 2.0f, 0.7f);
}

void drawScrew (juce::Graphics& g, float x, float y, float angle)
{
    // The shadow is the same disc one pixel lower, drawn first so that only its lower rim shows.
    g.setColour (Colour (0x90000000));
    g.fillEllipse (x - 4.0f, y - 3.0f, 8.0f, 8.0f);

    g.setGradientFill (juce::ColourGradient (Colour (0xFFFCE7B4), x - 2.0f, y - 3.0f,
                                             Colour (0xFF55412B), x + 2.0f, y + 3.0f, false));
    g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);

    // The slot reaches 3 either way from the centre, inside the head's radius of 4. This angle is
    // measured from the horizontal, not from straight up as drawKnob's angles are.
    const auto dx = 3.0f * std::cos (angle), dy = 3.0f * std::sin (angle);
    g.setColour (Colour (0xFF362719));
    g.drawLine (x - dx, y - dy, x + dx, y + dy, 1.2f);
}

void drawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    drawPlate (g, area.toFloat(), Colour (Palette::olive), 5.0f);
    drawScrew (g, (float) x + 9.0f, (float) y + 9.0f, 0.8f);
    drawScrew (g, (float) (x + w) - 9.0f, (float) y + 9.0f, -0.6f);

    // Without a title the subtitle is dropped too.
    if (title.isEmpty())
        return;

    // Title and subtitle share this strip, one aligned left and the other right. Starting at x +
    // 17 clears the corner screw, which ends at x + 13. The height is 16 at most and shrinks in a
    // low section: h = 20 leaves 4, and h below 16 leaves 0.
    const juce::Rectangle<int> strip (x + 17, y + 8, juce::jmax (w - 34, 0), juce::jmin (16, juce::jmax (h - 16, 0)));

    g.setColour (Colour (Palette::amber));
    g.setFont (boldFont (13.0f));
    g.drawText (title, strip, Justification::centredLeft);

    if (subtitle.isNotEmpty())
    {
        g.setColour (Colour (Palette::parchment));
        g.setFont (plainFont (10.0f));
        g.drawText (subtitle, strip, Justification::centredRight);
    }
}

//==============================================================================
void drawTubeAndLamps (juce::Graphics& g, float glow, float modulation, bool cvConnected,
                       const std::array<float, 4>& levels)
{
    // Limited once here; the glow's strength, the filament's colour and its opacity all follow
    // from this value, which keeps their alphas within 0 to 1.
    const auto a = unitRange (glow);
    const auto amber = Colour (Palette::amber);
    const auto filament = amber.interpolatedWith (Colour (0xFFFFDF93), a);

    g.setColour (Colour (Palette::bronze));

    // Each further outline is 3 pixels larger on every side, so the three share one centre: the
    // first spans 390 to 486 across, the last 384 to 492.
    for (int k = 0; k < 3; ++k)
        g.drawRoundedRectangle ((float) (390 - 3 * k), (float) (170 - 3 * k),
                                (float) (96 + 6 * k), (float) (215 + 6 * k), 27.0f, 1.0f);

    g.setColour (socketBlack);
    g.fillRoundedRectangle (393.0f, 173.0f, 90.0f, 209.0f, 26.0f);

    g.setGradientFill (juce::ColourGradient (Colour (0xFF373730), 402.0f, 181.0f, socketBlack, 472.0f, 361.0f, false));
    g.fillRoundedRectangle (403.0f, 184.0f, 70.0f, 181.0f, 30.0f);
    g.setColour (Colour (Palette::brass));
    g.drawRoundedRectangle (403.0f, 184.0f, 70.0f, 181.0f, 30.0f, 1.0f);

    for (const int px : { 416, 458 })
    {
        g.setColour (Colour (0xFFE1D2B1));
        g.fillRect (px, 219, 2, 130);
        g.setColour (Colour (Palette::brass));
        g.fillRect (px + 5, 213, 1, 132);
    }

    for (const int yy : { 216, 233, 324, 341 })
    {
        g.setColour (Colour (Palette::panelDark));
        g.fillRoundedRectangle (409.0f, (float) yy, 58.0f, 8.0f, 2.0f);
        g.setColour (Colour (Palette::brass));
        g.fillRect (410, yy, 56, 1);
    }

    // Even a cold tube keeps a faint glow, so the panel never looks switched off.
    g.setGradientFill (juce::ColourGradient (amber.withAlpha (0.15f + 0.77f * a), 438.0f, 283.0f,
                                             amber.withAlpha (0.0f), 495.0f, 283.0f, true));
    // The ellipse is centred on the radial gradient's centre, (438, 283), and its half-width of 57
    // equals the gradient's radius. The glow has therefore faded to nothing at the ellipse's edge
    // and leaves no visible rim.
    g.fillEllipse (381.0f, 220.0f, 114.0f, 126.0f);

    const auto filamentStroke = filament.withAlpha (0.52f + 0.48f * a);

    // Fourteen turns, 5.4 apart, from y = 245 to about 315. Each dark line goes under its own
    // filament stroke, which slants down by 3, so the turns stand out against the glow painted
    // before them.
    for (int k = 0; k < 14; ++k)
    {
        const auto y = 245.0f + 5.4f * (float) k;
        g.setColour (Colour (0xCC10110F));
        g.drawLine (413.0f, y, 463.0f, y, 2.0f);
        g.setColour (filamentStroke);
        g.drawLine (428.0f, y, 448.0f, y + 3.0f, 1.8f);
    }

    // These translucent strips lie over the filament and the glow, so they have to follow both.
    g.setColour (Colour (0x33F8EED2));
    g.fillRoundedRectangle (408.0f, 206.0f, 5.0f, 121.0f, 2.0f);
    g.setColour (Colour (0x7AF8EED2));
    g.fillRoundedRectangle (421.0f, 191.0f, 34.0f, 4.0f, 2.0f);

    // Maps modulation from -1 ... 1 to 0 ... 1, so a resting value of 0 gives v = 0.5 and an alpha
    // of 0.675. At -1 the light still has 0.35.
    const auto v = unitRange (modulation * 0.5f + 0.5f);
    g.setColour (Colour (Palette::paleAmber).withAlpha (0.35f + 0.65f * v));
    g.fillEllipse (408.0f, 87.0f, 9.0f, 9.0f);
    g.setFont (boldFont (10.0f));
    g.drawText (modulationLightText (cvConnected), 422, 84, 38, 15, Justification::centredLeft);

    static const char* const lampLabels[] = { "INPUT", "CV IN", "L OUT", "R OUT" };

    for (int i = 0; i < 4; ++i)
    {
        // Lamps stand at x = 294, 381, 468 and 555. The 80-wide label box starts 27 to the left,
        // which puts its middle at x + 13, the centre of the 26-wide lamp.
        const auto x = 294 + 87 * i;
        const auto fx = (float) x;

        g.setColour (Colour (Palette::parchment));
        // The labels are drawn in the 10-point bold font set for the modulation light above; a
        // font change in between would alter them.
        g.drawText (lampLabels[i], x - 27, 518, 80, 14, Justification::centred);

        g.setColour (Colour (Palette::brass));
        g.fillEllipse (fx, 536.0f, 26.0f, 26.0f);
        g.setColour (socketBlack);
        g.fillEllipse (fx + 3.0f, 539.0f, 20.0f, 20.0f);

        // An idle lamp still shows a trace of light; anything from about -7 dBFS lights it fully.
        const auto light = Colour (i == 1 ? Palette::paleAmber : Palette::amber);
        // A level that is not finite counts as silence here, so its lamp keeps the idle trace.
        // Left to withUnitAlpha, NaN would turn the lamp fully dark, and infinity would light it
        // fully.
        const auto level = std::isfinite (levels[(size_t) i]) ? levels[(size_t) i] : 0.0f;
        // Level 0 gives an alpha of 0.08, 0.2 gives 0.48, and from 0.46 upwards it stays at 1.
        g.setColour (withUnitAlpha (light, juce::jmin (2.0f * level + 0.08f, 1.0f)));
        g.fillEllipse (fx + 6.0f, 542.0f, 14.0f, 14.0f);
    }
}

void drawScopeStrip (juce::Graphics& g, const ScopeRing& ring, const juce::String& label,
                     Colour colour, int top)
{
    // Undoes the translation below on return, so that the next strip and everything after it start
    // from the panel's own coordinates.
    const juce::Graphics::ScopedSaveState saved (g);
    // All coordinates below are laid out for a strip whose top is 6. A top of 620 shifts the
    // drawing down by 614.
    g.addTransform (juce::AffineTransform::translation (0.0f, (float) (top - 6)));

    drawPlate (g, { 898.0f, 6.0f, 375.0f, 40.0f }, scopeBlack, 3.0f);
    g.setColour (Colour (Palette::bronze));
    g.drawRoundedRectangle (898.5f, 6.5f, 374.0f, 39.0f, 3.0f, 1.0f);

    g.setColour (colour);
    g.setFont (boldFont (11.0f));
    g.drawText (label, 908, 7, 78, 38, Justification::centredLeft);

    g.setColour (Colour (0xA6716952));
    g.fillRect (989, 26, 274, 1);

    // Nine grid lines, 34.25 apart, divide the 274-pixel trace into eight parts; positions are cut
    // to whole pixels.
    for (int i = 0; i <= 8; ++i)
        g.fillRect ((int) (989.0f + 34.25f * (float) i), 11, 1, 30);

    // One read of the counter: entries written while we draw may be newer than it, which at
    // worst shows as a small seam, but the order of the trace stays oldest first.
    const auto count = (std::uint32_t) ring.writeCount.load (std::memory_order_relaxed);

    juce::Path envelope, centre;
    // A path element takes three floats, a marker and two coordinates. Each entry adds a move and
    // a line to the envelope but a single element to the centre line, hence 6 and 3.
    envelope.preallocateSpace (ScopeRing::size * 6);
    centre.preallocateSpace (ScopeRing::size * 3);

    for (int i = 0; i < ScopeRing::size; ++i)
    {
        // Starting at the write position puts the oldest entry at the left. The mask wraps the
        // index only if the ring's size is a power of two, and unsigned addition lets the counter
        // itself overflow harmlessly.
        const auto e = ring.entries[(count + (std::uint32_t) i) & (ScopeRing::size - 1)].load (std::memory_order_relaxed);
        // Entry 0 lands on 989 and entry 255 on 1263, the ends of the zero line. The 255 is
        // written out, so it must follow if the ring's size changes.
        const auto x = 989.0f + (float) i * 274.0f / 255.0f;
        // An entry holds the highest value in its upper 16 bits and the lowest in its lower 16;
        // going through int16_t brings the sign back. 0x4000C000 gives 16384 and -16384, drawn at
        // about 18.5 and 33.5.
        const auto mx = (float) (std::int16_t) (e >> 16);
        const auto mn = (float) (std::int16_t) (e & 0xffffu);
        // Zero lies on y = 26 and 32767 reaches 11, the top of the grid lines; -32767 reaches 41,
        // their bottom.
        const auto yMax = 26.0f - 15.0f * mx / 32767.0f;
        const auto yMin = 26.0f - 15.0f * mn / 32767.0f;

        // Each entry is a separate vertical stroke from its lowest to its highest value. Where the
        // two are equal the stroke has no length, and the centre line carries the trace.
        envelope.startNewSubPath (x, yMin);
        envelope.lineTo (x, yMax);

        const auto mid = (yMin + yMax) / 2.0f;

        if (i == 0)
            centre.startNewSubPath (x, mid);
        else
            centre.lineTo (x, mid);
    }

    g.setColour (colour.withAlpha (0.8f));
    g.strokePath (envelope, juce::PathStrokeType (1.05f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (colour);
    g.strokePath (centre, juce::PathStrokeType (1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

//==============================================================================
juce::String correlationReadout (float correlation, float stereoSpread)
{
    // Takes the spread as a fraction: 0.25 reads as "25.0 %".
    return "CORR  " + juce::String ((double) correlation, 2)
         + "     SIDE  " + juce::String (100.0 * (double) stereoSpread, 1) + " %";
}

juce::String modulationReadout (bool cvConnected, float delayTimeMs)
{
    return juce::String (cvConnected ? "EXTERNAL CV" : "INTERNAL MOD")
         + "     /     " + juce::String ((double) delayTimeMs, 2) + " ms";
}

juce::String outputPathLine (const juce::String& outputPathLabel)
{
    // The label is expected to hold both stages already joined, as pathLabelFor returns them, for
    // example "TUBE    >    COLOUR".
    return "INPUT    >    BBD    >    " + outputPathLabel + "    >    MIX    >    OUTPUT";
}

juce::String returnPathLine (const juce::String& returnPathLabel)
{
    return "RETURN    >    " + returnPathLabel + "    >    BBD";
}

juce::String pathLabelFor (float tubePath, float filterPath, int pathIndex)
{
    // Selectors hold choice indices (0 both, 1 output only, 2 return only); a stage whose selector
    // names this side's index is routed only to the other side, so the signal passes here directly.
    const auto k = (float) pathIndex;
    // With tubePath 1 and filterPath 0, index 2 gives TUBE then COLOUR and index 1 gives DIRECT
    // then COLOUR. Comparing floats for equality works because small whole numbers are held
    // exactly.
    return juce::String (tubePath == k ? "DIRECT" : "TUBE") + "    >    " + (filterPath == k ? "DIRECT" : "COLOUR");
}

juce::String stagesCaption (bool longLine)         { return longLine ? "4096 STAGES" : "1024 STAGES"; }
// The light, the scope label and the modulation readout each word the same flag differently;
// paintPanelFace passes one cvConnected to all three so that they agree.
juce::String modulationLightText (bool cvConnected)  { return cvConnected ? "CV" : "LFO"; }
juce::String modulationScopeLabel (bool cvConnected) { return cvConnected ? "CV IN" : "MOD L"; }

int levelBarWidth (float outputPeak)
{
    // The cast cuts off the fraction: a peak of 0.5 gives 105 pixels, while one below 1/210 gives
    // 0 and drawLevelBar then draws nothing.
    return (int) (210.0f * unitRange (outputPeak));
}

//==============================================================================
void drawProgramFrame (juce::Graphics& g)
{
    // The plate comes first, since its fill would cover the bronze outline.
    drawPlate (g, { 505.0f, 6.0f, 520.0f, 40.0f }, scopeBlack, 4.0f);
    g.setColour (Colour (Palette::bronze));
    g.drawRoundedRectangle (505.5f, 6.5f, 519.0f, 39.0f, 4.0f, 1.0f);
}

void drawStagesCaption (juce::Graphics& g, bool longLine)
{
    g.setColour (Colour (Palette::parchment));
    g.setFont (boldFont (10.0f));
    g.drawText (stagesCaption (longLine), 385, 135, 106, 16, Justification::centred);
}

void drawCaptions (juce::Graphics& g)
{
    g.setColour (Colour (Palette::parchment));
    g.setFont (plainFont (11.0f));
    g.drawText ("FLANGER", 24, 387, 185, 18, Justification::centredLeft);
    g.drawText ("INPUT LEVEL", 24, 512, 180, 16, Justification::centredLeft);
}

void drawLevelBar (juce::Graphics& g, float outputPeak)
{
    // Under a scale that is not whole, the framework fills an empty integer rectangle as a
    // one-pixel sliver; a silent output must leave the plate bare.
    const int width = levelBarWidth (outputPeak);
    if (width <= 0)
        return;

    g.setColour (Colour (Palette::paleAmber));
    g.fillRect (24, 538, width, 4);
}

void drawPathLines (juce::Graphics& g, const juce::String& outputPathLabel, const juce::String& returnPathLabel)
{
    g.setColour (Colour (Palette::paleAmber));
    g.setFont (boldFont (13.0f));
    g.drawText (outputPathLine (outputPathLabel), 650, 492, 600, 22, Justification::centredLeft);
    g.drawText (returnPathLine (returnPathLabel), 650, 525, 600, 22, Justification::centredLeft);
}

void drawReadouts (juce::Graphics& g, float correlation, float stereoSpread, bool cvConnected, float delayTimeMs)
{
    g.setColour (Colour (Palette::paleAmber));
    g.setFont (boldFont (13.0f));
    g.drawText (correlationReadout (correlation, stereoSpread), 905, 719, 360, 20, Justification::centredLeft);
    g.drawText (modulationReadout (cvConnected, delayTimeMs), 905, 743, 360, 20, Justification::centredLeft);
}

//==============================================================================
void paintPanelFace (juce::Graphics& g, const PanelReadings& r, const ScopeRing& outputScope, const ScopeRing& modScope)
{
    // The middle dot is two bytes in UTF-8, so the literal is wrapped to be decoded as such; a
    // plain char string given to juce::String is expected to be ASCII.
    drawBackground (g, "VESK DEMO",
                    juce::String (juce::CharPointer_UTF8 ("ANALOG FUSION  \xc2\xb7  ORBELIN  /  QUORVEX AUDIO")));
    drawProgramFrame (g);

    // Section plates are opaque, so each must be painted before whatever stands on it: this one
    // before the captions and the level bar, the next before the tube and lamps.
    drawSection (g, { 12, 56, 238, 522 }, "MASTER", {});
    drawSection (g, { 260, 56, 356, 522 }, "FUSION", "BBD");

    drawTubeAndLamps (g, r.tubeGlow, r.modValue, r.cvConnected, r.meterLevels);
    drawStagesCaption (g, r.longLine);

    drawSection (g, { 626, 56, 652, 259 }, "VINTAGE ENSEMBLE", "STEREO");
    drawSection (g, { 626, 325, 652, 253 }, "PATCHER", "SIGNAL PATH");
    drawSection (g, { 12, 588, 320, 186 }, "TUBE", {});
    drawSection (g, { 342, 588, 541, 186 }, "MODULATION", {});
    drawSection (g, { 893, 588, 385, 186 }, "SCOPE", "METERS");

    // Each strip is 40 high, so the two cover 620 to 660 and 664 to 704, above the readouts that
    // start at 719. They lie on the SCOPE section and have to follow it.
    drawScopeStrip (g, outputScope, "OUT L", Colour (Palette::amber), 620);
    drawScopeStrip (g, modScope, modulationScopeLabel (r.cvConnected), Colour (Palette::paleAmber), 664);

    drawCaptions (g);

    drawLevelBar (g, r.outputPeak);
    // The indices look crossed but are not: a stage set to 2, return only, is bypassed on the
    // output path, so the output label asks for 2 and the return label for 1.
    drawPathLines (g, pathLabelFor (r.tubePath, r.filterPath, 2), pathLabelFor (r.tubePath, r.filterPath, 1));
    drawReadouts (g, r.correlation, r.stereoSpread, r.cvConnected, r.delayTimeMs);
}
