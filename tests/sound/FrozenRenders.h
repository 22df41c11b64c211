#pragma once

#include "engine/EngineControls.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** The settings of one frozen render: a control record, a sample rate and how it is driven. */
struct FrozenRenderCase
{
    std::string name;         // also the fixture's file name, without extension
    EngineControls controls;
    double sampleRate = 48000.0;
    bool cvConnected = false; // a "CV In" bus carrying a slow ramp
    float inputGain = 1.0f;   // scales the test signal; above 1 drives the input stage hot
    bool automated = false;   // from the block after 0.2 s on, the controls are `later`
    EngineControls later;
};

/** A render: channel-major samples (all of the left channel, then all of the right). */
struct FrozenRender
{
    double sampleRate = 0.0;
    int channels = 0;
    int frames = 0;
    std::vector<float> samples;

    float at (int channel, int frame) const { return samples[(size_t) channel * (size_t) frames + (size_t) frame]; }
};

/** Every factory program and every effect mode at defaults at 48 kHz, one program at 44.1 and 96
    kHz, and variants that reach the choices, switches and modulation paths the programs leave out. */
std::vector<FrozenRenderCase> frozenRenderCases();

/** Half a second of the fixed test signal through a fresh processor in 512-sample blocks. */
FrozenRender renderFrozenCase (const FrozenRenderCase& c, bool referenceMaths);

/** The fixture file of a case inside `folder`. */
juce::File frozenRenderFile (const juce::File& folder, const FrozenRenderCase& c);

/** Writes and reads the fixture format, one zlib stream (JUCE's GZIP streams) holding "VSKR",
    version 1, rate, channels and frames as little-endian 32-bit integers, then the samples'
    exact float bits as four byte planes, lowest byte first, each channel-major. */
bool writeFrozenRender (const juce::File& file, const FrozenRender& render);
bool readFrozenRender (const juce::File& file, FrozenRender& render);
