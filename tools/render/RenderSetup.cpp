/*
 * Turns the parsed options into what a render runs with, namely the program, preset and parameter
 * values in EffectSettings and the rate, block size, tail and tempo in HostSetup, and puts the
 * same facts into words for logs, labels and warnings. resolveSettings and checkTarget return
 * their reason as text, empty when all is well, while hostSetup and noteSyncedDelay print a note
 * and let the render go on.
 */
#include "RenderSetup.h"

#include "AudioFiles.h"
#include "Console.h"

#include "plugin/Parameters.h"

// "dithered" appears only up to longestDitheredWord bits, whatever the flag says, because the flag
// is on by default for wider formats too.
std::string bitsLabel (SampleFormat format, bool dither)
{
    if (format == SampleFormat::float32)
        return "32-bit float";

    const int bits = bitsOf (format);
    return std::to_string (bits) + "-bit" + (dither && bits <= longestDitheredWord ? " dithered" : "");
}

// Stops at the first problem, with `settings` filled up to that point, so it must not be used when
// a reason is returned.
std::string resolveSettings (const RenderOptions& options, EffectSettings& settings)
{
    std::string error;

    // 0 stands for "no such program"; the lookup has then put the reason into `error`.
    if (! options.program.empty())
        if ((settings.programNumber = findFactoryProgram (options.program, error)) == 0)
            return error;

    if (! options.presetPath.empty())
    {
        const auto file = fileFromArgument (options.presetPath);
        if ((settings.preset = readPresetFile (file, error)) == nullptr)
            return error;

        settings.presetName = file.getFileName();
    }

    for (const auto& [id, text] : options.settings)
    {
        float value = 0.0f;
        if (! readParameterValue (id, text, value, error))
            return error;

        // Values are kept in the order typed, so an ID given twice has two entries.
        settings.values.emplace_back (juce::String (id), value);
    }

    return {};
}

juce::String parameterValues (VeskAudioProcessor& processor)
{
    juce::StringArray values;
    for (const auto& spec : parameterSpecs)
        values.add (juce::String (spec.id) + "="
                    + formatValue (processor.parameters.getRawParameterValue (spec.id)->load()));
    return values.joinIntoString (" ");
}

juce::String describeTempo (const HostSetup& setup)
{
    return setup.tempo ? juce::String (formatValue (*setup.tempo)) + " bpm"
                       : "none (no play head: the effect runs at " + juce::String (formatValue (tempoWithoutPlayHead)) + " bpm)";
}

HostSetup hostSetup (const RenderOptions& options, double sampleRate)
{
    HostSetup setup;
    setup.sampleRate = sampleRate;
    setup.blockSize = options.blockSize;
    setup.tailMode = options.tail == RenderOptions::Tail::automatic ? TailMode::automatic : TailMode::fixed;
    setup.tailSeconds = options.tailSeconds;
    setup.monoOut = options.monoOut;

    // Without --tempo the optional stays empty, which describeTempo reads as no play head.
    if (options.tempo)
    {
        std::string note;
        setup.tempo = heldTempo (*options.tempo, note);
        if (! note.empty())
            printNotes ({ note });
    }

    return setup;
}

juce::String describeTail (const HostSetup& setup)
{
    if (setup.tailMode == TailMode::fixed)
        return setup.tailSeconds > 0.0 ? juce::String (seconds (setup.tailSeconds)) : juce::String ("off");

    return "auto (until the effect holds nothing above -90 dBFS, at most " + juce::String (formatValue (longestAutomaticTail)) + " s)";
}

std::string describeCutTail (double level)
{
    return "the tail stops at the " + formatValue (longestAutomaticTail) + " s limit of --tail auto while the effect still sounds ("
           + juce::String (level, 1).toStdString() + " dBFS RMS over its last second); give --tail SECONDS for a longer one";
}

juce::String describeTiming (const HostSetup& setup)
{
    return "block " + juce::String (setup.blockSize) + ", tail " + describeTail (setup) + ", tempo " + describeTempo (setup);
}

std::string checkTarget (const std::string& role, const juce::File& target)
{
    const auto kind = whyNotWritable (target);
    return kind.empty() ? std::string()
                        : role + " " + pathOf (target) + " is " + kind + "; vesk-render writes only to a regular file or a new path";
}

// Without a play head the check uses tempoWithoutPlayHead, the same tempo that describeTempo
// names.
void noteSyncedDelay (const VeskAudioProcessor& processor, const HostSetup& setup)
{
    if (const auto note = syncedDelayNote (processor, setup.tempo.value_or (tempoWithoutPlayHead)); ! note.empty())
        printNotes ({ note });
}
