#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

/** A short stereo test signal made in memory: plucked-string notes panned across the field, a
    kick-like thump, a noisy snap and a closing chord that fades out, four seconds, peaking at
    -6 dBFS.
    The same rate always gives the same samples. */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);

/** A file name made of a program name: "Tape drift / Wide" gives "tape-drift-wide". */
std::string fileNameSlug (const std::string& name);
