// Feeds arbitrary bytes to the processor as a saved host state, as a host does when it loads a
// project: whatever the bytes, the processor must not crash, hang or leak, and must either take
// a whole, valid state or keep the one it had.

#include "FuzzRig.h"

#include "plugin/PresetFile.h"

namespace
{
    /** Whether the bytes hold a document the processor should take: a host state block whose
        text the plug-in's own reader accepts, with the root exactly "PARAMETERS". */
    bool isAcceptableState (const std::uint8_t* data, std::size_t size)
    {
        const auto xml = parseHostState (data, (int) size);
        return xml != nullptr && xml->getTagName() == "PARAMETERS";
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Inputs a little beyond the loader's own size limit still run, so the limit is tried too.
    if (size > SavedDocumentLimits::maxBytes + 64)
        return -1;

    auto& in = FuzzRig::instances();
    in.startInput();

    in.target.setStateInformation (data, (int) size);

    FuzzRig::checkAfterRestore (in, ! isAcceptableState (data, size));
    return 0;
}
