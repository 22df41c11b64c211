/*
 * Paints the panel's buttons, combo boxes and rotary knobs, and sets the default colours and fonts
 * the other controls take from the look-and-feel. The overridden callbacks work out geometry and
 * state colours, then hand the painting to free functions: drawPlate for buttons and combo boxes,
 * drawKnob for sliders. A rotary slider first has its area set by getSliderLayout, then
 * drawRotarySlider turns that area into a centre and radius through knobPlaceIn, and the slider
 * position into an angle. Apart from the colours stored by the constructor, no state is kept
 * between calls, so each paint depends on its arguments and the component's current state.
 */
#include "look/ArmLnF.h"

#include <cmath>

using juce::Colour;

namespace
{
    /** A point at angle `theta` (0 straight up, growing clockwise) and distance `rho` from a centre. */
    juce::Point<float> polar (float cx, float cy, float rho, float theta) noexcept
    {
        // Screen y grows downwards, so the cosine is subtracted: theta 0 gives (cx, cy - rho), and
        // a quarter turn gives (cx + rho, cy), to the right.
        return { cx + rho * std::sin (theta), cy - rho * std::cos (theta) };
    }

    /** A disc lit from the upper left: the gradient runs from its upper-left towards its lower-right. */
    void drawKnobDisc (juce::Graphics& g, float cx, float cy, float r, Colour topColour, Colour bottomColour)
    {
        // Both gradient ends lie inside the disc, about 0.86 r and 0.88 r from its centre, so the
        // rim beyond them keeps the plain end colours. The final false makes the gradient linear,
        // not radial.
        g.setGradientFill (juce::ColourGradient (topColour, cx - 0.47f * r, cy - 0.72f * r,
                                                 bottomColour, cx + 0.5f * r, cy + 0.72f * r, false));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    }

    // getSliderLayout uses this to tell knobs from linear sliders. A rotary style left out of the
    // list would lose the gap above its value box.
    bool isRotary (juce::Slider::SliderStyle style) noexcept
    {
        return style == juce::Slider::Rotary
            || style == juce::Slider::RotaryHorizontalDrag
            || style == juce::Slider::RotaryVerticalDrag
            || style == juce::Slider::RotaryHorizontalVerticalDrag;
    }
}

// These are defaults: a component that sets one of these colour IDs on itself overrides the value
// here. Wherever amber is a fill behind text, as on lit buttons and highlighted menu rows, the
// matching text colour is ink, so the two must be changed together.
ArmLnF::ArmLnF()
{
    using namespace juce;

    setColour (ResizableWindow::backgroundColourId,          Colour (Palette::ink));
    setColour (TextEditor::backgroundColourId,               Colour (Palette::panelDark));
    setColour (TextEditor::textColourId,                     Colour (Palette::cream));
    setColour (TextEditor::outlineColourId,                  Colour (Palette::brass));
    setColour (TextEditor::focusedOutlineColourId,           Colour (Palette::amber));
    setColour (TextEditor::highlightColourId,                Colour (Palette::selection));
    setColour (TextEditor::highlightedTextColourId,          Colour (Palette::ink));
    setColour (TextButton::buttonColourId,                   Colour (Palette::panelDark));
    setColour (TextButton::buttonOnColourId,                 Colour (Palette::amber));
    setColour (TextButton::textColourOffId,                  Colour (Palette::cream));
    setColour (TextButton::textColourOnId,                   Colour (Palette::ink));
    setColour (ComboBox::backgroundColourId,                 Colour (Palette::panelDark));
    setColour (ComboBox::textColourId,                       Colour (Palette::cream));
    setColour (ComboBox::outlineColourId,                    Colour (Palette::brass));
    setColour (ComboBox::arrowColourId,                      Colour (Palette::amber));
    setColour (PopupMenu::backgroundColourId,                Colour (Palette::olive));
    setColour (PopupMenu::textColourId,                      Colour (Palette::cream));
    setColour (PopupMenu::highlightedBackgroundColourId,     Colour (Palette::amber));
    setColour (PopupMenu::highlightedTextColourId,           Colour (Palette::ink));
    setColour (PopupMenu::headerTextColourId,                Colour (Palette::parchment));
    setColour (Slider::rotarySliderFillColourId,             Colour (Palette::amber));
    setColour (Slider::textBoxTextColourId,                  Colour (Palette::cream));
    setColour (Slider::textBoxBackgroundColourId,            Colour (Palette::panelDark));
    setColour (Slider::textBoxOutlineColourId,               Colour (Palette::brass));
    setColour (Label::textColourId,                          Colour (Palette::cream));
    setColour (ListBox::backgroundColourId,                  Colour (Palette::olive));
    setColour (ScrollBar::thumbColourId,                     Colour (Palette::brass));
    setColour (ToggleButton::textColourId,                   Colour (Palette::cream));
    setColour (ToggleButton::tickColourId,                   Colour (Palette::amber));

    // A knob's value box while it is typed into: cream on the dark box with an amber
    // selection, where the base scheme would give white text and a pale blue selection
    // under which the selected (ink) text cannot be read.
    setColour (Label::textWhenEditingColourId,               Colour (Palette::cream));
    setColour (Label::backgroundWhenEditingColourId,         Colour (Palette::panelDark));
    setColour (Label::outlineWhenEditingColourId,            Colour (Palette::amber));
    setColour (Slider::textBoxHighlightColourId,             Colour (Palette::amber));
}

