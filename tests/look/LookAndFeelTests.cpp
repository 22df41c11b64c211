/*
 * Checks the colours, fonts, layouts and painting of a JUCE look by calling its methods directly,
 * without opening a window. The paint tests draw into an off-screen image and compare chosen
 * pixels with colours worked out from the expected geometry, with a small tolerance for
 * anti-aliasing and rounding. Radii, margins and gradient ends are written out here by hand, so a
 * deliberate change to the drawing needs the same change in these numbers. The helpers at the top
 * turn an angle and a distance into a pixel and find thin strokes near it.
 */
#include "look/ArmLnF.h"
#include "LookTestSupport.h"

#include <cmath>
#include <memory>

using juce::Colour;
using looktest::colourNear;

namespace
{
    struct ColourIdCase
    {
        int id;
        juce::uint32 expected;
    };

    const ColourIdCase colourIdCases[] = {
        { juce::ResizableWindow::backgroundColourId,      Palette::ink },
        { juce::TextEditor::backgroundColourId,           Palette::panelDark },
        { juce::TextEditor::textColourId,                 Palette::cream },
        { juce::TextEditor::outlineColourId,              Palette::brass },
        { juce::TextEditor::focusedOutlineColourId,       Palette::amber },
        { juce::TextEditor::highlightColourId,            Palette::selection },
        { juce::TextEditor::highlightedTextColourId,      Palette::ink },
        { juce::TextButton::buttonColourId,               Palette::panelDark },
        { juce::TextButton::buttonOnColourId,             Palette::amber },
        { juce::TextButton::textColourOffId,              Palette::cream },
        { juce::TextButton::textColourOnId,               Palette::ink },
        { juce::ComboBox::backgroundColourId,             Palette::panelDark },
        { juce::ComboBox::textColourId,                   Palette::cream },
        { juce::ComboBox::outlineColourId,                Palette::brass },
        { juce::ComboBox::arrowColourId,                  Palette::amber },
        { juce::PopupMenu::backgroundColourId,            Palette::olive },
        { juce::PopupMenu::textColourId,                  Palette::cream },
        { juce::PopupMenu::highlightedBackgroundColourId, Palette::amber },
        { juce::PopupMenu::highlightedTextColourId,       Palette::ink },
        { juce::PopupMenu::headerTextColourId,            Palette::parchment },
        { juce::Slider::rotarySliderFillColourId,         Palette::amber },
        { juce::Slider::textBoxTextColourId,              Palette::cream },
        { juce::Slider::textBoxBackgroundColourId,        Palette::panelDark },
        { juce::Slider::textBoxOutlineColourId,           Palette::brass },
        { juce::Label::textColourId,                      Palette::cream },
        { juce::ListBox::backgroundColourId,              Palette::olive },
        { juce::ScrollBar::thumbColourId,                 Palette::brass },
        { juce::ToggleButton::textColourId,               Palette::cream },
        { juce::ToggleButton::tickColourId,               Palette::amber },
    };

    /** The most opaque pixel around p: thin anti-aliased strokes rarely cover one pixel fully. */
    Colour strongestAround (const juce::Image& image, juce::Point<int> p)
    {
        // A default Colour is fully transparent, so an empty neighbourhood returns alpha 0, which
        // the minor tick check relies on. Pixels outside the image read as transparent too, so
        // points at the border need no special case.
        Colour best;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.getPixelAt (p.x + dx, p.y + dy).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (p.x + dx, p.y + dy);
        return best;
    }

    ::testing::AssertionResult isScale (Colour c, Colour scale)
    {
        // On a transparent canvas a partly covered pixel keeps the stroke's colour and carries the
        // coverage in its alpha. The alpha is therefore set to 255 before the colours are
        // compared, and pixels at 100 or below are refused as too faint to judge.
        if (c.getAlpha() > 100 && looktest::channelDistance (c.withAlpha ((juce::uint8) 255), scale) <= 4)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "0x" << c.toDisplayString (true) << " is not the scale colour";
    }

