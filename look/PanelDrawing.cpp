/*
 * Paints a panel face in two layers: a backdrop that never changes, and live parts that follow
 * readings from outside. liveLookOf first turns the readings and the two scope rings into a
 * LiveLook holding finished colours, pixel widths, texts and trace copies. livePartDiffers and
 * livePartChange then compare two such looks to find what must be repainted, and drawPanelLive
 * paints a look part by part, each clipped to its entry in livePartBoxes. Many live colours are
 * translucent and no live part clears what lies under it, so the backdrop has to be painted first
 * wherever a live part is drawn again.
 */
#include "look/PanelDrawing.h"

#include "engine/ScopeRing.h"
#include "look/ArmLnF.h"

#include <algorithm>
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
        // The finite test has to come first, because a NaN fails both comparisons inside jlimit
        // and would come out unchanged. Infinity also becomes 0 here, not 1.
        return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
    }

    Colour withUnitAlpha (Colour c, float alpha) noexcept
    {
        return c.withAlpha (unitRange (alpha));
    }

    juce::Font plainFont (float height) { return juce::Font (height, juce::Font::plain); }
    juce::Font boldFont (float height)  { return juce::Font (height, juce::Font::bold); }

    // Shared by the tube's glass and the lamp sockets, both of which have live light painted over
    // them.
    const Colour socketBlack (0xFF10110F);
    const Colour scopeBlack (0xFF171713);

    constexpr float envelopeWidth = 1.05f;   // of each entry's stroke from its minimum to its maximum

    // The tube's glow fades out at this distance from its centre: beyond it, the ellipse it fills
    // is left as it was.
    constexpr juce::Point<float> glowCentre { 438.0f, 283.0f };
    // tubeChange uses the same radius to work out the area to repaint, so the gradient and that
    // area stay in step.
    constexpr float glowRadius = 57.0f;

    /** A scope entry's maximum and minimum as rows of its strip, 15 pixels either side of the
        zero line for full scale. */
    struct EntryRows
    {
        float top, bottom;   // of the maximum and the minimum

        // The upper 16 bits hold the maximum and the lower 16 the minimum, both signed. The cast
        // to int16_t brings the sign back; without it a negative sample would read as a large
        // positive one. For 0x7FFF8001 the halves are 32767 and -32767, giving top = 26 - 15 = 11
        // and bottom = 26 + 15 = 41.
        explicit EntryRows (std::uint32_t entry) noexcept
            : top (26.0f - 15.0f * (float) (std::int16_t) (entry >> 16) / 32767.0f),
              bottom (26.0f - 15.0f * (float) (std::int16_t) (entry & 0xffffu) / 32767.0f) {}
    };

    /** The lines of text of the patcher and the readouts: left-aligned in boxes of these lefts
        and widths. */
    juce::Font textLineFont() { return boldFont (13.0f); }

    // The row is not part of it, since two lines share each left edge and width: callers pass the
    // top separately.
    struct TextLine
    {
        int x, width, height;
    };

    // The matching entries of livePartBoxes are these boxes grown by one pixel on each side, so a
    // change here needs the same change there.
    constexpr TextLine pathLine { 650, 600, 22 };
    constexpr TextLine readoutLine { 905, 360, 20 };

    // textChange measures with this same font and left edge to find where a changed letter starts.
    // Drawing with another font or justification would make it repaint the wrong stretch.
    void drawTextLine (juce::Graphics& g, const juce::String& text, TextLine line, int top)
    {
        g.setColour (Colour (Palette::paleAmber));
        g.setFont (textLineFont());
        g.drawText (text, line.x, top, line.width, line.height, Justification::centredLeft);
    }
}

