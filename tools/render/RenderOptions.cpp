#include "RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

std::optional<double> parseNumber (const std::string& text)
{
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);

    // Reject trailing garbage ("0.5x"), hex and the words strtod also takes ("nan", "inf").
    if (end != text.c_str() + text.size() || errno == ERANGE || ! std::isfinite (value)
        || text.find_first_of ("xXnN") != std::string::npos)
        return std::nullopt;

    return value;
}

std::string versionText()
{
    return std::string ("vesk-render ") + VESK_RENDER_VERSION;
}

std::string usageText()
{
    return
        "usage: vesk-render IN OUT [options]\n"
        "       vesk-render --demo DIR [--bits B] [--block N] [--tempo BPM] [--set ID=VALUE] [--tail T] [--mono-out]\n"
        "       vesk-render --list-programs | --list-params | --help | --version\n"
        "\n"
        "Runs the VESK effect offline over IN and writes OUT in the format its extension names\n"
        "(.wav, .aif/.aiff, .flac). IN (and --cv) may be WAV or AIFF with 8-, 16-, 24- or 32-bit\n"
        "integer or 32-bit float samples, or FLAC; mono or stereo; at 8000 to 384000 Hz.\n"
        "\n"
        "  --program N       factory program, 1-16 or its name (see --list-programs)\n"
        "  --preset FILE     a preset file saved by the plug-in's SAVE button\n"
        "  --set ID=VALUE    set one parameter to a plain value or one of its value names, such as\n"
        "                    effectMode=Flanger or tubePath=Both (see --list-params); repeatable,\n"
        "                    applied after --program or --preset\n"
        "  --tempo BPM       give the effect a host tempo, 1 to 999 (default: no play head)\n"
        "  --cv FILE         feed a mono or stereo file (same sample rate as IN) to the \"CV In\" bus\n"
        "  --block N         block size in samples (default 512)\n"
        "  --bits B          16, 24 (default) or 32f (32-bit float, WAV only)\n"
        "  --tail SECONDS    render this long past the end of IN (default 2.5, the effect's tail;\n"
        "                    at most 3600)\n"
        "  --tail auto       render on until the output stays below -90 dBFS for 100 ms (at most 60 s)\n"
        "  --no-tail         stop at the end of IN (the same as --tail 0)\n"
        "  --mono-out        run with a mono output bus and write a mono file\n"
        "  --plot FILE.png   draw the waveforms, the spectra and a spectrogram of the output into a PNG\n"
        "  --verbose         print the buses, tempo and settings used\n"
        "  --demo DIR        render a built-in test signal through all sixteen programs into DIR\n"
        "  --version         print the version\n"
        "\n"
        "Exit codes: 0 done, 1 a write or read failed during the render (nothing written),\n"
        "2 unusable input or options (nothing written).\n";
}

namespace
{
    bool startsWith (const std::string& text, const std::string& prefix)
    {
        return text.compare (0, prefix.size(), prefix) == 0;
    }

    // Each option's reader takes the value as typed (empty for a switch) and returns a one-line
    // reason when it is unusable.
    using OptionReader = std::string (*) (const std::string& value, RenderOptions& options);

    std::string readSetting (const std::string& text, RenderOptions& options)
    {
        const auto equals = text.find ('=');
        if (equals == std::string::npos || equals == 0)
            return "--set needs ID=VALUE, got '" + text + "'";

        // The value may be a number or a value name: both are checked against the parameter set.
        options.settings.emplace_back (text.substr (0, equals), text.substr (equals + 1));
        return {};
    }

    std::string readTail (const std::string& value, RenderOptions& options)
    {
        if (value == "auto")
        {
            options.tail = RenderOptions::Tail::automatic;
            return {};
        }

        const auto seconds = parseNumber (value);
        if (! seconds || *seconds < 0.0 || *seconds > longestFixedTail)
            return "--tail takes seconds from 0 to " + std::to_string ((int) longestFixedTail) + " or 'auto', got '" + value + "'";

        options.tail = RenderOptions::Tail::fixed;
        options.tailSeconds = *seconds;
        return {};
    }

    std::string readTempo (const std::string& value, RenderOptions& options)
    {
        const auto bpm = parseNumber (value);
        if (! bpm || *bpm <= 0.0)
            return "tempo '" + value + "' is not a positive number";

        options.tempo = *bpm;
        return {};
    }

    std::string readBlockSize (const std::string& value, RenderOptions& options)
    {
        const auto size = parseNumber (value);
        if (! size || *size < 1.0 || *size > 65536.0 || *size != std::floor (*size))
            return "block size '" + value + "' is not a whole number from 1 to 65536";

        options.blockSize = (int) *size;
        return {};
    }

    std::string readBits (const std::string& value, RenderOptions& options)
    {
        if (value == "8")                          options.format = SampleFormat::int8;
        else if (value == "16")                    options.format = SampleFormat::int16;
        else if (value == "24")                    options.format = SampleFormat::int24;
        else if (value == "32f" || value == "32")  options.format = SampleFormat::float32;
        else return "--bits must be 8, 16, 24 or 32f, got '" + value + "'";

        return {};
    }