//==============================================================================
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, Colour base, float cornerSize)
{
    // The fill runs corner to corner, from a lighter base to a darker one, and passes through the
    // pure base colour at 0.46, just before the middle.
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    juce::ColourGradient fill (base.brighter (0.11f), x, y, base.darker (0.24f), x + w, y + h, false);
    fill.addColour (0.46, base);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (Colour (0xD1000000));
    // Moving the outline in by half its width keeps the one-pixel stroke inside the area. The
    // clamps stop a plate less than a pixel wide or high from getting a negative size.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f),
                            cornerSize, 1.0f);

    // The highlight stays inside the straight part of the top edge, clear of the rounded corners.
    g.setColour (Colour (0x66EDE0BB));
    const auto left = x + cornerSize, right = x + w - cornerSize;

    // A plate no wider than two corner radii has no straight top edge, so it gets no highlight.
    // With corners of 3, an area from 0.5 to 79.5 gets a line from 3.5 to 76.5.
    if (right > left)
        g.drawHorizontalLine ((int) (y + 1.0f), left, right);
}

// Keeps a margin of 2 pixels on each side and fits the knob to the shorter side. A 64 by 64 area
// at (0, 0) leaves 60 by 60, so the centre is (32, 32) and the radius 29.4. An area under 4 pixels
// wide or high gives radius 0, not a negative one.
KnobPlace knobPlaceIn (int x, int y, int width, int height) noexcept
{
    const auto w = (float) juce::jmax (width - 4, 0);
    const auto h = (float) juce::jmax (height - 4, 0);
    return { (float) x + 2.0f + w / 2.0f, (float) y + 2.0f + h / 2.0f, 0.49f * juce::jmin (w, h) };
}

// The ticks decide the reach of larger knobs and the shadow that of small ones; they change over
// at a radius of about 11.4. Radius 29.4 gives 30.2 + 1 = 31.2, while radius 10 gives 11.1 + 1 =
// 12.1. The numbers follow drawKnob's proportions, so a longer tick or a wider shadow there must
// be matched here.
juce::Rectangle<float> knobFaceBounds (const KnobPlace& place) noexcept
{
    // The major ticks end at the radius, half their 1.55 width to the side; the shadow reaches
    // 0.79 of it from a centre moved by (1, 3). One pixel more for the edges' anti-aliasing.
    const auto reach = juce::jmax (place.radius + 0.8f, 0.79f * place.radius + 3.2f) + 1.0f;
    return { place.cx - reach, place.cy - reach, 2.0f * reach, 2.0f * reach };
}

