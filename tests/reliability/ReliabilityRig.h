#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/Parameters.h"
#include "tests/common/FixedTempo.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

/** Small helpers shared by the reliability suites: bus layouts, plain-value parameter writes as a
    host makes them, and output checks. Everything runs on the real processor. */
namespace Rig
{
    /** A host bus set-up: main input and output channel counts (1 or 2) and the CV bus. */
    struct Layout
    {
        int inputs = 2;
        int outputs = 2;
        bool cv = false;

        int bufferChannels() const noexcept { return std::max (inputs + (cv ? 1 : 0), outputs); }
    };

    inline juce::AudioChannelSet channelSet (int n)
    {
        return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    /** Applies the layout as a host would; false when the processor refuses it. */
    inline bool applyLayout (VeskAudioProcessor& p, const Layout& layout)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (channelSet (layout.inputs));
        buses.inputBuses.add (layout.cv ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::disabled());
        buses.outputBuses.add (channelSet (layout.outputs));
        return p.setBusesLayout (buses);
    }

    /** What a host does before the first block: announces the rate and block size, then prepares. */
    inline void prepare (VeskAudioProcessor& p, double sampleRate, int maximumBlockSize)
    {
        p.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        p.prepareToPlay (sampleRate, maximumBlockSize);
    }

    inline juce::RangedAudioParameter& parameter (VeskAudioProcessor& p, const char* id)
    {
        auto* param = p.parameters.getParameter (id);
        jassert (param != nullptr);
        return *param;
    }

    /** Writes a plain value the way host automation does: snapped, normalised, notifying. */
    inline void setPlain (VeskAudioProcessor& p, const char* id, float plain)
    {
        auto& param = parameter (p, id);
        const auto& range = param.getNormalisableRange();
        param.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plain)));
    }

    inline float plainValue (VeskAudioProcessor& p, const char* id)
    {
        return p.parameters.getRawParameterValue (id)->load();
    }

    /** Every parameter at its range start or end, chosen bit by bit from `bits`. */
    inline void setExtremes (VeskAudioProcessor& p, std::uint64_t bits)
    {
        for (size_t i = 0; i < parameterSpecs.size(); ++i)
        {
            const auto& spec = parameterSpecs[i];
            setPlain (p, spec.id, ((bits >> i) & 1u) != 0 ? spec.maximum : spec.minimum);
        }
    }

    inline void setDefaults (VeskAudioProcessor& p)
    {
        for (const auto& spec : parameterSpecs)
            setPlain (p, spec.id, spec.defaultValue);
    }

    /** The first output sample that is not finite or lies outside -1 ... 1, if any. */
    struct BadSample
    {
        int channel;
        int index;
        float value;
    };

    inline std::optional<BadSample> findBadSample (const juce::AudioBuffer<float>& buffer, int channels, int numSamples)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto* data = buffer.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (data[i]) || std::abs (data[i]) > 1.0f)
                    return BadSample { c, i, data[i] };
        }

        return std::nullopt;
    }
}
