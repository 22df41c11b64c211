/*
 * Moves control values from the host's port buffers to the processor's parameters in two stages.
 * The audio thread finds the ports whose number moved, sets their parameters and marks a bit for
 * each; another thread later takes those bits and notifies the listeners. `lastPortValues` decides
 * what counts as moved, while `hostValues` lets the UI tell host changes from the plug-in's own.
 */
#include "ParameterPorts.h"

#include "plugin/PluginProcessor.h"

#include <cmath>

ParameterPorts::ParameterPorts (VeskAudioProcessor& processor)
{
    for (std::uint32_t i = 0; i < lv2ports::numControls; ++i)
    {
        const auto& spec = parameterSpecs[i];
        auto* parameter = processor.parameters.getParameter (spec.id);
        jassert (parameter != nullptr);

        parameters[i] = parameter;
        plainValues[i] = PlainParameterValue (*parameter);

        // A host starts every port at the Turtle's default, which a fresh instance already holds:
        // nothing to apply until the host moves it.
        lastPortValues[i] = spec.defaultValue;
        hostValues[i].store (spec.defaultValue);
    }
}

void ParameterPorts::connect (std::uint32_t index, const float* value) noexcept
{
    if (index < lv2ports::numControls)
        ports[index] = value;
}

float ParameterPorts::normalisedFromPort (std::uint32_t index, float portValue) const noexcept
{
    if (parameterSpecs[index].kind == ParameterSpec::Kind::toggle)
        return portValue > 0.0f ? 1.0f : 0.0f;

    return parameters[index]->convertTo0to1 (portValue);
}

float ParameterPorts::heldFromPort (std::uint32_t index, float portValue) const noexcept
{
    return parameters[index]->convertFrom0to1 (normalisedFromPort (index, portValue));
}

void ParameterPorts::applyHostValues() noexcept
{
    for (std::uint32_t i = 0; i < lv2ports::numControls; ++i)
    {
        if (ports[i] == nullptr)
            continue;

        const float value = *ports[i];
        // NaN is unequal to itself, so it gets past this test on each run and stops at the finite
        // check below.
        if (value == lastPortValues[i])
            continue;

        lastPortValues[i] = value;

        // A port holding NaN or infinity moves nothing.
        if (! std::isfinite (value))
            continue;

        parameters[i]->setValue (normalisedFromPort (i, value));
        // Reads back the held value, since the parameter may snap the port's number; the UI
        // compares it with `plainValue` for equality.
        hostValues[i].store (plainValues[i].load());
        unannounced.fetch_or (std::uint64_t { 1 } << i);
    }
}

void ParameterPorts::announceHostValues()
{
    // Swapping in 0 atomically leaves a bit set during the loop for the next call. Ports 0 and 2
    // give a mask of 5, and the loop ends after i = 2.
    auto pending = unannounced.exchange (0);

    for (std::uint32_t i = 0; pending != 0; ++i, pending >>= 1)
        if ((pending & 1) != 0)
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
}

void ParameterPorts::acceptPortValues() noexcept
{
    for (std::uint32_t i = 0; i < lv2ports::numControls; ++i)
    {
        if (ports[i] == nullptr)
            continue;

        // If the last run read 0.2, the port now holds 0.4 and a restore set 0.9, the next run
        // sees no change and 0.9 stays.
        lastPortValues[i] = *ports[i];
        if (std::isfinite (lastPortValues[i]))
            hostValues[i].store (heldFromPort (i, lastPortValues[i]));
    }
}

float ParameterPorts::hostValue (std::uint32_t index) const noexcept { return hostValues[index].load(); }
float ParameterPorts::plainValue (std::uint32_t index) const noexcept { return plainValues[index].load(); }
