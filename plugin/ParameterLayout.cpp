/*
 * Turns the rows of parameterSpecs into framework parameter objects and returns them as the layout
 * from which the processor's constructor builds its parameter tree. A row's kind picks the class,
 * and PlainParameterValue later casts to these same classes to read the values.
 */
#include "PluginProcessor.h"
#include "ParameterTypes.h"
#include "Parameters.h"

namespace
{
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
    {
        const juce::ParameterID id { spec.id, parameterVersionHint };

        switch (spec.kind)
        {
            case ParameterSpec::Kind::choice:
                // The range follows from the number of texts, not from the row's minimum and
                // maximum: three texts give indices 0 to 2.
                return std::make_unique<juce::AudioParameterChoice> (id, spec.name,
                                                                     juce::StringArray::fromTokens (spec.choices, "|", ""),
                                                                     (int) spec.defaultValue);
            case ParameterSpec::Kind::toggle:
                return std::make_unique<SwitchParameter> (id, spec.name, spec.defaultValue != 0.0f);
            case ParameterSpec::Kind::floating:
                // Stepped lists such as syncTime come this way too, as floats with a step of 1.
                break;
        }

        return std::make_unique<FloatWithExactDefault> (id, spec.name,
                                                        juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.step),
                                                        spec.defaultValue);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout VeskAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterSpecs)
        layout.add (makeParameter (spec));

    return layout;
}
