#pragma once

#include <cstddef>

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
