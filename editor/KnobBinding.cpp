#include "editor/KnobBinding.h"

namespace
{
    /** The parameter's range over the slider's own limits, with the parameter's conversions and
        snapping, so the knob moves, snaps and reports positions exactly as the parameter does. */
    juce::NormalisableRange<double> sliderRangeFor (const juce::RangedAudioParameter& parameter)
    {
        auto range = parameter.getNormalisableRange();

        auto over = [range] (double start, double end) mutable -> juce::NormalisableRange<float>&
        {
            range.start = (float) start;
            range.end = (float) end;
            return range;
        };

        juce::NormalisableRange<double> sliderRange {
            (double) range.start, (double) range.end,
            [over] (double start, double end, double proportion) mutable { return (double) over (start, end).convertFrom0to1 ((float) proportion); },
            [over] (double start, double end, double value) mutable { return (double) over (start, end).convertTo0to1 ((float) value); },
            [over] (double start, double end, double value) mutable { return (double) over (start, end).snapToLegalValue ((float) value); }
        };

        sliderRange.interval = range.interval;
        sliderRange.skew = range.skew;
        sliderRange.symmetricSkew = range.symmetricSkew;
        return sliderRange;
    }
}

KnobBinding::KnobBinding (juce::RangedAudioParameter& p, juce::Slider& s)
    : parameter (p),
      slider (s),
      shownValue (p.getValue())
{
    slider.valueFromTextFunction = [&p] (const juce::String& text) { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));
    slider.setNormalisableRange (sliderRangeFor (p));

    show (shownValue);
    slider.addListener (this);
}

KnobBinding::~KnobBinding()
{
    slider.removeListener (this);
}

bool KnobBinding::refresh()
{
    // One atomic load: the parameter keeps its value lock-free for the audio thread.
    const auto value = parameter.getValue();

    if (value == shownValue)
        return false;

    show (value);
    return true;
}

void KnobBinding::show (float normalisedValue)
{
    shownValue = normalisedValue;
    const juce::ScopedValueSetter<bool> showing (showingValue, true);
    slider.setValue (parameter.convertFrom0to1 (normalisedValue), juce::sendNotificationSync);
}

void KnobBinding::sliderValueChanged (juce::Slider*)
{
    if (showingValue)
        return;

    const auto value = parameter.convertTo0to1 ((float) slider.getValue());

    // Inside the gesture that the drag, the typed value or the double-click has begun.
    if (parameter.getValue() != value)
        parameter.setValueNotifyingHost (value);

    shownValue = value;
}

void KnobBinding::sliderDragStarted (juce::Slider*) { parameter.beginChangeGesture(); }
void KnobBinding::sliderDragEnded (juce::Slider*)   { parameter.endChangeGesture(); }