//==============================================================================
void drawBackground (juce::Graphics& g, const juce::String& title, const juce::String& tagline)
{
    g.fillAll (Colour (Palette::ink));

    // A rail on each side: the right one starts at 1281 and is 9 wide, so it ends exactly at the
    // design width of 1290.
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

// Everything scales from the given area: the letters take 0.79 of its height, about 30.8 for a
// plate 39 high. The text is inset by 14 at each end because the screws sit 8 from the ends with a
// radius of 4, and so reach 12 inwards.
void drawNamePlate (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    drawPlate (g, area, Colour (0xFFCCA96D), 4.0f);

    auto font = boldFont (0.79f * h);
    font.setHorizontalScale (0.84f);
    g.setColour (Colour (0xFF28251E));
    g.setFont (font);

    // On a plate narrower than 28 the insets would give a negative width, so it is held at zero.
    const juce::Rectangle<float> textArea (x + 14.0f, y + 1.0f, juce::jmax (w - 28.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    g.drawFittedText (text, textArea.toNearestInt(), Justification::centred, 1);

    drawScrew (g, x + 8.0f, y + h / 2.0f, -0.6f);
    drawScrew (g, x + w - 8.0f, y + h / 2.0f, 0.7f);
}

// Painted from the bottom up: a shadow one pixel lower, the shaded head, then the slot. The angle
// is in radians, and the slot reaches 3 either way from the centre, which keeps it inside the
// head's radius of 4.
void drawScrew (juce::Graphics& g, float x, float y, float angle)
{
    g.setColour (Colour (0x90000000));
    g.fillEllipse (x - 4.0f, y - 3.0f, 8.0f, 8.0f);

    g.setGradientFill (juce::ColourGradient (Colour (0xFFFCE7B4), x - 2.0f, y - 3.0f,
                                             Colour (0xFF55412B), x + 2.0f, y + 3.0f, false));
    g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);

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

    // The subtitle shares the title's strip, so a section without a title shows no subtitle
    // either.
    if (title.isEmpty())
        return;

    // The strip is 16 high at most and shrinks with a low section: a height of 20 leaves min(16,
    // 20 - 16) = 4, and 16 or less leaves nothing.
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
    // The glass and the housings are opaque in places where light falls, so each must be down
    // before its light. paintPanelFace keeps the same order by drawing both in the backdrop.
    drawTubeGlass (g);
    drawTubeGlow (g, tubeGlowColour (glow), filamentColour (glow));
    drawModulationLight (g, modulationLightColour (modulation), cvConnected);
    drawLampHousings (g);

    for (int i = 0; i < 4; ++i)
        drawLampLight (g, i, lampColour (i, levels[(size_t) i]));
}

// The alpha runs from 0.15 to 0.92, so a glow of 0.5 gives 0.535. A value that is not finite
// counts as a cold tube.
juce::Colour tubeGlowColour (float glow)
{
    // Even a cold tube keeps a faint glow, so the panel never looks switched off.
    return Colour (Palette::amber).withAlpha (0.15f + 0.77f * unitRange (glow));
}

// Heat changes both the tint, from amber towards a pale yellow, and the alpha, from 0.52 to 1.
// withAlpha comes last because it replaces whatever alpha the blend produced.
juce::Colour filamentColour (float glow)
{
    const auto a = unitRange (glow);
    return Colour (Palette::amber).interpolatedWith (Colour (0xFFFFDF93), a).withAlpha (0.52f + 0.48f * a);
}

juce::Colour modulationLightColour (float modulation)
{
    // Maps a swing of -1 ... 1 onto 0 ... 1, so the alpha is 0.35 at -1, 0.675 at 0 and 1 at +1. A
    // NaN survives the arithmetic and is caught by unitRange, which gives the dimmest light, not
    // the middle one.
    const auto v = unitRange (modulation * 0.5f + 0.5f);
    return Colour (Palette::paleAmber).withAlpha (0.35f + 0.65f * v);
}

juce::Colour lampColour (int lamp, float level)
{
    // An idle lamp still shows a trace of light; anything from about -7 dBFS lights it fully.
    const auto light = Colour (lamp == 1 ? Palette::paleAmber : Palette::amber);
    // Replaced before the sum so that a broken level looks like an idle lamp with alpha 0.08. Left
    // to the later clamp, NaN would turn the lamp fully off and positive infinity would light it
    // fully.
    const auto finiteLevel = std::isfinite (level) ? level : 0.0f;
    // A level of 0.46 reaches full light: 2 * 0.46 + 0.08 = 1. A level below -0.04 makes the sum
    // negative, and withUnitAlpha raises it to 0.
    return withUnitAlpha (light, juce::jmin (2.0f * finiteLevel + 0.08f, 1.0f));
}

void drawTubeGlass (juce::Graphics& g)
{
    g.setColour (Colour (Palette::bronze));

    // Three nested outlines, each 3 pixels further out on every side than the one before; the
    // outermost starts at (384, 164) and is 108 x 227.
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

    // The spacers come after the rods so that they cross over them.
    for (const int yy : { 216, 233, 324, 341 })
    {
        g.setColour (Colour (Palette::panelDark));
        g.fillRoundedRectangle (409.0f, (float) yy, 58.0f, 8.0f, 2.0f);
        g.setColour (Colour (Palette::brass));
        g.fillRect (410, yy, 56, 1);
    }
}

// The gradient is radial and reaches zero alpha at glowRadius. The ellipse has the same centre and
// is 57 wide to each side but 63 high, so its top and bottom 6 pixels stay as they were. The grid,
// filament and reflections have to follow, since they lie over the glow and are translucent or can
// be.
void drawTubeGlow (juce::Graphics& g, Colour glow, Colour filament)
{
    g.setGradientFill (juce::ColourGradient (glow, glowCentre.x, glowCentre.y,
                                             Colour (Palette::amber).withAlpha (0.0f), glowCentre.x + glowRadius, glowCentre.y, true));
    g.fillEllipse (381.0f, 220.0f, 114.0f, 126.0f);

    // The rows run from y = 245 to 315.2, and each filament stroke drops 3 pixels more. All of it
    // stays inside the glow's circle, which tubeChange relies on.
    for (int k = 0; k < 14; ++k)
    {
        const auto y = 245.0f + 5.4f * (float) k;
        g.setColour (Colour (0xCC10110F));
        g.fillRect (juce::Rectangle<float> (413.0f, y - 1.0f, 50.0f, 2.0f));   // a level line of thickness 2
        g.setColour (filament);
        g.drawLine (428.0f, y, 448.0f, y + 3.0f, 1.8f);
    }

    // These colours do not depend on the glow, but they are translucent and lie partly over it, so
    // they must be drawn again with it and cannot move to the backdrop.
    g.setColour (Colour (0x33F8EED2));
    g.fillRoundedRectangle (408.0f, 206.0f, 5.0f, 121.0f, 2.0f);
    g.setColour (Colour (0x7AF8EED2));
    g.fillRoundedRectangle (421.0f, 191.0f, 34.0f, 4.0f, 2.0f);
}

// The text keeps the light's colour, alpha included, so it brightens and dims together with the
// dot.
void drawModulationLight (juce::Graphics& g, Colour light, bool cvConnected)
{
    g.setColour (light);
    g.fillEllipse (408.0f, 87.0f, 9.0f, 9.0f);
    g.setFont (boldFont (10.0f));
    g.drawText (modulationLightText (cvConnected), 422, 84, 38, 15, Justification::centredLeft);
}

namespace
{
    // Left edge of a lamp's housing: 294, 381, 468 and 555. The lamp entries of livePartBoxes
    // start 5 to the right of these, one pixel before the light itself, so the two must move
    // together.
    int lampX (int lamp) noexcept { return 294 + 87 * lamp; }
}

void drawLampHousings (juce::Graphics& g)
{
    static const char* const lampLabels[] = { "INPUT", "CV IN", "L OUT", "R OUT" };

    g.setFont (boldFont (10.0f));

    for (int i = 0; i < 4; ++i)
    {
        const auto x = lampX (i);
        const auto fx = (float) x;

        g.setColour (Colour (Palette::parchment));
        // The caption's box is 80 wide and starts 27 to the left, which centres it at x + 13, the
        // middle of the 26 pixel housing.
        g.drawText (lampLabels[i], x - 27, 518, 80, 14, Justification::centred);

        g.setColour (Colour (Palette::brass));
        g.fillEllipse (fx, 536.0f, 26.0f, 26.0f);
        g.setColour (socketBlack);
        g.fillEllipse (fx + 3.0f, 539.0f, 20.0f, 20.0f);
    }
}

void drawLampLight (juce::Graphics& g, int lamp, Colour light)
{
    g.setColour (light);
    // Offset 6 and size 14 centre the light in its socket and leave a dark rim 3 pixels wide.
    g.fillEllipse ((float) lampX (lamp) + 6.0f, 542.0f, 14.0f, 14.0f);
}

void drawScopeStrip (juce::Graphics& g, const ScopeRing& ring, const juce::String& label,
                     Colour colour, int top)
{
    drawScopeBox (g, top);
    drawScopeLabel (g, label, colour, top);
    drawScopeTrace (g, ScopeTrace::of (ring), colour, top);
}

ScopeTrace ScopeTrace::of (const ScopeRing& ring) noexcept
{
    // One read of the counter: entries written while we read may be newer than it, which at
    // worst shows as a small seam, but the order of the trace stays oldest first.
    const auto count = (std::uint32_t) ring.writeCount.load (std::memory_order_relaxed);

    ScopeTrace trace;
    // The counter, masked, points at the oldest entry. With 256 entries and a count of 300,
    // reading starts at 300 & 255 = 44 and ends at 43. The mask works only for a power-of-two
    // size, which also keeps the order right when the unsigned sum wraps past 32 bits.
    for (std::uint32_t i = 0; i < (std::uint32_t) ScopeRing::size; ++i)
        trace.entries[i] = ring.entries[(count + i) & (ScopeRing::size - 1)].load (std::memory_order_relaxed);

    return trace;
}

namespace
{
    /** Draws in a strip's own coordinates, where its box is (898, 6, 375, 40). */
    struct InStrip
    {
        // The state is saved before the transform is added, so the destructor takes the shift away
        // again. For top = 620 the shift is 614, which brings the box's row 6 to 620. The object
        // needs a name in the caller: a temporary would undo the shift at once.
        InStrip (juce::Graphics& graphics, int top) : saved (graphics)
        {
            graphics.addTransform (juce::AffineTransform::translation (0.0f, (float) (top - 6)));
        }

        juce::Graphics::ScopedSaveState saved;
    };
}

void drawScopeBox (juce::Graphics& g, int top)
{
    const InStrip strip (g, top);

    drawPlate (g, { 898.0f, 6.0f, 375.0f, 40.0f }, scopeBlack, 3.0f);
    g.setColour (Colour (Palette::bronze));
    // The half-pixel inset puts the one-pixel outline on whole pixels instead of spreading it over
    // two.
    g.drawRoundedRectangle (898.5f, 6.5f, 374.0f, 39.0f, 3.0f, 1.0f);

    // Row 26 is the zero line that EntryRows measures from, and the columns below span rows 11 to
    // 41, its full scale either way.
    g.setColour (Colour (0xA6716952));
    g.fillRect (989, 26, 274, 1);

    // Nine columns over the trace's width: 8 * 34.25 = 274 puts the last at 1263, where the last
    // entry is drawn. The cast drops fractions, so the second column is at 1023, not 1023.25.
    for (int i = 0; i <= 8; ++i)
        g.fillRect ((int) (989.0f + 34.25f * (float) i), 11, 1, 30);
}

void drawScopeLabel (juce::Graphics& g, const juce::String& label, Colour colour, int top)
{
    const InStrip strip (g, top);

    g.setColour (colour);
    g.setFont (boldFont (11.0f));
    g.drawText (label, 908, 7, 78, 38, Justification::centredLeft);
}

// Draws each entry as an upright bar from its minimum to its maximum, then joins the midpoints
// with an opaque line on top. Nothing is cleared first, so an older trace must already have been
// painted over with the scope box.
void drawScopeTrace (juce::Graphics& g, const ScopeTrace& trace, Colour colour, int top)
{
    const InStrip strip (g, top);

    // The envelope's segments are upright, so each one's butt-ended stroke is a rectangle of the
    // stroke's width: filled as one list, they cover the pixels they share as one stroke would,
    // without a stroke's outline to work out.
    juce::RectangleList<float> envelope;
    envelope.ensureStorageAllocated (ScopeRing::size);
    juce::Path centre;
    // A path stores three floats for each point here: a marker, x and y.
    centre.preallocateSpace (ScopeRing::size * 3);

    for (int i = 0; i < ScopeRing::size; ++i)
    {
        const EntryRows rows (trace.entries[(size_t) i]);
        // Spreads the 256 entries over 989 ... 1263, about 1.07 pixels apart. That is just more
        // than envelopeWidth, so neighbouring bars do not overlap.
        const auto x = 989.0f + (float) i * 274.0f / 255.0f;

        // Taking the smaller row and the absolute height keeps the rectangle valid even if an
        // entry's minimum lies above its maximum. Where both are equal the bar has no height, and
        // only the centre line shows the entry.
        envelope.addWithoutMerging ({ x - envelopeWidth * 0.5f, std::min (rows.top, rows.bottom), envelopeWidth,
                                      std::abs (rows.bottom - rows.top) });

        const auto mid = (rows.bottom + rows.top) / 2.0f;

        if (i == 0)
            centre.startNewSubPath (x, mid);
        else
            centre.lineTo (x, mid);
    }

    g.setColour (colour.withAlpha (0.8f));
    g.fillRectList (envelope);
    g.setColour (colour);
    g.strokePath (centre, juce::PathStrokeType (1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

//==============================================================================
juce::String correlationReadout (float correlation, float stereoSpread)
{
    // Rounding to fixed decimals also decides when the line counts as changed: 0.501 and 0.502
    // both read 0.50 and cause no repaint. A correlation of 0.5 with a spread of 0.123 gives "CORR
    // 0.50     SIDE  12.3 %".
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
    // Exact comparison works because small whole numbers are exact in a float; a value between two
    // choices matches neither and shows the stage's name. With tubePath 2 and filterPath 0, the
    // output side (2) reads "DIRECT    >    COLOUR" and the return side (1) "TUBE    >    COLOUR".
    return juce::String (tubePath == k ? "DIRECT" : "TUBE") + "    >    " + (filterPath == k ? "DIRECT" : "COLOUR");
}

juce::String stagesCaption (bool longLine)         { return longLine ? "4096 STAGES" : "1024 STAGES"; }
juce::String modulationLightText (bool cvConnected)  { return cvConnected ? "CV" : "LFO"; }
juce::String modulationScopeLabel (bool cvConnected) { return cvConnected ? "CV IN" : "MOD L"; }

int levelBarWidth (float outputPeak)
{
    // The cast rounds down: a peak of 0.5 gives 105, and one below 1/210 gives 0, so no bar is
    // drawn. The limit of 210 keeps the bar inside its live box.
    return (int) (210.0f * unitRange (outputPeak));
}

//==============================================================================
void drawProgramFrame (juce::Graphics& g)
{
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

void drawLevelBarOfWidth (juce::Graphics& g, int width)
{
    // Under a scale that is not whole, the framework fills an empty integer rectangle as a
    // one-pixel sliver; a silent output must leave the plate bare.
    if (width <= 0)
        return;

    g.setColour (Colour (Palette::paleAmber));
    g.fillRect (24, 538, width, 4);
}

void drawPathLine (juce::Graphics& g, const juce::String& text, int top)
{
    drawTextLine (g, text, pathLine, top);
}

void drawReadoutLine (juce::Graphics& g, const juce::String& text, int top)
{
    drawTextLine (g, text, readoutLine, top);
}

//==============================================================================
LiveLook liveLookOf (const PanelReadings& r, const ScopeRing& outputScope, const ScopeRing& modScope)
{
    // Readings are reduced to what is finally seen, so two looks differ only when a colour, pixel
    // length, text or trace entry does. A reading that moves by less than that triggers no
    // repaint.
    LiveLook look;
    look.glow = tubeGlowColour (r.tubeGlow);
    look.filament = filamentColour (r.tubeGlow);
    look.modulationLight = modulationLightColour (r.modValue);
    look.cvConnected = r.cvConnected;

    for (int i = 0; i < 4; ++i)
        look.lamps[(size_t) i] = lampColour (i, r.meterLevels[(size_t) i]);

    look.longLine = r.longLine;
    look.levelBar = levelBarWidth (r.outputPeak);
    look.outputPath = outputPathLine (pathLabelFor (r.tubePath, r.filterPath, 2));
    look.returnPath = returnPathLine (pathLabelFor (r.tubePath, r.filterPath, 1));
    look.correlationLine = correlationReadout (r.correlation, r.stereoSpread);
    look.modulationLine = modulationReadout (r.cvConnected, r.delayTimeMs);
    // Each ring is copied once, here. Comparing and painting then work on the same entries even
    // while the ring is being written.
    look.outputTrace = ScopeTrace::of (outputScope);
    look.modTrace = ScopeTrace::of (modScope);
    return look;
}

bool livePartDiffers (LivePart part, const LiveLook& a, const LiveLook& b)
{
    // Each case must compare every field that drawLivePart passes on for that part; one left out
    // would stay stale on screen. cvConnected appears twice because it drives both the modulation
    // light's text and the scope label.
    switch (part)
    {
        case LivePart::tube:            return a.glow != b.glow || a.filament != b.filament;
        case LivePart::modulationLight: return a.modulationLight != b.modulationLight || a.cvConnected != b.cvConnected;
        case LivePart::lamp1:           return a.lamps[0] != b.lamps[0];
        case LivePart::lamp2:           return a.lamps[1] != b.lamps[1];
        case LivePart::lamp3:           return a.lamps[2] != b.lamps[2];
        case LivePart::lamp4:           return a.lamps[3] != b.lamps[3];
        case LivePart::stagesCaption:   return a.longLine != b.longLine;
        case LivePart::outputTrace:     return a.outputTrace != b.outputTrace;
        case LivePart::modScopeLabel:   return a.cvConnected != b.cvConnected;
        case LivePart::modTrace:        return a.modTrace != b.modTrace;
        case LivePart::levelBar:        return a.levelBar != b.levelBar;
        case LivePart::outputPath:      return a.outputPath != b.outputPath;
        case LivePart::returnPath:      return a.returnPath != b.returnPath;
        case LivePart::correlationLine: return a.correlationLine != b.correlationLine;
        case LivePart::modulationLine:  return a.modulationLine != b.modulationLine;
    }

    // A value outside the enumeration counts as changed, which costs a repaint but leaves nothing
    // stale.
    return true;
}

namespace
{
    // Where a stroke can reach beyond the rows or columns of what it draws: the centre line's
    // half width, and anti-aliasing.
    constexpr int strokeMargin = 2;
    // Where a glyph can reach left of its place in the line, its kerning with the letter before
    // included.
    constexpr float glyphMargin = 3.0f;

    juce::Range<float> traceRows (const ScopeTrace& trace) noexcept
    {
        // Starts at a row of the trace itself. A default range sits at 0, and the union would
        // stretch every result up to row 0.
        auto rows = juce::Range<float>::emptyRange (EntryRows (trace.entries[0]).top);

        // The centre line runs between each entry's two rows.
        for (const auto e : trace.entries)
        {
            const EntryRows r (e);
            rows = rows.getUnionWith (juce::Range<float>::between (r.top, r.bottom));
        }

        return rows;
    }

    juce::Rectangle<int> traceChange (const ScopeTrace& a, const ScopeTrace& b, int top, juce::Rectangle<int> box)
    {
        // Both looks count: the old trace's rows must be painted over and the new one's drawn. The
        // rows are in strip coordinates, so they are shifted as InStrip does. With a flat trace
        // against a full-scale one and top 620, rows 11 ... 41 become 625 ... 655, then 623 ...
        // 657 with the margin, and the box cuts that to 624 ... 657.
        const auto rows = traceRows (a).getUnionWith (traceRows (b)) + (float) (top - 6);
        const auto first = (int) std::floor (rows.getStart()) - strokeMargin;
        const auto last = (int) std::ceil (rows.getEnd()) + strokeMargin;
        // The full width is kept, since only the rows are narrowed and any column may hold a
        // changed entry.
        return box.getIntersection ({ box.getX(), first, box.getWidth(), last - first });
    }

    /** What of the tube changes with its glow: the glow's circle, over which the grid, the
        filament and the reflections are drawn, and nothing of them outside it but the reflections,
        which never change. */
    juce::Rectangle<int> tubeChange (juce::Rectangle<int> box)
    {
        const auto circle = juce::Rectangle<float> (glowRadius * 2.0f, glowRadius * 2.0f).withCentre (glowCentre);
        // The circle covers rows 226 to 340, so with the margin 224 to 342 are repainted instead
        // of the box's 190 to 347.
        return box.getIntersection (circle.getSmallestIntegerContainer().expanded (strokeMargin));
    }

    juce::Rectangle<int> levelBarChange (int a, int b, juce::Rectangle<int> box)
    {
        // The bar starts at 24, so only the stretch between the two ends changes, plus a pixel on
        // each side for soft edges. Going from 100 to 120 gives left = 123 and a width of 22.
        const auto left = 24 + juce::jmin (a, b) - 1;
        return box.getIntersection ({ left, box.getY(), 24 + juce::jmax (a, b) + 1 - left, box.getHeight() });
    }

    juce::Rectangle<int> textChange (const juce::String& a, const juce::String& b, TextLine line, juce::Rectangle<int> box)
    {
        const auto font = textLineFont();

        // A text too long for its line ends in an ellipsis, which may take letters before the change.
        if (font.getStringWidthFloat (a) > (float) line.width || font.getStringWidthFloat (b) > (float) line.width)
            return box;

        auto p = a.getCharPointer(), q = b.getCharPointer();
        int same = 0;

        // Counts the leading characters both texts share. If b ends first, its terminator differs
        // from a's next character and stops the loop, so neither pointer runs past its end.
        for (; ! p.isEmpty() && *p == *q; ++p, ++q)
            ++same;

        // The lines are left-aligned, so the shared start lies at the same place in both and b's
        // measure serves for either. Everything to the right is repainted, because one letter of
        // another width moves all that follow. From "CORR  0.50" to "CORR  0.57" nine characters
        // are shared, and the area starts just before the tenth.
        const auto left = (float) line.x + font.getStringWidthFloat (b.substring (0, same)) - glyphMargin;
        return box.withLeft (juce::jlimit (box.getX(), box.getRight(), (int) std::floor (left)));
    }
}

juce::Rectangle<int> livePartChange (LivePart part, const LiveLook& a, const LiveLook& b)
{
    // This test must come first: the helpers below assume a change, and tubeChange, for one, would
    // return its area for equal looks too.
    if (! livePartDiffers (part, a, b))
        return {};

    // The part's enumerator value is the index, so livePartBoxes must list its boxes in the
    // enumeration's order.
    const auto box = livePartBoxes[(int) part].toRectangle();

    switch (part)
    {
        // The tops 620 and 664 must match those in drawLivePart, or the repainted rows would miss
        // the trace.
        case LivePart::outputTrace:     return traceChange (a.outputTrace, b.outputTrace, 620, box);
        case LivePart::modTrace:        return traceChange (a.modTrace, b.modTrace, 664, box);
        case LivePart::tube:            return tubeChange (box);
        case LivePart::levelBar:        return levelBarChange (a.levelBar, b.levelBar, box);
        case LivePart::outputPath:      return textChange (a.outputPath, b.outputPath, pathLine, box);
        case LivePart::returnPath:      return textChange (a.returnPath, b.returnPath, pathLine, box);
        case LivePart::correlationLine: return textChange (a.correlationLine, b.correlationLine, readoutLine, box);
        case LivePart::modulationLine:  return textChange (a.modulationLine, b.modulationLine, readoutLine, box);
        case LivePart::modulationLight:
        case LivePart::lamp1:
        case LivePart::lamp2:
        case LivePart::lamp3:
        case LivePart::lamp4:
        case LivePart::stagesCaption:
        case LivePart::modScopeLabel:   break;
    }

    return box;
}

// Paints over whatever is there and clears nothing. Drawing a translucent part twice without the
// backdrop in between would build up its colour.
void drawLivePart (juce::Graphics& g, LivePart part, const LiveLook& look)
{
    switch (part)
    {
        case LivePart::tube:            drawTubeGlow (g, look.glow, look.filament); break;
        case LivePart::modulationLight: drawModulationLight (g, look.modulationLight, look.cvConnected); break;
        case LivePart::lamp1:           drawLampLight (g, 0, look.lamps[0]); break;
        case LivePart::lamp2:           drawLampLight (g, 1, look.lamps[1]); break;
        case LivePart::lamp3:           drawLampLight (g, 2, look.lamps[2]); break;
        case LivePart::lamp4:           drawLampLight (g, 3, look.lamps[3]); break;
        case LivePart::stagesCaption:   drawStagesCaption (g, look.longLine); break;
        case LivePart::outputTrace:     drawScopeTrace (g, look.outputTrace, Colour (Palette::amber), 620); break;
        case LivePart::modScopeLabel:   drawScopeLabel (g, modulationScopeLabel (look.cvConnected), Colour (Palette::paleAmber), 664); break;
        case LivePart::modTrace:        drawScopeTrace (g, look.modTrace, Colour (Palette::paleAmber), 664); break;
        case LivePart::levelBar:        drawLevelBarOfWidth (g, look.levelBar); break;
        case LivePart::outputPath:      drawPathLine (g, look.outputPath, 492); break;
        case LivePart::returnPath:      drawPathLine (g, look.returnPath, 525); break;
        case LivePart::correlationLine: drawReadoutLine (g, look.correlationLine, 719); break;
        case LivePart::modulationLine:  drawReadoutLine (g, look.modulationLine, 743); break;
    }
}

void drawPanelBackdrop (juce::Graphics& g)
{
    // The title's escaped bytes form one UTF-8 character, so the literal needs CharPointer_UTF8 to
    // be decoded as such.
    drawBackground (g, "VESK DEMO",
                    juce::String (juce::CharPointer_UTF8 ("ANALOG FUSION  \xc2\xb7  ORBELIN  /  QUORVEX AUDIO")));
    drawProgramFrame (g);

    drawSection (g, { 12, 56, 238, 522 }, "MASTER", {});
    drawSection (g, { 260, 56, 356, 522 }, "FUSION", "BBD");

    // The glass and housings lie on the FUSION plate, which would cover them if it were drawn
    // later.
    drawTubeGlass (g);
    drawLampHousings (g);

    drawSection (g, { 626, 56, 652, 259 }, "VINTAGE ENSEMBLE", "STEREO");
    drawSection (g, { 626, 325, 652, 253 }, "PATCHER", "SIGNAL PATH");
    drawSection (g, { 12, 588, 320, 186 }, "TUBE", {});
    drawSection (g, { 342, 588, 541, 186 }, "MODULATION", {});
    drawSection (g, { 893, 588, 385, 186 }, "SCOPE", "METERS");

    // The scope boxes likewise have to follow the SCOPE plate they lie on.
    drawScopeBox (g, 620);
    drawScopeLabel (g, "OUT L", Colour (Palette::amber), 620);
    // This box gets no label here, because its text depends on the CV input and belongs to the
    // live part modScopeLabel.
    drawScopeBox (g, 664);

    drawCaptions (g);
}

void drawPanelLive (juce::Graphics& g, const LiveLook& look)
{
    // The index serves both as enumerator and as position in livePartBoxes, so parts are painted
    // in the enumeration's order.
    for (int i = 0; i < numLiveParts; ++i)
    {
        const auto box = livePartBoxes[i].toRectangle();

        if (! g.clipRegionIntersects (box))
            continue;

        // Each shape's coverage is worked out over the whole clip's bounds, and then cut by
        // every rectangle of the clip: held to the part's own box, a refresh of many small
        // parts stays as cheap as each part alone. Nothing of the part lies outside its box.
        const juce::Graphics::ScopedSaveState saved (g);
        // Undone at the end of each pass by the saved state. Otherwise the clip would keep
        // shrinking, and the next part, whose box lies elsewhere, would have nothing left to paint
        // in.
        g.reduceClipRegion (box);
        drawLivePart (g, (LivePart) i, look);
    }
}

void paintPanelFace (juce::Graphics& g, const PanelReadings& r, const ScopeRing& outputScope, const ScopeRing& modScope)
{
    // The backdrop is painted in full first, and the look is then built once from the readings, so
    // all live parts show the same moment's values.
    drawPanelBackdrop (g);
    drawPanelLive (g, liveLookOf (r, outputScope, modScope));
}
