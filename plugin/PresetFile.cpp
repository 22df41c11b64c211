#include "plugin/PresetFile.h"

#include <filesystem>

namespace
{
    /** A file that can be read to its end without blocking: no device, pipe or folder. */
    bool isRegularFile (const juce::File& file)
    {
        std::error_code error;
        return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
    }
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
