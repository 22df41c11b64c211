#include "Parameters.h"

namespace
{
    using K = ParameterSpec::Kind;
}

const std::array<ParameterSpec, numParameters> parameterSpecs { {
    { "delayTime",    "Delay Time",          K::floating, 0.0f, 1.0f, 0.0f, 0.42f, "" },
    { "effectMode",   "Effect Mode",         K::choice,   0.0f, 2.0f, 1.0f, 0.0f,  "BBD Delay|Flanger|Vintage Ensemble" },
    { "feedback",     "Feedback",            K::floating, 0.0f, 1.0f, 0.0f, 0.32f, "" },
    { "overdrive",    "Tube Drive",          K::floating, 0.0f, 1.0f, 0.0f, 0.34f, "" },
    { "colour",       "Colour",              K::floating, 0.0f, 1.0f, 0.0f, 0.58f, "" },
    { "inLevel",      "Input Level",         K::floating, 0.0f, 1.0f, 0.0f, 0.68f, "" },
    { "modFreq",      "LFO Rate",            K::floating, 0.0f, 1.0f, 0.0f, 0.28f, "" },
    { "cvLevel",      "Mod Depth",           K::floating, 0.0f, 1.0f, 0.0f, 0.62f, "" },
    { "dryWet",       "Mix",                 K::floating, 0.0f, 1.0f, 0.0f, 0.52f, "" },
    { "output",       "Output",              K::floating, 0.0f, 1.0f, 0.0f, 0.78f, "" },
    { "range",        "BBD Stage",           K::choice,   0.0f, 1.0f, 1.0f, 0.0f,  "1024 (20 ms)|4096 (200 ms)" },
    { "cvSource",     "CV Source",           K::choice,   0.0f, 3.0f, 1.0f, 0.0f,  "Ensemble Dual-LFO|Internal LFO|Analog Drift|Sample & Hold" },
    { "phaseInvert",  "Out-of-Phase Chorus", K::toggle,   0.0f, 1.0f, 1.0f, 1.0f,  "" },
    { "syncTime",     "Delay sync",          K::floating, 0.0f, 6.0f, 1.0f, 0.0f,  "" },
    { "imperfection", "Clock noise",         K::floating, 0.0f, 1.0f, 0.001f, 0.06f, "" },
    { "negative",     "Negative FB",         K::floating, 0.0f, 1.0f, 1.0f, 0.0f,  "" },
    { "resonance",    "Resonance",           K::floating, 0.0f, 1.0f, 0.001f, 0.15f, "" },
    { "width",        "Width",               K::floating, 0.0f, 2.0f, 0.001f, 1.0f, "" },
    { "fast",         "Fast Hz",             K::floating, 0.1f, 15.0f, 0.001f, 5.2f, "" },
    { "offset1",      "Tap 1",               K::floating, 0.0f, 1.0f, 0.001f, 1.0f / 7.0f, "" },
    { "offset2",      "Tap 2",               K::floating, 0.0f, 1.0f, 0.001f, 2.0f / 7.0f, "" },
    { "offset3",      "Tap 3",               K::floating, 0.0f, 1.0f, 0.001f, 3.0f / 7.0f, "" },
    { "offset4",      "Tap 4",               K::floating, 0.0f, 1.0f, 0.001f, 4.0f / 7.0f, "" },
    { "offset5",      "Tap 5",               K::floating, 0.0f, 1.0f, 0.001f, 5.0f / 7.0f, "" },
    { "offset6",      "Tap 6",               K::floating, 0.0f, 1.0f, 0.001f, 6.0f / 7.0f, "" },
    { "bias",         "Bias",                K::floating, -0.5f, 0.5f, 0.001f, 0.12f, "" },
    { "warmth",       "Warmth",              K::floating, 0.0f, 1.0f, 0.001f, 0.35f, "" },
    { "tubeMix",      "Tube mix",            K::floating, 0.0f, 1.0f, 0.001f, 0.68f, "" },
    { "trim",         "Tube level",          K::floating, 0.0f, 1.5f, 0.001f, 0.78f, "" },
    { "shape",        "Waveform",            K::floating, 0.0f, 5.0f, 1.0f, 0.0f,  "" },
    { "sync",         "LFO sync",            K::floating, 0.0f, 7.0f, 1.0f, 0.0f,  "" },
    { "phase",        "Phase",               K::floating, 0.0f, 1.0f, 0.001f, 0.0f, "" },
    { "stereo",       "Stereo phase",        K::floating, 0.0f, 1.0f, 0.001f, 0.25f, "" },
    { "target",       "Mod target",          K::floating, 0.0f, 5.0f, 1.0f, 0.0f,  "" },
    { "amount",       "Amount",              K::floating, -1.0f, 1.0f, 0.001f, 0.25f, "" },
    { "tubePath",     "Tube path",           K::floating, 0.0f, 2.0f, 1.0f, 0.0f,  "" },
    { "filterPath",   "Filter path",         K::floating, 0.0f, 2.0f, 1.0f, 0.0f,  "" },
    { "cross",        "Cross return",        K::floating, 0.0f, 1.0f, 1.0f, 0.0f,  "" },
} };
