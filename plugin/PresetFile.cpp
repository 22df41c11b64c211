#include "plugin/PresetFile.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>

namespace
{
    /** One step of the scan: go on, stop with the verdict "within limits" (the text ended, or
        the root element closed and the reader reads no further), or refuse. */
    enum class Step { go, stop, refuse };

    bool isBlank (char c) noexcept           { return c == ' ' || (c >= 9 && c <= 13); }
    bool isAsciiLetterOrDigit (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    /** The reader's characters of tag and attribute names, in their ASCII range. Beyond ASCII it
        also takes letters, which the scan refuses rather than classify. */
    bool isNameChar (char c) noexcept        { return isAsciiLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.'; }

    /** Walks a document as the framework's XML reader does, counting what the reader would build,
        without recursion. Every construct the plug-in's own writer produces is followed exactly;
        anything after which the reader would carry on from an error is refused, since the scan
        could then lose track of where the reader is. */
    class DocumentScan
    {
    public:
        DocumentScan (const char* text, std::size_t size) : p (text), end (text + size) {}

        bool isWithinLimits()
        {
            if (declaresEntities())
                return false;

            if (const auto step = skipProlog(); step != Step::go)
                return step == Step::stop;

            if (peek() != '<' || ! isNameChar (peek (1)))
                return false;

            return readElements() == Step::stop;
        }

    private:
        const char* p;
        const char* const end;
        int depth = 0, elements = 0, attributes = 0;

        bool atEnd() const noexcept                 { return p >= end; }
        char peek (std::size_t ahead = 0) const noexcept { return p + ahead < end ? p[ahead] : 0; }

        bool startsWith (const char* s) const noexcept
        {
            const auto n = std::strlen (s);
            return (std::size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
        }

        void skipBlanks() noexcept                  { while (! atEnd() && isBlank (*p)) ++p; }

        /** Moves past the next `terminator`; false, at the end, when there is none. */
        bool skipPast (const char* terminator) noexcept
        {
            const auto n = std::strlen (terminator);
            const auto* found = std::search (p, end, terminator, terminator + n);
            p = found == end ? end : found + n;
            return found != end;
        }

        /** An entity declaration anywhere, in any case, as the reader matches "<!entity". */
        bool declaresEntities() const noexcept
        {
            static constexpr char declaration[] = "<!entity";
            const auto n = sizeof (declaration) - 1;
            const auto* found = std::search (p, end, declaration, declaration + n,
                                             [] (char a, char b) { return (a >= 'A' && a <= 'Z' ? (char) (a + 32) : a) == b; });
            return found != end;
        }

        /** Blank space, comments and processing instructions before the root, and at most one
            document type declaration, which the reader skips by counting angle brackets. */
        Step skipProlog()
        {
            bool doctypeSeen = false;

            for (;;)
            {
                skipBlanks();

                if (atEnd())
                    return Step::stop;

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return Step::stop;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return Step::stop;
                }
                else if (! doctypeSeen && startsWith ("<!DOCTYPE"))
                {
                    doctypeSeen = true;
                    p += 9;

                    for (int open = 1; open > 0; ++p)
                    {
                        if (atEnd())
                            return Step::stop;

                        open += *p == '<' ? 1 : (*p == '>' ? -1 : 0);
                    }
                }
                else
                {
                    return Step::go;
                }
            }
        }

        /** The predefined entities and character references, the only references a saved
            document holds. p is at the '&'. */
        bool skipReference() noexcept
        {
            ++p;
            for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto n = std::strlen (name);
                if ((std::size_t) (end - p) >= n
                      && std::equal (name, name + n, p, [] (char a, char b) { return a == (b >= 'A' && b <= 'Z' ? (char) (b + 32) : b); }))
                {
                    p += n;
                    return true;
                }
            }

            if (peek() != '#')
                return false;

            ++p;
            const bool hex = peek() == 'x' || peek() == 'X';
            if (hex)
                ++p;

            const int maxDigits = hex ? 6 : 7;
            int digits = 0;

            while (! atEnd() && (hex ? std::isxdigit ((unsigned char) *p) != 0 : (*p >= '0' && *p <= '9')))
            {
                ++p;
                if (++digits > maxDigits)
                    return false;
            }

            if (digits == 0 || peek() != ';')
                return false;

            ++p;
            return true;
        }

        /** One character of text or of a quoted value, or a whole reference when p is at a '&';
            false for a reference the format does not know. */
        bool skipCharacter() noexcept
        {
            if (*p == '&')
                return skipReference();

            ++p;
            return true;
        }

        /** A quoted attribute value; p is at the opening quote. */
        Step skipQuoted()
        {
            const char quote = *p++;

            while (! atEnd())
            {
                if (*p == quote)
                {
                    ++p;
                    return Step::go;
                }

                if (! skipCharacter())
                    return Step::refuse;
            }

            return Step::stop;
        }

        /** A start tag with its attributes; p is at the '<'. `opened` tells whether the element
            has content (it ends with '>', not "/>"). */
        Step readStartTag (bool& opened)
        {
            ++p;
            while (! atEnd() && isNameChar (*p))
                ++p;

            for (;;)
            {
                skipBlanks();

                if (atEnd())
                    return Step::stop;

                if (*p == '/' && peek (1) == '>')
                {
                    p += 2;
                    opened = false;
                    return Step::go;
                }

                if (*p == '>')
                {
                    ++p;
                    opened = true;
                    return Step::go;
                }

                if (! isNameChar (*p))
                    return Step::refuse;

                while (! atEnd() && isNameChar (*p))
                    ++p;

                skipBlanks();
                if (peek() != '=')
                    return atEnd() ? Step::stop : Step::refuse;

                ++p;
                skipBlanks();
                if (peek() != '"' && peek() != '\'')
                    return atEnd() ? Step::stop : Step::refuse;

                if (++attributes > SavedDocumentLimits::maxAttributes)
                    return Step::refuse;

                if (const auto step = skipQuoted(); step != Step::go)
                    return step;
            }
        }

        /** Text between tags, up to the next '<'. */
        Step skipText()
        {
            while (! atEnd() && *p != '<')
            {
                if (! skipCharacter())
                    return Step::refuse;
            }

            return Step::go;
        }

        /** From the root's '<' to the end of the root element. */
        Step readElements()
        {
            while (! atEnd())
            {
                if (*p != '<')
                {
                    if (const auto step = skipText(); step != Step::go)
                        return step;
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return Step::stop;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>"))
                        return Step::stop;
                }
                else if (peek (1) == '/')
                {
                    // The reader closes the innermost element at any end tag, whatever its name.
                    if (! skipPast (">") || --depth == 0)
                        return Step::stop;
                }
                else if (isNameChar (peek (1)))
                {
                    if (++elements > SavedDocumentLimits::maxElements || depth + 1 > SavedDocumentLimits::maxDepth)
                        return Step::refuse;

                    bool opened = false;
                    if (const auto step = readStartTag (opened); step != Step::go)
                        return step;

                    if (opened)
                        ++depth;
                    else if (depth == 0)
                        return Step::stop; // an empty root: the reader is done
                }
                else
                {
                    return Step::refuse;
                }
            }

            return Step::stop;
        }
    };

    const juce::Identifier paramTag { "PARAM" };
    const juce::Identifier idAttribute { "id" };
    const juce::Identifier valueAttribute { "value" };

    const ParameterSpec* findSpec (const juce::String& id)
    {
        const auto* spec = std::find_if (parameterSpecs.begin(), parameterSpecs.end(),
                                         [&] (const ParameterSpec& p) { return id == p.id; });
        return spec != parameterSpecs.end() ? spec : nullptr;
    }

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

    /** A file that can be read to its end without blocking: no device, pipe or folder. */
    bool isRegularFile (const juce::File& file)
    {
        std::error_code error;
        return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
    }
}

namespace
{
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
}

std::optional<juce::ValueTree> restorableState (const juce::XmlElement& root)
{
    // The framework compares tag names case-insensitively; saved states must match exactly.
    if (root.getTagName() != "PARAMETERS")
        return std::nullopt;

    const auto document = juce::ValueTree::fromXml (root);
    if (! document.isValid())
        return std::nullopt;

    // The tree to restore: the document's own properties and foreign children as they are, and
    // exactly one entry per parameter. A damaged document can name a parameter twice (the last
    // entry is the one the framework would have applied) or give a value that is no number;
    // a parameter it does not mention returns to its default, where the framework would keep
    // the current value. What the instance then holds is what it saves back.
    juce::ValueTree restored (document.getType());
    copyFirstOfEachProperty (document, restored);

    // The last value the document gives each parameter, in the order of its first entry.
    std::map<juce::String, juce::var> values;
    for (const auto& child : document)
    {
        const auto id = child.getProperty (idAttribute).toString();
        if (findSpec (id) == nullptr)
        {
            restored.appendChild (withoutRepeatedProperties (child), nullptr);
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

        const auto& value = found->second;
        const bool usable = ! value.isVoid() && std::isfinite ((float) value);
        entry.setProperty (valueAttribute, usable ? value : juce::var (findSpec (id)->defaultValue), nullptr);
    }

    // The entries this adds can carry a document just inside the limits beyond them.
    if (! savesWithinLimits (restored))
        return std::nullopt;

    return restored;
}

bool isWithinSavedDocumentLimits (const char* utf8, std::size_t numBytes)
{
    if (utf8 == nullptr || numBytes > SavedDocumentLimits::maxBytes)
        return false;

    return DocumentScan (utf8, numBytes).isWithinLimits();
}

std::unique_ptr<juce::XmlElement> parseSavedDocument (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    if (! juce::CharPointer_UTF8::isValidString (utf8, (int) numBytes))
        return nullptr;

    if (! isWithinSavedDocumentLimits (utf8, numBytes))
        return nullptr;

    // Past an optional leading declaration, no "<?" may follow.
    auto body = text.trimStart();
    if (body.startsWith ("<?xml"))
    {
        const auto end = body.indexOf ("?>");
        if (end < 0)
            return nullptr;
        body = body.substring (end + 2);
    }
    if (body.contains ("<?"))
        return nullptr;

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file)
{
    if (! isRegularFile (file) || file.getSize() > (juce::int64) SavedDocumentLimits::maxBytes)
        return nullptr;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return nullptr;

    // One byte more than the limit, in case the file grew since its size was read.
    juce::MemoryBlock data;
    stream.readIntoMemoryBlock (data, (ssize_t) SavedDocumentLimits::maxBytes + 1);
    if (data.getSize() > SavedDocumentLimits::maxBytes)
        return nullptr;

    // Decoded as the framework decodes a whole file as text: byte-order marks and UTF-16 too.
    return parseSavedDocument (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
}

std::unique_ptr<juce::XmlElement> parseHostState (const void* data, int sizeInBytes)
{
    // The framework's block: "VC2!", a 32-bit little-endian length, the text, a zero byte.
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return nullptr;

    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
        return nullptr;

    // The text is the declared length or what is there, whichever is shorter.
    const int length = juce::jmin (declared, sizeInBytes - 8);
    if ((std::size_t) length > SavedDocumentLimits::maxBytes)
        return nullptr;

    const char* text = bytes + 8;
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return nullptr;

    return parseSavedDocument (juce::String::fromUTF8 (text, length));
}
