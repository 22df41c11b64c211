/*
 * Builds the table of host parameters at compile time and publishes it as the array that
 * createParameterLayout walks to create them. The rows are written in a private constexpr table, a
 * pairwise comparison of their IDs runs on it during compilation, and the exported array is then a
 * copy of the checked table. Adding a parameter therefore starts with a field in the engine
 * record, since a row takes its ID and default from there and supplies only the name, kind,
 * limits, step and choice texts itself.
 */
#include "Parameters.h"

#include <string_view>

namespace
{
    using K = ParameterSpec::Kind;

    /** A host-order row names its engine field once: the field's name is the parameter ID, and
        the default is the one the engine record is initialised with, so a fresh instance and
        a fresh engine can never disagree. A name that is no field of the record does not compile. */
#define VESK_PARAMETER(field, name, kind, minimum, maximum, step, choices) \
    ParameterSpec { #field, name, kind, minimum, maximum, step, EngineControls{}.field, choices }

    // Row order is the order in which the parameters are added to the layout. The ID is the
    // field's spelling, so renaming a field also changes the ID under which saved states and
    // automation find the parameter. A step of 0 leaves a range continuous, while a step of 1
    // gives whole positions: "Waveform" from 0 to 5 has six. A choice row's texts are split at
    // each bar and its default becomes an index into them, so the maximum has to stay one below
    // the number of texts, as with three texts and 2. Toggles ignore limits and step.
    constexpr std::array<ParameterSpec, numParameters> hostOrder { {
        VESK_PARAMETER (delayTime,    "Delay Time",          K::floating, 0.0f, 1.0f, 0.0f, ""),
        VESK_PARAMETER (effectMode,   "Effect Mode",         K::choice,   0.0f, 2.0f, 1.0f, "BBD Delay|Flanger|Vintage Ensemble"),
        VESK_PARAMETER (feedback,     "Feedback",            K::floating, 0.0f, 1.0f, 0.0f, ""),
        VESK_PARAMETER (overdrive,    "Tube Drive",          K::floating, 0.0f, 1.0f, 0.0f, ""),
        VESK_PARAMETER (colour,       "Colour",              K::floating, 0.0f, 1.0f, 0.0f, ""),
        VESK_PARAMETER (inLevel,      "Input Level",         K::floating, 0.0f, 1.0f, 0.0f, ""),
        VESK_PARAMETER (modFreq,      "LFO Rate",            K::floating, 0.0f, 1.0f, 0.0f, ""),
        VESK_PARAMETER (cvLevel,      "Mod Depth",           K::floating, 0.0f, 1.0f, 0.0f, ""),
        VESK_PARAMETER (dryWet,       "Mix",                 K::floating, 0.0f, 1.0f, 0.0f, ""),
        VESK_PARAMETER (output,       "Output",              K::floating, 0.0f, 1.0f, 0.0f, ""),
        VESK_PARAMETER (range,        "BBD Stage",           K::choice,   0.0f, 1.0f, 1.0f, "1024 (20 ms)|4096 (200 ms)"),
        VESK_PARAMETER (cvSource,     "CV Source",           K::choice,   0.0f, 3.0f, 1.0f, "Ensemble Dual-LFO|Internal LFO|Analog Drift|Sample & Hold"),
        VESK_PARAMETER (phaseInvert,  "Out-of-Phase Chorus", K::toggle,   0.0f, 1.0f, 1.0f, ""),
        VESK_PARAMETER (syncTime,     "Delay sync",          K::floating, 0.0f, 6.0f, 1.0f, ""),
        VESK_PARAMETER (imperfection, "Clock noise",         K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (negative,     "Negative FB",         K::floating, 0.0f, 1.0f, 1.0f, ""),
        VESK_PARAMETER (resonance,    "Resonance",           K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (width,        "Width",               K::floating, 0.0f, 2.0f, 0.001f, ""),
        VESK_PARAMETER (fast,         "Fast Hz",             K::floating, 0.1f, 15.0f, 0.001f, ""),
        VESK_PARAMETER (offset1,      "Tap 1",               K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (offset2,      "Tap 2",               K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (offset3,      "Tap 3",               K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (offset4,      "Tap 4",               K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (offset5,      "Tap 5",               K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (offset6,      "Tap 6",               K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (bias,         "Bias",                K::floating, -0.5f, 0.5f, 0.001f, ""),
        VESK_PARAMETER (warmth,       "Warmth",              K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (tubeMix,      "Tube mix",            K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (trim,         "Tube level",          K::floating, 0.0f, 1.5f, 0.001f, ""),
        VESK_PARAMETER (shape,        "Waveform",            K::floating, 0.0f, 5.0f, 1.0f, ""),
        VESK_PARAMETER (sync,         "LFO sync",            K::floating, 0.0f, 7.0f, 1.0f, ""),
        VESK_PARAMETER (phase,        "Phase",               K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (stereo,       "Stereo phase",        K::floating, 0.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (target,       "Mod target",          K::floating, 0.0f, 5.0f, 1.0f, ""),
        VESK_PARAMETER (amount,       "Amount",              K::floating, -1.0f, 1.0f, 0.001f, ""),
        VESK_PARAMETER (tubePath,     "Tube path",           K::floating, 0.0f, 2.0f, 1.0f, ""),
        VESK_PARAMETER (filterPath,   "Filter path",         K::floating, 0.0f, 2.0f, 1.0f, ""),
        VESK_PARAMETER (cross,        "Cross return",        K::floating, 0.0f, 1.0f, 1.0f, ""),
    } };

#undef VESK_PARAMETER

    /** Every row names a field, so 38 distinct rows are exactly the record's 38 fields. */
    constexpr bool everyFieldOnce()
    {
        // Starting j at i + 1 compares each pair once and keeps a row from matching itself; 38
        // rows make 703 comparisons. The string_view compares the characters of the IDs and works
        // in a constant expression.
        for (std::size_t i = 0; i < hostOrder.size(); ++i)
            for (std::size_t j = i + 1; j < hostOrder.size(); ++j)
                if (std::string_view (hostOrder[i].id) == hostOrder[j].id)
                    return false;

        return true;
    }

    // The array type fixes the number of rows, so a row copied without changing its field is
    // caught here, at compile time.
    static_assert (everyFieldOnce(), "each engine field is one parameter");
}

// The layout code reads this copy, which keeps the table's order.
const std::array<ParameterSpec, numParameters> parameterSpecs = hostOrder;
