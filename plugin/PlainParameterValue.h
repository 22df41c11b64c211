#pragma once

#include "ParameterTypes.h"

/** Reads a parameter's plain value from the parameter object itself: one atomic load, no lock,
    no listener.

    The parameter tree keeps a second copy of every value, which it updates only when the
    parameter tells its listeners of a change. A wrapper that sets values on the audio thread
    without telling anyone there (listeners take locks) would leave that copy behind; the
    parameter's own value is always the newest. */
class PlainParameterValue
{
public:
    PlainParameterValue() = default;

    /** Binds to one of the plug-in's parameters: a float, a choice or the switch. */
    explicit PlainParameterValue (juce::RangedAudioParameter& parameter) noexcept
        : floating (dynamic_cast<FloatWithExactDefault*> (&parameter)),
          choice (dynamic_cast<juce::AudioParameterChoice*> (&parameter)),
          toggle (dynamic_cast<juce::AudioParameterBool*> (&parameter))
    {
        jassert (floating != nullptr || choice != nullptr || toggle != nullptr);
    }

    /** The number in the range, the choice index, or 0 and 1 for the switch. */
    float load() const noexcept
    {
        if (floating != nullptr)
            return floating->getHeldValue();

        if (choice != nullptr)
            return (float) choice->getIndex();

        return toggle != nullptr && toggle->get() ? 1.0f : 0.0f;
    }

private:
    const FloatWithExactDefault* floating = nullptr;
    const juce::AudioParameterChoice* choice = nullptr;
    const juce::AudioParameterBool* toggle = nullptr;
};
