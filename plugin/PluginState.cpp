#include "PluginProcessor.h"
#include "Parameters.h"

#include <cmath>

namespace
{
    const juce::Identifier paramTag { "PARAM" };
    const juce::Identifier idAttribute { "id" };
    const juce::Identifier valueAttribute { "value" };
}

void VeskAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VeskAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        restoreStateFromXml (*xml);
}

bool VeskAudioProcessor::restoreStateFromXml (const juce::XmlElement& root)
{
    // The framework compares tag names case-insensitively; saved states must match exactly.
    if (root.getTagName() != parameters.state.getType().toString())
        return false;

    auto tree = juce::ValueTree::fromXml (root);
    if (! tree.isValid())
        return false;

    for (const auto& spec : parameterSpecs)
    {
        auto child = tree.getChildWithProperty (idAttribute, juce::String (spec.id));

        // The framework would keep the current value of a parameter that the document does
        // not mention; a saved state means "these values", so it returns to its default.
        if (! child.isValid())
        {
            child = juce::ValueTree (paramTag);
            child.setProperty (idAttribute, juce::String (spec.id), nullptr);
            child.setProperty (valueAttribute, spec.defaultValue, nullptr);
            tree.appendChild (child, nullptr);
            continue;
        }

        // A value that is not a finite number would reach the engine as NaN or infinity.
        if (child.hasProperty (valueAttribute) && ! std::isfinite ((float) child.getProperty (valueAttribute)))
            child.setProperty (valueAttribute, spec.defaultValue, nullptr);
    }

    parameters.replaceState (tree);
    return true;
}
