#pragma once

#include "EffectSettings.h"
#include "OfflineHost.h"
#include "RenderOptions.h"

#include <string>

// From the options to a render's settings and host conditions, and how they are described.

/** "16-bit dithered", "24-bit" or "32-bit float". */
std::string bitsLabel (SampleFormat format, bool dither);

/** Checks the program, preset and --set IDs against the real parameter set and fills
    `settings`; a one-line reason when one is unusable. */
std::string resolveSettings (const RenderOptions& options, EffectSettings& settings);

/** Every parameter's plain value in host order, so a verbose log reproduces the sound. */
juce::String parameterValues (VeskAudioProcessor& processor);

/** The host conditions the options ask for, with a note when the tempo is held in range. */
HostSetup hostSetup (const RenderOptions& options, double sampleRate);

/** Prints a note when the delay sync asks for more than the line holds at the render's tempo. */
void noteSyncedDelay (const VeskAudioProcessor& processor, const HostSetup& setup);

/** "133 bpm", or what the effect runs at without a play head. */
juce::String describeTempo (const HostSetup& setup);

/** "2.50 s", "off", or the rule of the automatic tail. */
juce::String describeTail (const HostSetup& setup);

/** The warning for an automatic tail cut at its limit while the output was still at `level`
    dBFS RMS. */
std::string describeCutTail (double level);

/** The block size, tail and tempo of a render, for --verbose and the plot's label. */
juce::String describeTiming (const HostSetup& setup);

/** Empty when a render may write `target`; else why not, naming it as `role` ("OUT x is a
    named pipe; ..."). */
std::string checkTarget (const std::string& role, const juce::File& target);