    /** Point at angle theta (0 up, clockwise) and distance rho from (cx, cy), as a pixel. */
    juce::Point<int> pixelAt (float cx, float cy, float rho, float theta)
    {
        // Image rows grow downwards, hence the minus before the cosine: from (110, 110), a
        // distance of 50 at angle 0 gives pixel (110, 60). Pixel n covers n up to n + 1, so floor
        // picks the pixel that holds the point.
        return { (int) std::floor (cx + rho * std::sin (theta)), (int) std::floor (cy - rho * std::cos (theta)) };
    }
}

TEST (ArmLnFColours, EveryRecolouredIdHoldsItsPaletteColour)
{
    ArmLnF lnf;

    for (const auto& c : colourIdCases)
    {
        // JUCE defines its colour IDs in hexadecimal, so a failure printed this way can be
        // searched for in its headers.
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.expected);
    }
}

TEST (ArmLnFFonts, SizesAndStyles)
{
    ArmLnF lnf;
    juce::TextButton button;
    juce::ComboBox box;

    struct Case { int buttonHeight; float expectedHeight; };
    // The font is half the button's height, capped at 13. The cases sit on both sides of the point
    // where the cap begins: 25 gives 12.5, 26 gives exactly 13, and 60 would give 30 without the
    // cap.
    for (const auto c : { Case { 10, 5.0f }, Case { 25, 12.5f }, Case { 26, 13.0f }, Case { 60, 13.0f } })
    {
        const auto f = lnf.getTextButtonFont (button, c.buttonHeight);
        EXPECT_FLOAT_EQ (f.getHeight(), c.expectedHeight) << "button height " << c.buttonHeight;
        EXPECT_TRUE (f.isBold());
    }

    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 13.0f);
    EXPECT_TRUE (lnf.getComboBoxFont (box).isBold());
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_FALSE (lnf.getPopupMenuFont().isBold());
    EXPECT_EQ (lnf.getPopupMenuFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (ArmLnFSlider, TextBoxIsTheBaseLabelWithAnElevenPixelBoldFont)
{
    ArmLnF lnf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // The colours expected below are the ones colourIdCases lists for the slider's text box. The
    // slider finds them through its look, so lnf must be set before the box is created.
    slider.setLookAndFeel (&lnf);

    // createSliderTextBox hands over a raw pointer that the caller must delete.
    std::unique_ptr<juce::Label> label (lnf.createSliderTextBox (slider));
    ASSERT_NE (label, nullptr);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 11.0f);
    EXPECT_TRUE (label->getFont().isBold());
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), Palette::cream);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId).getARGB(), Palette::panelDark);
    EXPECT_EQ (label->findColour (juce::Label::outlineColourId).getARGB(), Palette::brass);

    slider.setLookAndFeel (nullptr);
}

TEST (ArmLnFSlider, LayoutTakesTwelvePixelsFromRotaryKnobsOnlyAndNeverGoesNegative)
{
    struct Case { juce::Slider::SliderStyle style; int w, h; bool rotary; };
    // The last column says by hand whether the 12 pixels come off. The knobs of 20 pixels and less
    // leave little or no height once the text box is taken out, which is where a plain subtraction
    // would go negative.
    const Case cases[] = {
        { juce::Slider::RotaryHorizontalVerticalDrag, 70, 90, true },
        { juce::Slider::Rotary,                       40, 30, true },
        { juce::Slider::RotaryHorizontalDrag,         20, 20, true },
        { juce::Slider::RotaryVerticalDrag,           12, 12, true },
        { juce::Slider::RotaryHorizontalVerticalDrag,  4,  4, true },
        { juce::Slider::RotaryHorizontalVerticalDrag,  0,  0, true },
        { juce::Slider::LinearHorizontal,            100, 40, false },
        { juce::Slider::LinearVertical,               30, 90, false },
    };

    ArmLnF lnf;
    juce::LookAndFeel_V4 base;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        juce::Slider slider (c.style, juce::Slider::TextBoxBelow);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 16);
        slider.setBounds (0, 0, c.w, c.h);

        // The stock JUCE layout of the same slider is the reference, so the test pins only the
        // difference and repeats none of JUCE's own layout arithmetic.
        const auto expected = base.getSliderLayout (slider);
        const auto layout = lnf.getSliderLayout (slider);

        EXPECT_EQ (layout.textBoxBounds, expected.textBoxBounds);
        EXPECT_EQ (layout.sliderBounds.getPosition(), expected.sliderBounds.getPosition());
        EXPECT_EQ (layout.sliderBounds.getWidth(), expected.sliderBounds.getWidth());
        EXPECT_GE (layout.sliderBounds.getHeight(), 0);
        // Only the height shrinks; the position and width checked above stay as in the base. A
        // base height of 74 becomes 62, and one of 4 becomes 0 rather than -8.
        EXPECT_EQ (layout.sliderBounds.getHeight(),
                   c.rotary ? std::max (0, expected.sliderBounds.getHeight() - 12) : expected.sliderBounds.getHeight());
    }
}

