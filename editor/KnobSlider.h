#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "look/DeviceLayer.h"

#include <functional>

/** A panel knob whose face is kept as one opaque picture together with what lies under it, and
    drawn again only when its value, its lighting under the mouse, its size or the window's
    scale changes. A refresh that repaints next to a knob then copies the face's pixels instead
    of drawing the knob again. */
class KnobSlider : public juce::Slider
{
public:
    /** Paints what lies under the face, in the knob's own coordinates: the panel's backdrop,
        which never changes. Without it, or under another look-and-feel, the knob paints as any
        slider does. */
    std::function<void (juce::Graphics&)> paintUnder;

    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

private:
    /** Everything the face's picture depends on besides the window's mapping. */
    struct FaceState
    {
        float position = -1.0f;
        bool lit = false, enabled = false;
        juce::Rectangle<float> bounds;

        bool operator== (const FaceState& other) const noexcept
        {
            return position == other.position && lit == other.lit && enabled == other.enabled && bounds == other.bounds;
        }
    };

    DeviceLayer face { true };
    FaceState shown;
};
