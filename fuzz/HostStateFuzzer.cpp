// Feeds arbitrary bytes to the processor as a saved host state, as a host does when it loads a
// project: whatever the bytes, the processor must not crash, hang or leak, and must either take
// a whole, valid state or keep the one it had.

#include "FuzzRig.h"

namespace
{
    /** Whether the bytes hold a document the processor should take: the "VC2!" block around
        well-formed UTF-8 XML whose root is exactly "PARAMETERS". The text is checked before it
        is parsed, because the framework's parser runs past the end of malformed UTF-8. */
    bool isAcceptableState (const std::uint8_t* data, std::size_t size)
    {
        if (size <= 8)
            return false;

        const auto* bytes = reinterpret_cast<const char*> (data);
        const int textBytes = juce::jmin ((int) size - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));

        if (textBytes <= 0 || ! juce::CharPointer_UTF8::isValidString (bytes + 8, textBytes))
            return false;

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
        return xml != nullptr && xml->getTagName() == "PARAMETERS";
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return -1;

    auto& in = FuzzRig::instances();
    in.startInput();

    in.target.setStateInformation (data, (int) size);

    FuzzRig::checkAfterRestore (in, ! isAcceptableState (data, size));
    return 0;
}
