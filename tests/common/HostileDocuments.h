#pragma once

#include <juce_core/juce_core.h>

/** `piece` written `times` times in a row: the bulk of a hostile document. */
inline juce::String repeated (const juce::String& piece, int times)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < times; ++i)
        out << piece;
    return out.toString();
}

/** `count` attributes a0="1" a1="1" ..., each with a blank before it: a root or an element
    with far more attributes than any real state holds. */
inline juce::String numberedAttributes (int count)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << " a" << i << "=\"1\"";
    return out.toString();
}

/** The block a host stores for the plug-in, as the framework frames its state: the magic
    "VC2!", the length of the text with its zero byte, the text, the zero byte. */
inline juce::MemoryBlock hostState (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out << text;
    out.writeByte (0);
    return block;
}
