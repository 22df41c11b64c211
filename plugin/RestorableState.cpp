#include "plugin/RestorableState.h"
#include "plugin/Parameters.h"
#include "plugin/SavedDocumentScan.h"

#include <cmath>
#include <map>

namespace
{
    const juce::Identifier paramTag { "PARAM" };
    const juce::Identifier idAttribute { "id" };
    const juce::Identifier valueAttribute { "value" };

    /** Whether the tree, written as the host state and as a preset file, would be read back:
        an instance must never hold a state that it cannot save and restore. */
    bool savesWithinLimits (const juce::ValueTree& tree)
    {
        const auto xml = tree.createXml();
        if (xml == nullptr)
            return false;

        for (const auto& format : { juce::XmlElement::TextFormat().singleLine(), juce::XmlElement::TextFormat() })
        {
            const auto text = xml->toString (format);
            if (! isWithinSavedDocumentLimits (text.toRawUTF8(), text.getNumBytesAsUTF8()))
                return false;
        }

        return true;
    }

    /** The framework's reader keeps an attribute named twice as two properties; a lookup finds the
        first, while the saved form keeps one attribute with the last value. Keeping only the first
        of each makes what is restored and what is saved back the same thing. */
    void copyFirstOfEachProperty (const juce::ValueTree& from, juce::ValueTree& to)
    {
        for (int i = 0; i < from.getNumProperties(); ++i)
        {
            const auto name = from.getPropertyName (i);
            if (! to.hasProperty (name))
                to.setProperty (name, from.getProperty (name), nullptr);
        }
    }

    /** A copy of a foreign child and everything below it (no deeper than the document bound). */
    juce::ValueTree withoutRepeatedProperties (const juce::ValueTree& tree)
    {
        juce::ValueTree copy (tree.getType());
        copyFirstOfEachProperty (tree, copy);
        for (const auto& child : tree)
            copy.appendChild (withoutRepeatedProperties (child), nullptr);
        return copy;
    }

    /** The value each parameter takes: the last one the document gives it (void where that
        entry has no value attribute). */
    using ParameterValues = std::map<juce::String, juce::var>;

    juce::ValueTree parameterEntry (const juce::String& id)
    {
        juce::ValueTree entry (paramTag);
        entry.setProperty (idAttribute, id, nullptr);
        return entry;
    }

    /** Copies the document's foreign children as they are, and one entry per parameter it names
        in the order of that parameter's first entry. A damaged document can name a parameter
        twice: the last entry is the one the framework would have applied. */
    ParameterValues copyDocumentEntries (const juce::ValueTree& document, juce::ValueTree& restored)
    {
        ParameterValues values;
        for (const auto& child : document)
        {
            const auto id = child.getProperty (idAttribute).toString();
            if (findParameterSpec (id.toRawUTF8()) == nullptr)
            {
                restored.appendChild (withoutRepeatedProperties (child), nullptr);
                continue;
            }

            if (values.count (id) == 0)
                restored.appendChild (parameterEntry (id), nullptr);

            values[id] = child.hasProperty (valueAttribute) ? child.getProperty (valueAttribute) : juce::var();
        }
        return values;
    }

    /** Entries for the parameters the document leaves out, in the order the framework adds them. */
    void appendMissingParameters (juce::ValueTree& restored, ParameterValues& values)
    {
        juce::StringArray missing;
        for (const auto& spec : parameterSpecs)
            if (values.count (spec.id) == 0)
                missing.add (spec.id);
        missing.sort (false);

        for (const auto& id : missing)
        {
            restored.appendChild (parameterEntry (id), nullptr);
            values[id] = juce::var();
        }
    }

    /** Gives every parameter entry its value, or the parameter's default where the document
        gives none or no finite number. */
    void setParameterValues (juce::ValueTree& restored, const ParameterValues& values)
    {
        for (auto entry : restored)
        {
            const auto found = values.find (entry.getProperty (idAttribute).toString());
            if (found == values.end())
                continue; // a foreign child

            const auto& value = found->second;
            const bool usable = ! value.isVoid() && std::isfinite ((float) value);
            entry.setProperty (valueAttribute, usable ? value : juce::var (findParameterSpec (found->first.toRawUTF8())->defaultValue), nullptr);
        }
    }
}

std::optional<juce::ValueTree> restorableState (const juce::XmlElement& root)
{
    // The framework compares tag names case-insensitively; saved states must match exactly.
    if (root.getTagName() != "PARAMETERS")
        return std::nullopt;

    const auto document = juce::ValueTree::fromXml (root);
    if (! document.isValid())
        return std::nullopt;

    // The document's own properties and foreign children as they are, and exactly one entry per
    // parameter. A parameter the document does not mention returns to its default, where the
    // framework would keep the current value: what the instance then holds is what it saves back.
    juce::ValueTree restored (document.getType());
    copyFirstOfEachProperty (document, restored);
    auto values = copyDocumentEntries (document, restored);
    appendMissingParameters (restored, values);
    setParameterValues (restored, values);

    // The entries added for missing parameters can carry a document just inside the limits
    // beyond them.
    if (! savesWithinLimits (restored))
        return std::nullopt;

    return restored;
}
