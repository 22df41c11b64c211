// Writes the LV2 bundle's Turtle files beside the plug-in's binary:
//   vesk-lv2-bundle BUNDLE_FOLDER BINARY_FILE_NAME VERSION

#include "BundleTurtle.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
    bool writeFile (const std::string& path, const std::string& text)
    {
        // Binary mode keeps the line ends as "\n" on every platform, and an existing file is
        // replaced.
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a write that fails only then still shows in the test
        // below.
        out.close();

        if (! out)
            std::fprintf (stderr, "vesk-lv2-bundle: could not write %s\n", path.c_str());

        return static_cast<bool> (out);
    }
}

int main (int argc, char** argv)
{
    // The program's name counts as the first argument. Wrong usage returns 2, a failed write 1.
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: vesk-lv2-bundle BUNDLE_FOLDER BINARY_FILE_NAME VERSION\n");
        return 2;
    }

    const std::string folder = std::string (argv[1]) + "/";
    const bundleTurtle::Bundle bundle { argv[2], argv[3] };

    // The first failure stops the chain, and files written before it stay.
    const bool written = writeFile (folder + "manifest.ttl", bundleTurtle::manifest (bundle))
                      && writeFile (folder + "dsp.ttl", bundleTurtle::plugin (bundle))
                      && writeFile (folder + "ui.ttl", bundleTurtle::ui (bundle))
                      && writeFile (folder + "presets.ttl", bundleTurtle::presets (bundle));

    return written ? 0 : 1;
}
