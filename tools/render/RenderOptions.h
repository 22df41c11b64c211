#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

/** Output sample formats: 8-, 16- or 24-bit integers, or 32-bit float (WAV only). */
enum class SampleFormat { int8, int16, int24, float32 };

/** The bits per sample the format is written with. */
inline int bitsOf (SampleFormat format) noexcept
{
    switch (format)
    {
        case SampleFormat::int8:    return 8;
        case SampleFormat::int16:   return 16;
        case SampleFormat::int24:   return 24;
        case SampleFormat::float32: break;
    }
    return 32;
}

/** Everything the command line asks for, as typed: nothing is looked up or opened here. */
struct RenderOptions
{
    std::string inputPath;
    std::string outputPath;
    std::string demoFolder;   // non-empty: render the built-in demo into this folder

    std::string program;      // a number 1-16 or a program name, as typed
    std::string presetPath;
    std::vector<std::pair<std::string, std::string>> settings; // --set ID=VALUE as typed, in order

    std::optional<double> tempo;  // none: no play head at all
    std::string cvPath;
    std::string plotPath;

    int blockSize = 512;
    SampleFormat format = SampleFormat::int24;
    enum class Tail { fixed, automatic } tail = Tail::automatic;
    double tailSeconds = 0.0; // for Tail::fixed
    bool monoOut = false;
    bool dither = true;       // 8- and 16-bit output only
    bool verbose = false;

    bool listPrograms = false;
    bool listParams = false;
    bool help = false;
    bool version = false;
};

/** The longest fixed tail --tail takes, in seconds. */
constexpr double longestFixedTail = 3600.0;

/** The outcome of reading the command line: the options, or a one-line reason they are unusable. */
struct ParsedCommandLine
{
    RenderOptions options;
    std::string error; // empty when the command line is usable
};

/** Reads the arguments after the program name. Checks the syntax and the numbers only. */
ParsedCommandLine parseCommandLine (const std::vector<std::string>& arguments);

/** Strict decimal number: the whole text must be a finite number ("0.5", "-1", "2e-3"). */
std::optional<double> parseNumber (const std::string& text);

/** The text printed by --help and, on stderr, when no arguments are given. */
std::string usageText();

/** The line printed by --version: "vesk-render X.Y.Z". */
std::string versionText();
