/*
 * Holds the expected identity, range, step, default and value labels of each parameter as constant
 * rows that tests can compare with what a plug-in reports. The position of a row is part of the
 * expectation, as the rows stand in host order. Ranges and defaults are in plain units, so a
 * normalised value has to be converted before it is compared.
 */
#pragma once

#include <string>
#include <vector>

/** The 38 parameters as users and hosts know them, in the host's order: written out here, not
    taken from the plug-in's code, so a plug-in or a bundle that drifts from the parameter set
    fails. Plain C++, as the LV2 tests read it without linking JUCE. */
enum class Kind { floating, choice, toggle };

// An aggregate filled by position: a field added or moved here must be added or moved in every row
// below, and two neighbouring floats that swap places still compile.
struct ExpectedParameter
{
    // The key that saved documents and the factory program table use. Like the name it is a bare
    // pointer, so compare its text, not its address.
    const char* id;
    const char* name;
    Kind kind;
    // A step of 0 marks a continuous range. Otherwise the values run from the minimum in steps:
    // syncTime, 0 to 6 by 1, has seven. A default is in the same units, as with fast, 5.2 between
    // 0.1 and 15.
    float minimum, maximum, step, defaultValue;
    // The scale points' labels, value 0 first: a choice's choices and a stepped float's steps.
    std::vector<std::string> labels;
};

// Where a row has labels, its minimum is 0 and its step 1, so the label's index is the value and
// there are maximum + 1 of them: sync runs to 7 and has eight, with "1 beat" at 4. Changing a
// maximum means changing the list too. The toggle and the finely stepped floats leave it empty.
// The tap defaults are unrounded sevenths: offset1 is about 0.142857, between the steps 0.142 and
// 0.143, so an exact comparison with a value snapped to the step would not match.
inline const ExpectedParameter parameterTable[] {
    { "delayTime",    "Delay Time",          Kind::floating, 0, 1, 0, 0.42f, {} },
    { "effectMode",   "Effect Mode",         Kind::choice,   0, 2, 1, 0, { "BBD Delay", "Flanger", "Vintage Ensemble" } },
    { "feedback",     "Feedback",            Kind::floating, 0, 1, 0, 0.32f, {} },
    { "overdrive",    "Tube Drive",          Kind::floating, 0, 1, 0, 0.34f, {} },
    { "colour",       "Colour",              Kind::floating, 0, 1, 0, 0.58f, {} },
    { "inLevel",      "Input Level",         Kind::floating, 0, 1, 0, 0.68f, {} },
    { "modFreq",      "LFO Rate",            Kind::floating, 0, 1, 0, 0.28f, {} },
    { "cvLevel",      "Mod Depth",           Kind::floating, 0, 1, 0, 0.62f, {} },
    { "dryWet",       "Mix",                 Kind::floating, 0, 1, 0, 0.52f, {} },
    { "output",       "Output",              Kind::floating, 0, 1, 0, 0.78f, {} },
    { "range",        "BBD Stage",           Kind::choice,   0, 1, 1, 0, { "1024 (20 ms)", "4096 (200 ms)" } },
    { "cvSource",     "CV Source",           Kind::choice,   0, 3, 1, 0, { "Ensemble Dual-LFO", "Internal LFO", "Analog Drift", "Sample & Hold" } },
    { "phaseInvert",  "Out-of-Phase Chorus", Kind::toggle,   0, 1, 1, 1, {} },
    { "syncTime",     "Delay sync",          Kind::floating, 0, 6, 1, 0, { "Free", "1/64 beat", "1/32 beat", "1/16 beat", "1/8 beat", "1/4 beat", "1/2 beat" } },
    { "imperfection", "Clock noise",         Kind::floating, 0, 1, 0.001f, 0.06f, {} },
    { "negative",     "Negative FB",         Kind::floating, 0, 1, 1, 0, { "Off", "On" } },
    { "resonance",    "Resonance",           Kind::floating, 0, 1, 0.001f, 0.15f, {} },
    { "width",        "Width",               Kind::floating, 0, 2, 0.001f, 1, {} },
    { "fast",         "Fast Hz",             Kind::floating, 0.1f, 15, 0.001f, 5.2f, {} },
    { "offset1",      "Tap 1",               Kind::floating, 0, 1, 0.001f, 1.0f / 7.0f, {} },
    { "offset2",      "Tap 2",               Kind::floating, 0, 1, 0.001f, 2.0f / 7.0f, {} },
    { "offset3",      "Tap 3",               Kind::floating, 0, 1, 0.001f, 3.0f / 7.0f, {} },
    { "offset4",      "Tap 4",               Kind::floating, 0, 1, 0.001f, 4.0f / 7.0f, {} },
    { "offset5",      "Tap 5",               Kind::floating, 0, 1, 0.001f, 5.0f / 7.0f, {} },
    { "offset6",      "Tap 6",               Kind::floating, 0, 1, 0.001f, 6.0f / 7.0f, {} },
    { "bias",         "Bias",                Kind::floating, -0.5f, 0.5f, 0.001f, 0.12f, {} },
    { "warmth",       "Warmth",              Kind::floating, 0, 1, 0.001f, 0.35f, {} },
    { "tubeMix",      "Tube mix",            Kind::floating, 0, 1, 0.001f, 0.68f, {} },
    { "trim",         "Tube level",          Kind::floating, 0, 1.5f, 0.001f, 0.78f, {} },
    { "shape",        "Waveform",            Kind::floating, 0, 5, 1, 0, { "Sine", "Triangle", "Saw", "Square", "Random", "S & H" } },
    { "sync",         "LFO sync",            Kind::floating, 0, 7, 1, 0, { "Free", "8 beats", "4 beats", "2 beats", "1 beat", "1/2 beat", "1/4 beat", "1/8 beat" } },
    { "phase",        "Phase",               Kind::floating, 0, 1, 0.001f, 0, {} },
    { "stereo",       "Stereo phase",        Kind::floating, 0, 1, 0.001f, 0.25f, {} },
    { "target",       "Mod target",          Kind::floating, 0, 5, 1, 0, { "Off", "Feedback", "Colour", "Drive", "Time", "Mix" } },
    { "amount",       "Amount",              Kind::floating, -1, 1, 0.001f, 0.25f, {} },
    { "tubePath",     "Tube path",           Kind::floating, 0, 2, 1, 0, { "Both", "Output", "Return" } },
    { "filterPath",   "Filter path",         Kind::floating, 0, 2, 1, 0, { "Both", "Output", "Return" } },
    { "cross",        "Cross return",        Kind::floating, 0, 1, 1, 0, { "Off", "On" } },
};