TEST (ArmLnFSlider, TinyKnobsCollapseOntoTheirCentre)
{
    ArmLnF lnf;
    juce::Slider slider;

    // Up to 4 pixels the knob has radius 0: whatever is drawn stays at the centre.
    for (const auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 4, 4 }, { 4, 60 }, { 60, 3 } })
    {
        SCOPED_TRACE (size.toString().toStdString());
        auto image = looktest::canvas (80, 80);
        {
            // The inner scope destroys the Graphics before any pixel is read, so that all drawing
            // has reached the image.
            juce::Graphics g (image);
            lnf.drawRotarySlider (g, 10, 10, size.x, size.y, 0.5f, -2.4f, 2.4f, slider);
        }

        // The knob keeps a margin of 2 pixels on each side, and its centre is the middle of what
        // remains, which is never below zero. A size of 60 by 3 gives x = 12 + 56 / 2 = 40 and y =
        // 12.
        const juce::Point<float> centre (10.0f + 2.0f + (float) std::max (size.x - 4, 0) / 2.0f,
                                         10.0f + 2.0f + (float) std::max (size.y - 4, 0) / 2.0f);

        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
            {
                // The distance is taken from the pixel's centre, hence the 0.5. Three pixels leave
                // room for stroke widths and anti-aliasing around a knob of radius 0.
                if (centre.getDistanceFrom ({ x + 0.5f, y + 0.5f }) > 3.0f)
                {
                    // ASSERT stops at the first stray pixel; EXPECT could report thousands of them
                    // for one bad drawing.
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "at " << x << ", " << y;
                }
            }
    }
}

