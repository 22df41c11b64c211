#include "editor/KnobCaption.h"

namespace
{
    // Glyphs may reach a little beyond their advance widths, anti-aliased edges included.
    constexpr float inkMargin = 2.0f;
}

juce::Rectangle<int> KnobCaption::getPaintedArea()
{
    const auto bounds = getLocalBounds();

    // A background or an outline fills the whole strip; so may text that is not centred across it.
    if (! findColour (backgroundColourId).isTransparent() || ! findColour (outlineColourId).isTransparent()
        || isBeingEdited() || ! getJustificationType().testFlags (juce::Justification::horizontallyCentred))
        return bounds;

    const auto textArea = getBorderSize().subtractedFrom (bounds).toFloat();

    if (getText() != measured.text || getFont() != measured.font)
        measured = { getText(), getFont(), getFont().getStringWidthFloat (getText()) };

    const auto halfWidth = measured.textWidth * 0.5f + inkMargin;
    const auto centre = textArea.getCentreX();

    // Text too wide for its area is squeezed into it.
    return juce::Rectangle<float>::leftTopRightBottom (juce::jmax (textArea.getX(), centre - halfWidth), (float) bounds.getY(),
                                                       juce::jmin (textArea.getRight(), centre + halfWidth), (float) bounds.getBottom())
        .getSmallestIntegerContainer();
}

void KnobCaption::paint (juce::Graphics& g)
{
    if (g.clipRegionIntersects (getPaintedArea()))
        Label::paint (g);
}
