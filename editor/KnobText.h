#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The value-box texts that the panel puts on knobs in place of a parameter's own text. */
namespace KnobText
{
    /** The LFO rate knob: its 0..1 position spans 0.1 Hz to 30 Hz exponentially. */
    juce::String hertzFromValue (double value);

    /** Inverse of hertzFromValue for a typed number of hertz (see typedNumber), so "2.5 Hz"
        works. Rates below 0.1 Hz read as 0.1 Hz; the result is not clamped to 0..1. */
    double valueFromHertz (const juce::String& text);

    /** The number in text typed into a value box: a decimal number (sign, digits, point,
        exponent), then optionally `unit` in any case, with blanks around either. Nothing when
        the text holds no such number or anything else besides, so that a slip of the keyboard
        never reads as 0. */
    std::optional<juce::String> typedNumber (const juce::String& text, const juce::String& unit);

    /** The unit a knob shows with its value or in its caption, which may be typed after the
        number; empty for a knob that shows none. */
    juce::String typedUnitFor (const juce::String& parameterID);

    /** The entry of `entries` for a stepped value: rounded to the nearest index (ties to even)
        and held inside the list. */
    juce::String listEntry (const juce::StringArray& entries, double value);

    /** The fixed entry list of a knob, "|"-separated, or an empty string for a knob that shows
        a number. Two-state knobs (0 to 1 in steps of 1) without a list of their own read Off/On. */
    juce::String entryListFor (const juce::String& parameterID, float min, float max, float step);
}
