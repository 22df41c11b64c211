/*
 * Turns the command-line arguments into a RenderOptions or a one-line error, and holds the help
 * and version texts. parseCommandLine goes through the arguments once, sorting them into options
 * and positional paths, with parseNumber and parseSetting checking single values. Rules that
 * involve several options are checked after that pass, since the options may come in any order. No
 * file is opened and no program or parameter name is looked up.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

std::optional<double> parseNumber (const std::string& text)
{
    // An empty text has to be caught here: strtod would give 0 with `end` at the end of the text,
    // which passes the check below. strtod also skips leading spaces, which a strict number may
    // not have.
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return std::nullopt;

    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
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

// The limits and defaults in this text are typed by hand: 512 repeats RenderOptions::blockSize, 24
// its sample format and 3600 longestFixedTail. Change them together.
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

    // Splits at the first '=', so "a=b=c" gives the ID "a" and the value "b=c". Returns an empty
    // string on success, which the caller takes as no error.
    std::string parseSetting (const std::string& text, RenderOptions& options)
    {
        const auto equals = text.find ('=');
        if (equals == std::string::npos || equals == 0)
            return "--set needs ID=VALUE, got '" + text + "'";

        // The value may be a number or a value name: both are checked against the parameter set.
        options.settings.emplace_back (text.substr (0, equals), text.substr (equals + 1));
        return {};
    }
}

// Stops at the first error, leaving in the options what was read up to then. A repeated option
// overwrites its earlier value, except --set, whose settings add up in the order given.
ParsedCommandLine parseCommandLine (const std::vector<std::string>& arguments)
{
    ParsedCommandLine result;
    auto& options = result.options;
    std::vector<std::string> positional;

    // The branches below that read *value rely on their option being in this list; one left out
    // would reach its branch with no value to read.
    static const std::vector<std::string> optionsWithValue {
        "--program", "--preset", "--set", "--tempo", "--cv", "--block", "--bits", "--plot", "--demo", "--tail"
    };

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        std::string name = arguments[i];
        std::optional<std::string> value;

        // Whatever does not begin with "--" counts as a path, even "-x", and so does a bare "--".
        if (! startsWith (name, "--") || name == "--")
        {
            positional.push_back (name);
            continue;
        }

        // Both "--tempo 120" and "--tempo=120".
        if (const auto equals = name.find ('='); equals != std::string::npos)
        {
            // The value is taken first because the next line cuts it off the name. For
            // "--set=tubePath=Both" it is "tubePath=Both", which parseSetting splits again.
            value = name.substr (equals + 1);
            name = name.substr (0, equals);
        }

        const bool takesValue = std::find (optionsWithValue.begin(), optionsWithValue.end(), name)
                                != optionsWithValue.end();

        if (takesValue && ! value)
        {
            if (i + 1 >= arguments.size())
            {
                result.error = name + " needs a value";
                return result;
            }

            // The next argument is taken whatever it looks like, so "--tail -1" gets as far as the
            // range check. Moving i on keeps it from being read again as an option or path.
            value = arguments[++i];
        }
        else if (! takesValue && value)
        {
            result.error = name + " takes no value";
            return result;
        }

        std::string error;

        if (name == "--program")          options.program = *value;
        else if (name == "--preset")      options.presetPath = *value;
        else if (name == "--cv")          options.cvPath = *value;
        else if (name == "--plot")        options.plotPath = *value;
        else if (name == "--demo")        options.demoFolder = *value;
        else if (name == "--set")         error = parseSetting (*value, options);
        else if (name == "--no-tail")     { options.tail = RenderOptions::Tail::fixed; options.tailSeconds = 0.0; }
        else if (name == "--version")     options.version = true;
        else if (name == "--tail")
        {
            // parseNumber gives nothing for "auto", so that word has to be tested before the
            // missing number is reported as an error. Of several --tail and --no-tail options the
            // last one counts.
            const auto seconds = parseNumber (*value);
            if (*value == "auto")
                options.tail = RenderOptions::Tail::automatic;
            else if (! seconds || *seconds < 0.0 || *seconds > longestFixedTail)
                error = "--tail takes seconds from 0 to " + std::to_string ((int) longestFixedTail) + " or 'auto', got '" + *value + "'";
            else
            {
                options.tail = RenderOptions::Tail::fixed;
                options.tailSeconds = *seconds;
            }
        }
        else if (name == "--mono-out")    options.monoOut = true;
        else if (name == "--verbose")     options.verbose = true;
        else if (name == "--list-programs") options.listPrograms = true;
        else if (name == "--list-params") options.listParams = true;
        else if (name == "--help")        options.help = true;
        else if (name == "--tempo")
        {
            const auto bpm = parseNumber (*value);
            if (! bpm || *bpm <= 0.0)
                error = "tempo '" + *value + "' is not a positive number";
            else
                options.tempo = *bpm;
        }
        else if (name == "--block")
        {
            const auto size = parseNumber (*value);
            // The range is checked before the cast to int, so the cast is exact. "5e2" passes as
            // 500, while 512.5 fails the floor test.
            if (! size || *size < 1.0 || *size > 65536.0 || *size != std::floor (*size))
                error = "block size '" + *value + "' is not a whole number from 1 to 65536";
            else
                options.blockSize = (int) *size;
        }
        else if (name == "--bits")
        {
            if (*value == "16")                          options.format = SampleFormat::int16;
            else if (*value == "24")                     options.format = SampleFormat::int24;
            else if (*value == "32f" || *value == "32")  options.format = SampleFormat::float32;
            else error = "--bits must be 16, 24 or 32f, got '" + *value + "'";
        }
        else
        {
            error = "unknown option " + name + " (see --help)";
        }

        if (! error.empty())
        {
            result.error = error;
            return result;
        }
    }

    // These requests need no IN or OUT, so they return before the checks below. An error found
    // during the pass still comes first: "--help --bogus" fails.
    if (options.help || options.version || options.listPrograms || options.listParams)
        return result;

    if (! options.program.empty() && ! options.presetPath.empty())
    {
        result.error = "--program and --preset both set every parameter: give only one";
        return result;
    }

    // The demo returns here with or without an error, so its two paths stay empty and the check
    // for IN and OUT is not reached.
    if (! options.demoFolder.empty())
    {
        if (! positional.empty())
            result.error = "--demo makes its own input: give no IN or OUT";
        else if (! options.program.empty() || ! options.presetPath.empty())
            result.error = "--demo renders every factory program: --program and --preset do not apply";
        else if (! options.cvPath.empty() || ! options.plotPath.empty())
            result.error = "--cv and --plot need IN and OUT, not --demo";
        return result;
    }

    if (positional.size() != 2)
    {
        // positional[2] is read only when there are more than two paths, as the size is already
        // known not to be 2.
        result.error = positional.size() < 2 ? "need IN and OUT (see --help)"
                                             : "too many arguments: '" + positional[2] + "' (see --help)";
        return result;
    }

    options.inputPath = positional[0];
    options.outputPath = positional[1];
    return result;
}