TEST (ArmLnFSlider, ScaleAndPointerFollowTheAnglesClockwiseFromUp)
{
    struct Case { float start, end, pos; };
    // The first two share an arc that is symmetric about up, with the pointer at its middle and at
    // its start. The third is lopsided, so swapped or ignored angles show: its pointer stands at
    // 0.5 + 0.8 * 5 = 4.5 radians, to the left and slightly down.
    const Case cases[] = { { -2.4f, 2.4f, 0.5f }, { -2.4f, 2.4f, 0.0f }, { 0.5f, 5.5f, 0.8f } };

    ArmLnF lnf;
    juce::Slider slider;
    // The knob ignores per-slider colours: its scale stays in the palette.
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " .. " + juce::String (c.end));
        auto image = looktest::canvas (220, 220);
        {
            juce::Graphics g (image);
            lnf.drawRotarySlider (g, 0, 0, 220, 220, c.pos, c.start, c.end, slider);
        }

        // 216 is the 220 pixel side less the margin of 2 at each end. That makes R 105.84 and K
        // about 83.6; the ticks are measured in R, the pointer in K.
        const float cx = 110.0f, cy = 110.0f, R = 0.49f * 216.0f, K = 0.79f * R;
        const auto scaleColour = Colour (Palette::paleAmber);
        // 21 ticks enclose 20 equal gaps. For -2.4 to 2.4 a gap is 0.24, so tick 10 points
        // straight up.
        const auto tickAngle = [&] (int i) { return c.start + (float) i * (c.end - c.start) / 20.0f; };

        // Major ticks (every fifth, including both ends and the middle) reach the rim; minor ones stop at 0.91 R.
        for (int i = 0; i <= 20; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_TRUE (isScale (strongestAround (image, pixelAt (cx, cy, 0.875f * R, tickAngle (i))), scaleColour));

            // 0.96 R is about 5 pixels beyond 0.91 R, where the minor ticks end. The 3 by 3 search
            // in strongestAround therefore cannot touch a minor tick, and any alpha found here
            // belongs to a tick that is too long.
            const auto outer = strongestAround (image, pixelAt (cx, cy, 0.96f * R, tickAngle (i)));

            if (i % 5 == 0)
            {
                EXPECT_TRUE (isScale (outer, scaleColour));
            }
            else
            {
                EXPECT_EQ (outer.getAlpha(), 0);
            }
        }

        // Halfway between two ticks, just inside the rim, there is nothing.
        const auto gap = pixelAt (cx, cy, 0.95f * R, (tickAngle (2) + tickAngle (3)) / 2.0f);
        EXPECT_EQ (image.getPixelAt (gap.x, gap.y).getAlpha(), 0);

        // The pointer moves linearly with the position: 0 puts it on the first tick and 1 on the
        // last.
        const auto angle = c.start + c.pos * (c.end - c.start);
        for (const auto rho : { 0.4f, 0.6f, 0.85f })
        {
            const auto p = pixelAt (cx, cy, rho * K, angle);
            EXPECT_TRUE (colourNear (image.getPixelAt (p.x, p.y), Colour (0xFFF6E8C6), 6)) << "pointer at " << rho;

            // A big knob's pointer is 3.5 wide at most: 2.75 pixels off its axis there is only the cap.
            const juce::Point<float> axis (cx + rho * K * std::sin (angle), cy - rho * K * std::cos (angle));
            // Unit vector at right angles to the pointer; at angle 0 it is (1, 0), so the two
            // offsets lie to the left and right. Half of the greatest width is 1.75, and 2.75 adds
            // one pixel for the soft edge.
            const juce::Point<float> side (std::cos (angle), std::sin (angle));
            for (const auto offset : { -2.75f, 2.75f })
            {
                const auto q = axis + side * offset;
                EXPECT_GT (looktest::channelDistance (image.getPixelAt ((int) std::floor (q.x), (int) std::floor (q.y)), Colour (0xFFF6E8C6)), 60)
                    << "beside the pointer at " << rho;
            }
        }
    }
}

TEST (ArmLnFSlider, KnobBodyLayersFromShadowToCap)
{
    auto image = looktest::canvas (220, 220);
    {
        juce::Graphics g (image);
        drawKnob (g, 110.0f, 110.0f, 100.0f, 0.0f, -2.4f, 2.4f, Colour (Palette::paleAmber));
    }

    // The radius passed above is 100, and K is 0.79 of it, as in the slider test.
    const float K = 79.0f;
    // Along the lower-left diagonal, away from the pointer (straight up), each ring shows its own gradient.
    const auto at = [&] (float rho) { return pixelAt (110.0f, 110.0f, rho * K, 3.927f); };

    // The starting point is shifted 1 right and 3 down from the knob's centre, as the shadow is.
    // 113 + 78.6 lands on row 191, while a body of radius K around the centre ends at 110 + 79 =
    // 189.
    const auto shadowEdge = pixelAt (111.0f, 113.0f, 0.995f * K, 3.14159f); // only the shadow reaches this far down
    EXPECT_TRUE (colourNear (image.getPixelAt (shadowEdge.x, shadowEdge.y), Colour (0x80000000), 12));

    // 0.72 K is just outside the cap's 0.69 K, so this pixel belongs to the ring around the cap.
    const auto skirt = at (0.72f);
    EXPECT_TRUE (colourNear (image.getPixelAt (skirt.x, skirt.y), Colour (0xFF201D18), 4));

    const auto cap = at (0.3f);
    // The gradient's ends are set from the centre in units of 0.69 K = 54.51. It runs from about
    // (84.4, 70.8) at the upper left to (137.3, 149.3) at the lower right, so the expected colour
    // depends on where the sampled pixel lies along that line.
    const auto capExpected = looktest::linearGradientAt ({ 110.0f - 0.47f * 0.69f * K, 110.0f - 0.72f * 0.69f * K },
                                                         { 110.0f + 0.5f * 0.69f * K, 110.0f + 0.72f * 0.69f * K },
                                                         { { 0.0, Colour (0xFF554F46) }, { 1.0, Colour (0xFF161411) } },
                                                         cap.toFloat());
    EXPECT_TRUE (colourNear (image.getPixelAt (cap.x, cap.y), capExpected, 4));
}

