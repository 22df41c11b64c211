#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** A stepped float whose default need not lie on its step.

    The framework snaps a stepped parameter's default to the step when it reports it, which would
    turn the tap offsets' k/7 defaults into 0.143, 0.286, ... The default is reported as given,
    and a fresh instance plays exactly the values of the engine-control record; every value
    written later is still snapped to the step. */
class FloatWithExactDefault : public juce::AudioParameterFloat
{
public:
    FloatWithExactDefault (const juce::ParameterID& parameterID, const juce::String& parameterName,
                           juce::NormalisableRange<float> valueRange, float defaultValue)
        : AudioParameterFloat (parameterID, parameterName, valueRange, defaultValue),
          exactDefault (defaultValue)
    {
    }

    float getDefaultValue() const override
    {
        return getNormalisableRange().convertTo0to1 (exactDefault);
    }

    /** The plain value that plays: the exact default until the first write, then the value
        written, on its step. One atomic load, with no listener in between. */
    float getHeldValue() const noexcept { return heldValue.load(); }

    /** Plays the exact default again; the parameter tree's own set-up writes the snapped one. */
    void holdExactDefault() noexcept { heldValue.store (exactDefault); }

    const float exactDefault;

protected:
    void valueChanged (float newValue) override { heldValue.store (newValue); }

private:
    std::atomic<float> heldValue { exactDefault };
};

/** A switch whose normalised value is always 0 or 1.

    The framework's switch keeps whatever a host writes (0.35 reads back as 0.35 while it means
    off). Restoring a state that holds the same position then changes nothing, and the host reads
    back its own stray value instead of the saved one. Reporting the position makes what a host
    reads after a restore what was saved. */
class SwitchParameter : public juce::AudioParameterBool
{
public:
    using AudioParameterBool::AudioParameterBool;

    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
