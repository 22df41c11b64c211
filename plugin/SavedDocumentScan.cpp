#include "plugin/SavedDocumentScan.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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
}

bool isWithinSavedDocumentLimits (const char* utf8, std::size_t numBytes)
{
    if (utf8 == nullptr || numBytes > SavedDocumentLimits::maxBytes)
        return false;

    return DocumentScan (utf8, numBytes).isWithinLimits();
}
