#include "PluginProcessor.h"
#include "Parameters.h"
#include "PresetFile.h"

#include <cmath>
#include <algorithm>
#include <map>

namespace
{
    const juce::Identifier paramTag { "PARAM" };
    const juce::Identifier idAttribute { "id" };
    const juce::Identifier valueAttribute { "value" };
}

void VeskAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VeskAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = parseHostState (data, sizeInBytes))
        if (restoreStateFromXml (*xml))
            reportParametersToHost();
}

bool VeskAudioProcessor::restoreStateFromXml (const juce::XmlElement& root)
{
    const juce::ScopedLock lock (stateLock);

    // The framework compares tag names case-insensitively; saved states must match exactly.
    if (root.getTagName() != parameters.state.getType().toString())
        return false;

    const auto document = juce::ValueTree::fromXml (root);
    if (! document.isValid())
        return false;

    // The tree to restore: the document's own properties and foreign children as they are, and
    // exactly one entry per parameter. A damaged document can name a parameter twice (the last
    // entry is the one the framework would have applied) or give a value that is no number;
    // a parameter it does not mention returns to its default, where the framework would keep
    // the current value. What the instance then holds is what it saves back.
    juce::ValueTree restored (document.getType());
    restored.copyPropertiesFrom (document, nullptr);

    // The last value the document gives each parameter, in the order of its first entry.
    std::map<juce::String, juce::var> values;
    for (const auto& child : document)
    {
        const auto id = child.getProperty (idAttribute).toString();
        if (parameters.getParameter (id) == nullptr)
        {
            restored.appendChild (child.createCopy(), nullptr);
            continue;
        }

        if (values.count (id) == 0)
        {
            juce::ValueTree entry (paramTag);
            entry.setProperty (idAttribute, id, nullptr);
            restored.appendChild (entry, nullptr);
        }
        values[id] = child.hasProperty (valueAttribute) ? child.getProperty (valueAttribute) : juce::var();
    }

    // Parameters the document leaves out follow, as the framework would add them.
    juce::StringArray missing;
    for (const auto& spec : parameterSpecs)
        if (values.count (spec.id) == 0)
            missing.add (spec.id);
    missing.sort (false);
    for (const auto& id : missing)
    {
        juce::ValueTree entry (paramTag);
        entry.setProperty (idAttribute, id, nullptr);
        restored.appendChild (entry, nullptr);
        values[id] = juce::var();
    }

    for (auto entry : restored)
    {
        const auto id = entry.getProperty (idAttribute).toString();
        const auto found = values.find (id);
        if (found == values.end())
            continue; // a foreign child

        const auto* spec = std::find_if (parameterSpecs.begin(), parameterSpecs.end(),
                                         [&] (const ParameterSpec& p) { return id == p.id; });
        const auto& value = found->second;
        const bool usable = ! value.isVoid() && std::isfinite ((float) value);
        entry.setProperty (valueAttribute, usable ? value : juce::var (spec->defaultValue), nullptr);
    }

    parameters.replaceState (restored);
    return true;
}