// Painted from back to front: scale, shadow, rim, body, fluted skirt, cap, pointer. Each layer
// covers the middle of the one before, so the order can't be changed freely. The pointer alone
// depends on angle; the flutes and the lighting stay still as the knob turns.
void drawKnob (juce::Graphics& g, float cx, float cy, float radius, float angle,
               float startAngle, float endAngle, Colour scaleColour)
{
    const auto R = radius;

    g.setColour (scaleColour);

    // The inclusive bound puts a tick on both ends of the range: 20 equal steps, with major ticks
    // at i = 0, 5, 10, 15 and 20.
    for (int i = 0; i <= 20; ++i)
    {
        const auto theta = startAngle + (float) i * (endAngle - startAngle) / 20.0f;
        const bool major = i % 5 == 0;
        const auto inner = polar (cx, cy, 0.84f * R, theta);
        const auto outer = polar (cx, cy, (major ? 1.0f : 0.91f) * R, theta);
        g.drawLine ({ inner, outer }, major ? 1.55f : 0.85f);
    }

    // The body's radius. Ticks start at 0.84 R, which leaves a ring of 0.05 R between the knob and
    // its scale.
    const auto K = 0.79f * R;

    g.setColour (Colour (0x80000000));
    g.fillEllipse (cx + 1.0f - K, cy + 3.0f - K, 2.0f * K, 2.0f * K);

    drawKnobDisc (g, cx, cy, K, Colour (0xFFC7AF84), Colour (0xFF16130F));
    // Slightly smaller than the disc beneath, so a ring 0.07 K wide stays visible as the bright
    // rim.
    drawKnobDisc (g, cx, cy, 0.93f * K, Colour (0xFF615B51), Colour (0xFF100F0E));

    // Ten lobes around the skirt, like the flutes of a machined knob.
    juce::Path skirt;

    // Eighty points give eight to each lobe. The loop stops before j = 80, which would repeat the
    // first point; closeSubPath draws that last edge.
    for (int j = 0; j < 80; ++j)
    {
        const auto t = (float) j * juce::MathConstants<float>::twoPi / 80.0f;
        // The cosine peaks ten times per turn, so the radius swings between 0.775 K and 0.865 K,
        // with one peak straight up.
        const auto p = polar (cx, cy, (0.82f + 0.045f * std::cos (10.0f * t)) * K, t);

        if (j == 0)
            skirt.startNewSubPath (p);
        else
            skirt.lineTo (p);
    }

    skirt.closeSubPath();

    g.setColour (Colour (0xFF201D18));
    g.fillPath (skirt);
    g.setColour (Colour (0xFF796D5D));
    g.strokePath (skirt, juce::PathStrokeType (0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    drawKnobDisc (g, cx, cy, 0.69f * K, Colour (0xFF554F46), Colour (0xFF161411));

    g.setColour (Colour (0xFFF6E8C6));
    // The pointer's thickness follows the knob's size within limits: radius 29.4 gives K of about
    // 23.2 and a line about 2.55 wide, while very small and very large knobs stop at 1.3 and 3.5.
    g.drawLine ({ polar (cx, cy, 0.23f * K, angle), polar (cx, cy, 0.95f * K, angle) },
                juce::jlimit (1.3f, 3.5f, 0.11f * K));
}

//==============================================================================
void ArmLnF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The half-pixel inset centres the one-pixel frame on the edge pixels, so it stays sharp and
    // isn't cut off by the button's bounds. An 80 by 24 button gives 0.5 to 79.5 across and 0.5 to
    // 23.5 down.
    const juce::Rectangle<float> area (0.5f, 0.5f,
                                       (float) juce::jmax (button.getWidth() - 1, 0),
                                       (float) juce::jmax (button.getHeight() - 1, 0));

    const bool on = button.getToggleState();
    auto base = on ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;

    // Pressed is tested first because a pressed button is usually under the mouse as well, and the
    // two brightenings must not add up.
    if (shouldDrawButtonAsDown)
        base = base.brighter (0.15f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.brighter (0.06f);

    drawPlate (g, area, base, 3.0f);

    // A lit button is framed in its own fill, so it reads as one solid key.
    if (on)
        g.setColour (base);
    else
        g.setColour (shouldDrawButtonAsHighlighted ? Colour (0x99EFBA68) : Colour (Palette::brass));

    g.drawRoundedRectangle (area, 2.0f, 1.0f);
}

juce::Font ArmLnF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button's height, capped at 13: a 20-pixel button gets size 10, and heights from 26
    // up get 13.
    return juce::Font (juce::jmin (0.5f * (float) buttonHeight, 13.0f), juce::Font::bold);
}

void ArmLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> area (0.5f, 0.5f,
                                       (float) juce::jmax (width - 1, 0),
                                       (float) juce::jmax (height - 1, 0));
    drawPlate (g, area, Colour (Palette::ink), 3.0f);

    // Passing true also counts focus held by a child of the box, such as its text label.
    g.setColour (Colour (box.hasKeyboardFocus (true) ? Palette::amber : Palette::brass));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    const auto w = (float) width, midY = (float) height / 2.0f;
    juce::Path arrow;
    // The arrow is placed from the right edge and ignores the button rectangle passed in. In a box
    // 100 wide it spans 82 to 90, with its tip at 86.
    arrow.addTriangle (w - 18.0f, midY - 2.0f, w - 10.0f, midY - 2.0f, w - 14.0f, midY + 3.0f);
    g.setColour (Colour (Palette::amber));
    g.fillPath (arrow);
}

juce::Font ArmLnF::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (13.0f, juce::Font::bold);
}

void ArmLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends at width - 18, exactly where drawComboBox starts its arrow, so long text
    // can't run under it. Move one and the other must follow.
    label.setBounds (6, 1, box.getWidth() - 24, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font ArmLnF::getPopupMenuFont()
{
    return juce::Font (14.0f, juce::Font::plain);
}

//==============================================================================
void ArmLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto place = knobPlaceIn (x, y, width, height);
    // sliderPos is the proportion from 0 to 1: 0 points at the start angle, 0.5 halfway, 1 at the
    // end angle.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // The whole scale lights up under the mouse; the knob's own colour IDs are deliberately ignored
    // so that every knob on the panel is the same brass knob.
    const Colour scale (slider.isMouseOverOrDragging() ? Palette::amber : Palette::paleAmber);

    drawKnob (g, place.cx, place.cy, place.radius, angle, rotaryStartAngle, rotaryEndAngle, scale);
}

juce::Label* ArmLnF::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    // The base class builds and sets up the label; the font alone is replaced before it is handed
    // to the slider.
    label->setFont (juce::Font (11.0f, juce::Font::bold));
    return label;
}

// Shrinks the base class's knob area from the bottom, as setHeight leaves the top where it is: 76
// pixels become 64. That height then reaches knobPlaceIn, so the gap can also make the knob
// smaller. Other slider styles keep the base layout.
juce::Slider::SliderLayout ArmLnF::getSliderLayout (juce::Slider& slider)
{
    auto layout = LookAndFeel_V4::getSliderLayout (slider);

    // Leave the knob's scale a strip of air above the value box.
    if (isRotary (slider.getSliderStyle()))
        layout.sliderBounds.setHeight (juce::jmax (0, layout.sliderBounds.getHeight() - 12));

    return layout;
}
