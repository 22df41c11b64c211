#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A knob's caption: a label whose text sits in the middle of a strip as wide as the knob's cell.
    A repaint that reaches only the strip's empty ends, beside the text (the tube's glow reaches
    into two captions' strips), paints nothing of it, rather than laying out its text again. */
class KnobCaption : public juce::Label
{
public:
    void paint (juce::Graphics&) override;

    /** Where painting the caption can change a pixel, in its own coordinates. */
    juce::Rectangle<int> getPaintedArea();

private:
    /** What the painted area was last worked out from. */
    struct Measured
    {
        juce::String text;
        juce::Font font;
        float textWidth = 0.0f;
    };

    Measured measured;
};
