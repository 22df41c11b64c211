#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>
#include <optional>

/** What a saved document (a host state's text or a preset file) may hold before the XML parser
    sees it. A document the plug-in writes is about 2 KB, two elements deep, with 39 elements and
    under 80 attributes; these bounds are far above that and far below what makes the framework's
    recursive reader overflow its stack or its attribute handling take seconds. */
namespace SavedDocumentLimits
{
    constexpr std::size_t maxBytes = 1u << 20;
    constexpr int maxDepth = 16;
    constexpr int maxElements = 1000;
    constexpr int maxAttributes = 1000;
}

/** A plain, non-recursive scan of a document's UTF-8 text, walking it the way the framework's
    XML reader does. False when the text is larger than the limits allow, nests deeper, holds more
    elements or attributes, declares entities (the reader parses an entity's text as elements,
    which would nest beyond anything this scan sees), or takes a turn where the reader would
    recover from an error in ways this scan does not follow. True otherwise, including for text
    that ends early: the parser then refuses it on its own. */
bool isWithinSavedDocumentLimits (const char* utf8, std::size_t numBytes);

/** Parses a saved document (a host state's text or a preset file's) as the self-contained text
    it is. Returns null for text that is not valid UTF-8, for a processing instruction anywhere
    but the leading XML declaration, and for text outside the limits above: the framework's parser
    reads past the end of malformed UTF-8, loops forever on a processing instruction followed by
    text inside an element, and recurses once per level of nesting. The plug-in never writes any
    of these, so refusing them loses nothing. */
std::unique_ptr<juce::XmlElement> parseSavedDocument (const juce::String& text);

/** Parses a preset file: its text alone, so that a DTD in it cannot make the parser read other
    files by path. Only a regular file of at most SavedDocumentLimits::maxBytes is read, so that a
    device, a pipe with no writer or a huge file cannot block or exhaust the program. Null when
    the file holds no acceptable XML. */
std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file);

/** Unwraps and parses a host state block ("VC2!", length, text) the way the framework writes it. */
std::unique_ptr<juce::XmlElement> parseHostState (const void* data, int sizeInBytes);

/** The parameter tree a saved document restores, shared by the host state, preset files and
    vesk-render: the document's properties and foreign children, and one entry per parameter
    (the last value the document gives it, or its default when it gives none or no number).
    Nothing when the root is not exactly "PARAMETERS", or when the tree, saved again, would lie
    beyond the limits above (the entries added for missing parameters can carry a document just
    inside them beyond), so that whatever an instance takes it can also save and restore. */
std::optional<juce::ValueTree> restorableState (const juce::XmlElement& root);
