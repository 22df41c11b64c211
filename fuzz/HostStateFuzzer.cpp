// Feeds arbitrary bytes to the processor as a saved host state, as a host does when it loads a
// project: whatever the bytes, the processor must not crash, hang or leak, and must either take
// a whole, valid state or keep the one it had.

#include "FuzzRig.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return -1;

    auto& in = FuzzRig::instances();
    in.startInput();

    in.target.setStateInformation (data, (int) size);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
    FuzzRig::checkAfterRestore (in, xml == nullptr || xml->getTagName() != "PARAMETERS");
    return 0;
}