TEST (ArmLnFButtons, FillAndOutlineFollowToggleHoverAndPress)
{
    struct Case { bool on, highlighted, down; };
    const Case cases[] = {
        { false, false, false }, { false, true, false }, { false, false, true }, { false, true, true },
        { true, false, false },  { true, true, false },  { true, false, true },
    };

    ArmLnF lnf;
    const auto offColour = Colour (Palette::panelDark);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.highlighted ? " hover" : "") + (c.down ? " down" : ""));
        juce::TextButton button ("X");
        button.setLookAndFeel (&lnf);
        button.setClickingTogglesState (true);
        // Hover and press reach the look as arguments, but the on state is read from the button,
        // so it has to be set there.
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setBounds (0, 0, 80, 30);

        auto base = c.on ? Colour (Palette::amber) : offColour;
        // Press wins over hover: the case with both flags set expects 0.15, not 0.06 and not the
        // sum.
        base = c.down ? base.brighter (0.15f) : c.highlighted ? base.brighter (0.06f) : base;

        auto image = looktest::canvas (80, 30, Colour (Palette::ink));
        // A juce::Image shares its pixels when assigned, so createCopy is needed to keep the
        // reference apart. It has to come before the drawing, while the image still holds only the
        // background.
        auto reference = image.createCopy();
        {
            juce::Graphics g (image);
            lnf.drawButtonBackground (g, button, offColour, c.highlighted, c.down);
            juce::Graphics r (reference);
            drawPlate (r, { 0.5f, 0.5f, 79.0f, 29.0f }, base, 3.0f);
        }

        // The 80 by 30 button, inset by half a pixel. A one-pixel line centred on x = 0.5 then
        // covers column 0 exactly, which is why the outline is read there.
        const juce::Rectangle<float> area (0.5f, 0.5f, 79.0f, 29.0f);
        EXPECT_TRUE (colourNear (image.getPixelAt (40, 15), looktest::plateFillAt (area, base, 40, 15), 3));

        // The outline is one pixel wide on the left edge; under it lies the plate.
        const auto outline = c.on ? base : c.highlighted ? Colour (0x99EFBA68) : Colour (Palette::brass);
        // The reference holds the plate without an outline, so its pixel is what the outline is
        // blended onto. Alpha matters only for hover: 0x99 is 153 of 255, so 60 percent outline
        // and 40 percent plate. A press without hover keeps the brass outline.
        EXPECT_TRUE (colourNear (image.getPixelAt (0, 15), reference.getPixelAt (0, 15).overlaidWith (outline), 3));
        button.setLookAndFeel (nullptr);
    }
}

TEST (ArmLnFComboBox, PlateOutlineAndArrowIgnoreTheBoxColours)
{
    ArmLnF lnf;
    juce::ComboBox box;
    // Red occurs in none of the colours expected below, so a look that read the box's own colours
    // would fail.
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    box.setBounds (0, 0, 200, 30);

    auto image = looktest::canvas (200, 30, Colour (Palette::olive));
    {
        juce::Graphics g (image);
        lnf.drawComboBox (g, 200, 30, false, 170, 0, 30, 30, box);
    }

    const juce::Rectangle<float> area (0.5f, 0.5f, 199.0f, 29.0f);
    // The plate is built from ink, not from the panelDark that colourIdCases lists as the box's
    // background colour.
    EXPECT_TRUE (colourNear (image.getPixelAt (100, 15), looktest::plateFillAt (area, Colour (Palette::ink), 100, 15), 3));
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 15), Colour (Palette::brass), 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (186, 14), Colour (Palette::amber), 2)); // inside the arrow
    // The arrow area starts at x = 170 and is 30 wide, so its middle is 185. Five rows under the
    // previous sample the colour must be clearly different, which shows that the arrow narrows
    // downwards.
    EXPECT_FALSE (colourNear (image.getPixelAt (186, 19), Colour (Palette::amber), 60)); // below its tip
}

