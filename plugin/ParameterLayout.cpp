#include "PluginProcessor.h"
#include "Parameters.h"

namespace
{
    /** A stepped float whose default need not lie on its step.

        The framework snaps a stepped parameter's default to the step when it reports it, which
        would turn the tap offsets' k/7 defaults into 0.143, 0.286, ... The default is reported
        as given, so a fresh instance holds exactly the values of the engine-control record;
        every value written later is still snapped to the step. */
    class FloatWithExactDefault : public juce::AudioParameterFloat
    {
    public:
        using AudioParameterFloat::AudioParameterFloat;

        float getDefaultValue() const override
        {
            return getNormalisableRange().convertTo0to1 (exactDefault);
        }

        float exactDefault = 0.0f;
    };

    /** A switch whose normalised value is always 0 or 1.

        The framework's switch keeps whatever a host writes (0.35 reads back as 0.35 while it
        means off). Restoring a state that holds the same position then changes nothing, and
        the host reads back its own stray value instead of the saved one. Reporting the
        position makes what a host reads after a restore what was saved. */
    class SwitchParameter : public juce::AudioParameterBool
    {
    public:
        using AudioParameterBool::AudioParameterBool;

        float getValue() const override { return get() ? 1.0f : 0.0f; }
    };

    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
    {
        const juce::ParameterID id { spec.id, parameterVersionHint };

        switch (spec.kind)
        {
            case ParameterSpec::Kind::choice:
                return std::make_unique<juce::AudioParameterChoice> (id, spec.name,
                                                                     juce::StringArray::fromTokens (spec.choices, "|", ""),
                                                                     (int) spec.defaultValue);
            case ParameterSpec::Kind::toggle:
                return std::make_unique<SwitchParameter> (id, spec.name, spec.defaultValue != 0.0f);
            case ParameterSpec::Kind::floating:
                break;
        }

        auto parameter = std::make_unique<FloatWithExactDefault> (id, spec.name,
                                                                 juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.step),
                                                                 spec.defaultValue);
        parameter->exactDefault = spec.defaultValue;
        return parameter;
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout VeskAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterSpecs)
        layout.add (makeParameter (spec));

    return layout;
}
