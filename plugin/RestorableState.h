#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** The parameter tree a saved document restores, shared by the host state, preset files and
    vesk-render: the document's properties and foreign children, and one entry per parameter
    (the last value the document gives it, or its default when it gives none or no number).
    Nothing when the root is not exactly "PARAMETERS", or when the tree, saved again, would lie
    beyond the saved-document limits (the entries added for missing parameters can carry a
    document just inside them beyond), so that whatever an instance takes it can also save and
    restore. */
std::optional<juce::ValueTree> restorableState (const juce::XmlElement& root);