TEST (ArmLnFComboBox, TextLabelSitsInsideTheArrowMargin)
{
    ArmLnF lnf;
    struct Case { int w, h; juce::Rectangle<int> expected; };
    // The label loses 24 pixels of width and 2 of height: 200 by 30 gives 176 by 28. In the 20 by
    // 2 box the width would be -4, so it is held at 0.
    for (const auto& c : { Case { 200, 30, { 6, 1, 176, 28 } }, Case { 20, 2, { 6, 1, 0, 0 } } })
    {
        juce::ComboBox box;
        juce::Label label;
        box.setBounds (0, 0, c.w, c.h);
        lnf.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.expected);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 13.0f);
        EXPECT_TRUE (label.getFont().isBold());
    }
}

TEST (Plate, GradientOutlineAndHighlight)
{
    const juce::Rectangle<float> area (10.0f, 10.0f, 100.0f, 60.0f);
    const Colour base (Palette::olive);

    auto image = looktest::canvas (120, 80, Colour (Palette::ink));
    {
        juce::Graphics g (image);
        drawPlate (g, area, base, 5.0f);
    }

    for (const auto p : { juce::Point<int> (20, 20), { 55, 40 }, { 100, 62 } })
        EXPECT_TRUE (colourNear (image.getPixelAt (p.x, p.y), looktest::plateFillAt (area, base, p.x, p.y), 3))
            << p.toString();

    // The outline straddles the plate's edge: the outer half over the background, the inner over the fill.
    const auto edgeFill = looktest::plateFillAt (area, base, 10, 40);
    // Column 10 is the first one inside the plate's left edge. 0xD1 is 209 of 255, so about 82
    // percent black lies over the fill there.
    EXPECT_TRUE (colourNear (image.getPixelAt (10, 40), edgeFill.overlaidWith (Colour (0xD1000000)), 3));

    // The highlight row runs between the corners only.
    const auto highlighted = looktest::plateFillAt (area, base, 60, 11).overlaidWith (Colour (0x66EDE0BB));
    EXPECT_TRUE (colourNear (image.getPixelAt (60, 11), highlighted, 4));
    // With the left edge at 10 and a corner of 5, the straight part of the top begins at x = 15.
    // Pixel 16 is therefore already highlighted, while 12 below still lies in the corner.
    EXPECT_TRUE (colourNear (image.getPixelAt (16, 11), looktest::plateFillAt (area, base, 16, 11).overlaidWith (Colour (0x66EDE0BB)), 4));
    EXPECT_FALSE (colourNear (image.getPixelAt (12, 11), highlighted, 8));
}

TEST (Plate, DegenerateAreasStayInsideTheirBounds)
{
    // A 6-wide plate with corner 3 has no straight top edge, so no highlight either.
    for (const auto area : { juce::Rectangle<float> (5.0f, 5.0f, 0.0f, 0.0f), { 5.0f, 5.0f, 6.0f, 1.0f }, { 5.0f, 5.0f, 1.0f, 20.0f } })
    {
        SCOPED_TRACE (area.toString().toStdString());
        auto image = looktest::canvas (40, 40);
        {
            juce::Graphics g (image);
            drawPlate (g, area, Colour (Palette::brass), 3.0f);
        }

        // One extra pixel on each side admits the outline, which straddles the edge, and its
        // anti-aliasing. Even the empty area keeps a 2 by 2 patch around (5, 5).
        const auto allowed = area.expanded (1.0f);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                if (! allowed.contains (x + 0.5f, y + 0.5f))
                {
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "at " << x << ", " << y;
                }
            }
    }
}
