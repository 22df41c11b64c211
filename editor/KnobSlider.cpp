/*
 * Paints the knob through a kept picture of its face, discarded when the drawn state or the
 * look-and-feel changes.
 */
#include "editor/KnobSlider.h"
#include "look/ArmLnF.h"

void KnobSlider::paint (juce::Graphics& g)
{
    auto* look = dynamic_cast<ArmLnF*> (&getLookAndFeel());

    if (look == nullptr || paintUnder == nullptr || ! isRotary())
    {
        Slider::paint (g);
        return;
    }

    const auto area = look->getSliderLayout (*this).sliderBounds;
    const FaceState state { (float) valueToProportionOfLength (getValue()), isMouseOverOrDragging(), isEnabled(),
                            knobFaceBounds (knobPlaceIn (area.getX(), area.getY(), area.getWidth(), area.getHeight())) };

    if (! (state == shown))
    {
        face.invalidate();
        shown = state;
    }

    face.paint (g, state.bounds, [this] (juce::Graphics& faceGraphics)
    {
        {
            // Undoes any clip, transform or colour that paintUnder sets, before the slider draws
            // on top.
            const juce::Graphics::ScopedSaveState under (faceGraphics);
            paintUnder (faceGraphics);
        }

        Slider::paint (faceGraphics);
    });
}

void KnobSlider::lookAndFeelChanged()
{
    // FaceState records neither look nor colours, so the comparison in paint would miss this
    // change.
    face.invalidate();
    Slider::lookAndFeelChanged();
}