    struct OptionSpec
    {
        const char* name;
        bool takesValue;
        OptionReader read;
    };

    const OptionSpec optionSpecs[] {
        { "--program",       true,  [] (const std::string& v, RenderOptions& o) { o.program = v; return std::string(); } },
        { "--preset",        true,  [] (const std::string& v, RenderOptions& o) { o.presetPath = v; return std::string(); } },
        { "--set",           true,  readSetting },
        { "--tempo",         true,  readTempo },
        { "--cv",            true,  [] (const std::string& v, RenderOptions& o) { o.cvPath = v; return std::string(); } },
        { "--block",         true,  readBlockSize },
        { "--bits",          true,  readBits },
        { "--tail",          true,  readTail },
        { "--no-tail",       false, [] (const std::string&, RenderOptions& o) { o.tail = RenderOptions::Tail::fixed; o.tailSeconds = 0.0; return std::string(); } },
        { "--mono-out",      false, [] (const std::string&, RenderOptions& o) { o.monoOut = true; return std::string(); } },
        { "--no-dither",     false, [] (const std::string&, RenderOptions& o) { o.dither = false; return std::string(); } },
        { "--plot",          true,  [] (const std::string& v, RenderOptions& o) { o.plotPath = v; return std::string(); } },
        { "--verbose",       false, [] (const std::string&, RenderOptions& o) { o.verbose = true; return std::string(); } },
        { "--demo",          true,  [] (const std::string& v, RenderOptions& o) { o.demoFolder = v; return std::string(); } },
        { "--list-programs", false, [] (const std::string&, RenderOptions& o) { o.listPrograms = true; return std::string(); } },
        { "--list-params",   false, [] (const std::string&, RenderOptions& o) { o.listParams = true; return std::string(); } },
        { "--help",          false, [] (const std::string&, RenderOptions& o) { o.help = true; return std::string(); } },
        { "-h",              false, [] (const std::string&, RenderOptions& o) { o.help = true; return std::string(); } },
        { "--version",       false, [] (const std::string&, RenderOptions& o) { o.version = true; return std::string(); } },
    };

    const OptionSpec* findOption (const std::string& name)
    {
        for (const auto& spec : optionSpecs)
            if (name == spec.name)
                return &spec;

        return nullptr;
    }

    /** Reads the option at arguments[i] ("--tempo 120" or "--tempo=120"), moving i past its
        value; a one-line reason when it is unknown or its value is missing or unusable. */
    std::string readOption (const std::vector<std::string>& arguments, size_t& i, RenderOptions& options)
    {
        std::string name = arguments[i];
        std::optional<std::string> value;

        if (const auto equals = name.find ('='); equals != std::string::npos)
        {
            value = name.substr (equals + 1);
            name = name.substr (0, equals);
        }

        const auto* spec = findOption (name);
        if (spec == nullptr)
            return "unknown option " + name + " (see --help)";

        if (spec->takesValue && ! value)
        {
            if (i + 1 >= arguments.size())
                return name + " needs a value";

            value = arguments[++i];
        }
        else if (! spec->takesValue && value)
        {
            return name + " takes no value";
        }

        return spec->read (value.value_or (std::string()), options);
    }

    bool onlyPrints (const RenderOptions& options)
    {
        return options.help || options.version || options.listPrograms || options.listParams;
    }

    /** The options that --demo cannot take, and the need for exactly IN and OUT otherwise. */
    std::string checkCombination (const std::vector<std::string>& positional, RenderOptions& options)
    {
        if (! options.program.empty() && ! options.presetPath.empty())
            return "--program and --preset both set every parameter: give only one";

        if (! options.demoFolder.empty())
        {
            if (! positional.empty())
                return "--demo makes its own input: give no IN or OUT";
            if (! options.program.empty() || ! options.presetPath.empty())
                return "--demo renders every factory program: --program and --preset do not apply";
            if (! options.cvPath.empty() || ! options.plotPath.empty())
                return "--cv and --plot need IN and OUT, not --demo";
            return {};
        }

        if (positional.size() != 2)
            return positional.size() < 2 ? "need IN and OUT (see --help)"
                                         : "too many arguments: '" + positional[2] + "' (see --help)";

        options.inputPath = positional[0];
        options.outputPath = positional[1];
        return {};
    }
}

ParsedCommandLine parseCommandLine (const std::vector<std::string>& arguments)
{
    ParsedCommandLine result;
    std::vector<std::string> positional;

    for (size_t i = 0; i < arguments.size() && result.error.empty(); ++i)
    {
        // "-h" is the one short option: any other word with a single dash is a file name.
        if ((startsWith (arguments[i], "--") && arguments[i] != "--") || arguments[i] == "-h")
            result.error = readOption (arguments, i, result.options);
        else
            positional.push_back (arguments[i]);
    }

    if (result.error.empty() && ! onlyPrints (result.options))
        result.error = checkCombination (positional, result.options);

    return result;
}
