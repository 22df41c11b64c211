#include "plugin/PresetFile.h"

std::unique_ptr<juce::XmlElement> parseSavedDocument (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (utf8, (int) text.getNumBytesAsUTF8()))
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
    return parseSavedDocument (file.loadFileAsString());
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
    const char* text = bytes + 8;
    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return nullptr;

    return parseSavedDocument (juce::String::fromUTF8 (text, length));
}
