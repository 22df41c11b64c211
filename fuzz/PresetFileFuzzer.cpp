// Feeds arbitrary files to the preset loader's path, the steps of the panel's LOAD: the file is
// parsed by parsePresetFile and, if its root is "PARAMETERS", replaces the parameter tree.
// Whatever the file holds, nothing may crash, hang or leak, and a refused file must leave the
// parameters as they were. (The panel itself cannot run here: on a refused file it opens an
// alert window.)

#include "FuzzRig.h"

#include "plugin/PresetFile.h"

namespace
{
    const juce::File& presetFile()
    {
        static const auto* file = new juce::File (juce::File::createTempFile (".xml"));
        return *file;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Inputs a little beyond the loader's own size limit still run, so the limit is tried too.
    if (size > SavedDocumentLimits::maxBytes + 64)
        return -1;

    auto& in = FuzzRig::instances();
    in.startInput();

    if (! presetFile().replaceWithData (data, size))
        FuzzRig::fail ("cannot write the preset file", presetFile().getFullPathName().toRawUTF8());

    const auto root = parsePresetFile (presetFile());
    const bool accepted = root != nullptr && in.target.restoreStateFromXml (*root);

    FuzzRig::checkAfterRestore (in, ! accepted);
    return 0;
}
