/*
 * Turns the words of the command line into a RenderOptions. parseCommandLine walks the words in
 * order: readOption finds each option's row in a table and calls the reader function stored there,
 * and the remaining words are collected as file names. When the walk ends without an error,
 * checkCombination applies the rules that need the whole line and stores the two paths. Failures
 * travel as text: an empty string means success, and the first non-empty one stops the walk and is
 * handed back in ParsedCommandLine::error.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

// The result is all or nothing: text that is only partly a number gives no value, never the part
// that could be read. The option readers rely on this and test only for a missing value and their
// own range.
std::optional<double> parseNumber (const std::string& text)
{
    // strtod skips leading white space, so " 5" would otherwise pass. The empty test has to come
    // first because front() needs at least one character, and the cast is needed because isspace
    // is undefined for negative char values.
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return std::nullopt;

    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make a good number look bad.
    errno = 0;
    char* end = nullptr;
    // `end` is left at the first character not used: for "12ms" it points at the "m", short of the
    // end of the text. "1e999" is used up whole but sets ERANGE.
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

// The limits and defaults in this text are typed out by hand. A change to longestFixedTail, to the
// range in readBlockSize, to a default in RenderOptions or to a row of optionSpecs has to be
// repeated here.
std::string usageText()
{
    // Kept in the layout help2man reads, which makes the manual page from it at build time.
    return
        "Usage: vesk-render IN OUT [OPTION]...\n"
        "  or:  vesk-render --demo DIR [OPTION]...\n"
        "  or:  vesk-render --list-programs | --list-params | --help | --version\n"
        "Run the VESK-DEMO effect offline over IN, block by block as a host runs it, and\n"
        "write OUT in the format its extension names (.wav, .aif or .aiff, .flac).\n"
        "\n"
        "IN (and the --cv file) may be WAV (also RF64) or AIFF/AIFF-C with 8-, 16-, 24-\n"
        "or 32-bit integer or 32-bit float samples, or FLAC; mono or stereo; at\n"
        "8000 to 384000 Hz. OUT is written to a temporary file beside it and renamed\n"
        "into place once complete; it must be a regular file or a new path.\n"
        "\n"
        "Settings:\n"
        "  --program N        factory program, 1 to 16 or its name (see --list-programs)\n"
        "  --preset FILE      a preset file saved by the plug-in's SAVE button (at most\n"
        "                     1 MiB)\n"
        "  --set ID=VALUE     set one parameter to a plain value or one of its value\n"
        "                     names, such as effectMode=Flanger, tubePath=Both or\n"
        "                     shape=Sine (see --list-params); repeatable, applied after\n"
        "                     --program or --preset\n"
        "\n"
        "Host:\n"
        "  --tempo BPM        the host's tempo, held within 1 to 999 bpm; without it the\n"
        "                     effect has no play head and runs at 120 bpm\n"
        "  --cv FILE          feed a mono or stereo file at the rate of IN to the \"CV In\"\n"
        "                     bus (a stereo file is summed to mono)\n"
        "  --block N          block size in samples, 1 to 65536 (default 512)\n"
        "\n"
        "Tail:\n"
        "  --tail auto        render on until the effect holds nothing above -90 dBFS (in\n"
        "                     its line or any state) and its output has stayed below that\n"
        "                     for 100 ms; at most 60 s, with a warning if it still sounds\n"
        "                     then (the default)\n"
        "  --tail SECONDS     render this long past the end of IN, 0 to 3600\n"
        "  --no-tail          stop at the end of IN (the same as --tail 0)\n"
        "\n"
        "Output:\n"
        "  --bits B           8, 16, 24 (default) or 32f (32-bit float, WAV only); 8 and\n"
        "                     16 bits are dithered with triangular (TPDF) noise\n"
        "  --no-dither        round 8- and 16-bit samples without dither\n"
        "  --mono-out         run with a mono output bus and write a mono file\n"
        "  --plot FILE.png    draw the waveforms and spectra of input and output and a\n"
        "                     spectrogram of the output (time in s, frequency in Hz,\n"
        "                     level in dBFS) into a PNG image\n"
        "  --verbose          print the buses, the tempo, the settings and every\n"
        "                     parameter's value\n"
        "\n"
        "Other:\n"
        "  --demo DIR         render a built-in test signal through all sixteen factory\n"
        "                     programs into DIR\n"
        "  --list-programs    list the sixteen factory programs\n"
        "  --list-params      list every parameter's ID, range, default, unit and value\n"
        "                     names\n"
        "  -h, --help         print this help\n"
        "  --version          print the version\n"
        "\n"
        "Exit status:\n"
        "  0    done\n"
        "  1    the render failed under way: a write did not complete (\"could not write\n"
        "       OUT: REASON\") or IN or the CV file failed while it was read (\"could not\n"
        "       read IN: REASON\"); nothing is left behind\n"
        "  2    unusable input or options: one line says why, and nothing is written\n";
}

namespace
{
    // compare looks at no more than prefix.size() characters, and a text shorter than the prefix
    // compares as different, so the length needs no test of its own.
    bool startsWith (const std::string& text, const std::string& prefix)
    {
        return text.compare (0, prefix.size(), prefix) == 0;
    }

    // Each option's reader takes the value as typed (empty for a switch) and returns a one-line
    // reason when it is unusable.
    using OptionReader = std::string (*) (const std::string& value, RenderOptions& options);

    // Splits at the first '=', so a value may itself contain one. "shape=Sine" is stored as the
    // pair "shape" and "Sine"; "shape=" is accepted here with an empty value.
    std::string readSetting (const std::string& text, RenderOptions& options)
    {
        const auto equals = text.find ('=');
        // An '=' in first place would leave an empty ID, so "=5" is refused like a text without
        // any '='.
        if (equals == std::string::npos || equals == 0)
            return "--set needs ID=VALUE, got '" + text + "'";

        // The value may be a number or a value name: both are checked against the parameter set.
        options.settings.emplace_back (text.substr (0, equals), text.substr (equals + 1));
        return {};
    }

    // Sets the tail mode and, for a number, the length. A later --tail or --no-tail replaces the
    // mode chosen before it.
    std::string readTail (const std::string& value, RenderOptions& options)
    {
        // tailSeconds keeps whatever an earlier option gave it, which does no harm because the
        // length counts only in the fixed mode.
        if (value == "auto")
        {
            options.tail = RenderOptions::Tail::automatic;
            return {};
        }

        const auto seconds = parseNumber (value);
        // Both ends are allowed: 0 and 3600 pass. The test for a missing number must stay first,
        // since the others read through the optional.
        if (! seconds || *seconds < 0.0 || *seconds > longestFixedTail)
            return "--tail takes seconds from 0 to " + std::to_string ((int) longestFixedTail) + " or 'auto', got '" + value + "'";

        options.tail = RenderOptions::Tail::fixed;
        options.tailSeconds = *seconds;
        return {};
    }

    // Only the sign is checked. A tempo such as 5000 passes here and is brought into range later,
    // when hostSetup calls heldTempo.
    std::string readTempo (const std::string& value, RenderOptions& options)
    {
        const auto bpm = parseNumber (value);
        if (! bpm || *bpm <= 0.0)
            return "tempo '" + value + "' is not a positive number";

        options.tempo = *bpm;
        return {};
    }

    // The text is read as a double and then tested for being whole, so "512" and "5.12e2" both
    // give 512 while "512.5" is refused.
    std::string readBlockSize (const std::string& value, RenderOptions& options)
    {
        const auto size = parseNumber (value);
        if (! size || *size < 1.0 || *size > 65536.0 || *size != std::floor (*size))
            return "block size '" + value + "' is not a whole number from 1 to 65536";

        // The range test above keeps this conversion within what an int can hold.
        options.blockSize = (int) *size;
        return {};
    }

    // The comparison is with the text, not with a number, so "24.0" is refused. "32" is taken as
    // another spelling of "32f": both select float.
    std::string readBits (const std::string& value, RenderOptions& options)
    {
        if (value == "8")                          options.format = SampleFormat::int8;
        else if (value == "16")                    options.format = SampleFormat::int16;
        else if (value == "24")                    options.format = SampleFormat::int24;
        else if (value == "32f" || value == "32")  options.format = SampleFormat::float32;
        else return "--bits must be 8, 16, 24 or 32f, got '" + value + "'";

        return {};
    }

    // One row of the option table. readOption settles whether a value is required or forbidden
    // before it calls `read`, so a reader need not check that itself.
    struct OptionSpec
    {
        // The full spelling with its dashes; findOption compares it whole, so shortened names are
        // unknown options.
        const char* name;
        bool takesValue;
        // A plain function pointer, so the lambdas in the table cannot capture anything and have
        // to return exactly std::string.
        OptionReader read;
    };

    // Rows that take a name or path store it unchecked. A repeated option overwrites its earlier
    // value, except --set, which appends. --tail and --no-tail write the same fields, so the later
    // of the two wins.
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

    // Returns a pointer into the constant table, which stays valid for the whole run, or null for
    // an unknown name.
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
        // A copy, because the part from '=' on is cut off below.
        std::string name = arguments[i];
        // Tells "--plot=" (a value that is empty) from "--plot" (no value yet, so the next word is
        // taken).
        std::optional<std::string> value;

        // Only the first '=' separates name from value: "--set=shape=Sine" becomes "--set" with
        // the value "shape=Sine", which readSetting then splits again.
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
            // The option is the last word, so there is nothing after it to take.
            if (i + 1 >= arguments.size())
                return name + " needs a value";

            // The next word is taken whatever it looks like, so "--tail -1" reaches readTail and
            // gets its message about the range. Moving i here keeps the caller's loop from reading
            // the value as a word of its own.
            value = arguments[++i];
        }
        else if (! spec->takesValue && value)
        {
            // "--verbose=1" ends here, and so does "--verbose=", whose value is empty but present.
            return name + " takes no value";
        }

        return spec->read (value.value_or (std::string()), options);
    }

    // These requests need no IN or OUT, so parseCommandLine leaves out checkCombination for them
    // and file names given beside them are ignored.
    bool onlyPrints (const RenderOptions& options)
    {
        return options.help || options.version || options.listPrograms || options.listParams;
    }

    /** The options that --demo cannot take, and the need for exactly IN and OUT otherwise. */
    std::string checkCombination (const std::vector<std::string>& positional, RenderOptions& options)
    {
        // Tested before --demo is looked at, so this message is also the one given when both
        // appear together with --demo.
        if (! options.program.empty() && ! options.presetPath.empty())
            return "--program and --preset both set every parameter: give only one";

        // A demo takes no file names and none of the options refused below; others, such as
        // --tempo or --bits, may be combined with it.
        if (! options.demoFolder.empty())
        {
            if (! positional.empty())
                return "--demo makes its own input: give no IN or OUT";
            if (! options.program.empty() || ! options.presetPath.empty())
                return "--demo renders every factory program: --program and --preset do not apply";
            if (! options.cvPath.empty() || ! options.plotPath.empty())
                return "--cv and --plot need IN and OUT, not --demo";
            // inputPath and outputPath stay empty for a demo.
            return {};
        }

        // positional[2] is read only when there are more than two words, so it exists. It names
        // the first word too many.
        if (positional.size() != 2)
            return positional.size() < 2 ? "need IN and OUT (see --help)"
                                         : "too many arguments: '" + positional[2] + "' (see --help)";

        options.inputPath = positional[0];
        options.outputPath = positional[1];
        return {};
    }
}

// On an error, the options hold what was read before the faulty word, so the caller has to look at
// `error` before using them.
ParsedCommandLine parseCommandLine (const std::vector<std::string>& arguments)
{
    ParsedCommandLine result;
    std::vector<std::string> positional;

    // readOption may move i on past a value. A bare "--" is collected as a file name and does not
    // end the options.
    for (size_t i = 0; i < arguments.size() && result.error.empty(); ++i)
    {
        // "-h" is the one short option: any other word with a single dash is a file name.
        if ((startsWith (arguments[i], "--") && arguments[i] != "--") || arguments[i] == "-h")
            result.error = readOption (arguments, i, result.options);
        else
            positional.push_back (arguments[i]);
    }

    // An unusable option is reported even beside --help: "--help --bogus" gives the error.
    if (result.error.empty() && ! onlyPrints (result.options))
        result.error = checkCombination (positional, result.options);

    return result;
}
