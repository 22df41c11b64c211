/*
 * Converts the parameter tree to the host's binary state block and back. Host restores and preset
 * files share restoreStateFromXml.
 */
#include "PluginProcessor.h"
#include "Parameters.h"
#include "PresetFile.h"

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
        restoreStateFromXml (*xml);
}

bool VeskAudioProcessor::restoreStateFromXml (const juce::XmlElement& root)
{
    auto restored = restorableState (root);
    if (! restored.has_value())
        return false;

    // Taken only once the document is converted, so the lock covers just the swap; a refused root
    // has already returned.
    const juce::ScopedLock lock (stateLock);
    parameters.replaceState (*restored);
    return true;
}
