/*
 * Defines the plug-in's parameters in one table and finds a row by its ID. The rows are built at
 * compile time from the fields of EngineControls, and a compile-time check rejects the table if a
 * field appears twice. The checked table is then copied into parameterSpecs, which
 * createParameterLayout walks to create the parameters and the processor's constructor walks to
 * put the exact defaults in place.
 */
#include "Parameters.h"

#include <string_view>

namespace
{
    using K = ParameterSpec::Kind;

    /** A host-order row names its engine field once: the field's name is the parameter ID, and
        the default is the one the engine record is initialised with, so a fresh instance and
        a fresh engine can never disagree. A name that is no field of the record does not compile. */
#define VESK_PARAMETER(field, name, kind, minimum, maximum, step, choices, labels, description) \
    ParameterSpec { #field, name, kind, minimum, maximum, step, EngineControls{}.field, choices, labels, description }

    // Moving or inserting a row shifts the host's index of the rows after it, and renaming a field
    // changes the ID under which its value is saved. The order here is free to differ from the
    // engine's, because code that needs engine order looks parameters up through engineControlIds.
    // Where a row has labels, its value is the position in that list, so the maximum must be the
    // number of labels minus 1: syncTime has seven labels and runs from 0 to 6, and 3 means "1/16
    // beat".
    constexpr std::array<ParameterSpec, numParameters> hostOrder { {
        VESK_PARAMETER (delayTime,    "Delay Time",          K::floating, 0.0f, 1.0f, 0.0f, "", "",
                        "Delay time within the mode's range, while Delay sync is Free"),
        VESK_PARAMETER (effectMode,   "Effect Mode",         K::choice,   0.0f, 2.0f, 1.0f, "BBD Delay|Flanger|Vintage Ensemble", "",
                        "Effect mode: bucket-brigade delay, flanger or vintage ensemble"),
        VESK_PARAMETER (feedback,     "Feedback",            K::floating, 0.0f, 1.0f, 0.0f, "", "",
                        "How much of the line's output returns into it"),
        VESK_PARAMETER (overdrive,    "Tube Drive",          K::floating, 0.0f, 1.0f, 0.0f, "", "",
                        "Drive of the tube stages"),
        VESK_PARAMETER (colour,       "Colour",              K::floating, 0.0f, 1.0f, 0.0f, "", "",
                        "Brightness of the colour filter"),
        VESK_PARAMETER (inLevel,      "Input Level",         K::floating, 0.0f, 1.0f, 0.0f, "", "",
                        "Level of the input into the line"),
        VESK_PARAMETER (modFreq,      "LFO Rate",            K::floating, 0.0f, 1.0f, 0.0f, "", "",
                        "Rate of the free-running LFO, 0.1 to 30 Hz, while LFO sync is Free"),
        VESK_PARAMETER (cvLevel,      "Mod Depth",           K::floating, 0.0f, 1.0f, 0.0f, "", "",
                        "Depth of the delay-time modulation"),
        VESK_PARAMETER (dryWet,       "Mix",                 K::floating, 0.0f, 1.0f, 0.0f, "", "",
                        "Balance of the dry and the processed signal"),
        VESK_PARAMETER (output,       "Output",              K::floating, 0.0f, 1.0f, 0.0f, "", "",
                        "Output level"),
        VESK_PARAMETER (range,        "BBD Stage",           K::choice,   0.0f, 1.0f, 1.0f, "1024 (20 ms)|4096 (200 ms)", "",
                        "Stages of the line: 1024 (up to 20 ms) or 4096 (up to 200 ms)"),
        VESK_PARAMETER (cvSource,     "CV Source",           K::choice,   0.0f, 3.0f, 1.0f, "Ensemble Dual-LFO|Internal LFO|Analog Drift|Sample & Hold", "",
                        "Source of the internal modulation"),
        VESK_PARAMETER (phaseInvert,  "Out-of-Phase Chorus", K::toggle,   0.0f, 1.0f, 1.0f, "", "",
                        "In the ensemble mode, inverts the right wet channel"),
        VESK_PARAMETER (syncTime,     "Delay sync",          K::floating, 0.0f, 6.0f, 1.0f, "", "Free|1/64 beat|1/32 beat|1/16 beat|1/8 beat|1/4 beat|1/2 beat",
                        "Delay locked to the host tempo; Free: Delay Time sets it"),
        VESK_PARAMETER (imperfection, "Clock noise",         K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Amount of clock noise in the line"),
        VESK_PARAMETER (negative,     "Negative FB",         K::floating, 0.0f, 1.0f, 1.0f, "", "Off|On",
                        "Flanger feedback with inverted polarity"),
        VESK_PARAMETER (resonance,    "Resonance",           K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Extra feedback of the flanger"),
        VESK_PARAMETER (width,        "Width",               K::floating, 0.0f, 2.0f, 0.001f, "", "",
                        "Stereo width of the processed signal; 1 leaves it as it is"),
        VESK_PARAMETER (fast,         "Fast Hz",             K::floating, 0.1f, 15.0f, 0.001f, "", "",
                        "Rate of the fast oscillator of the ensemble taps, the dual LFO and the drift"),
        VESK_PARAMETER (offset1,      "Tap 1",               K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Phase offset of ensemble tap 1"),
        VESK_PARAMETER (offset2,      "Tap 2",               K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Phase offset of ensemble tap 2"),
        VESK_PARAMETER (offset3,      "Tap 3",               K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Phase offset of ensemble tap 3"),
        VESK_PARAMETER (offset4,      "Tap 4",               K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Phase offset of ensemble tap 4"),
        VESK_PARAMETER (offset5,      "Tap 5",               K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Phase offset of ensemble tap 5"),
        VESK_PARAMETER (offset6,      "Tap 6",               K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Phase offset of ensemble tap 6"),
        VESK_PARAMETER (bias,         "Bias",                K::floating, -0.5f, 0.5f, 0.001f, "", "",
                        "Bias of the tube stages"),
        VESK_PARAMETER (warmth,       "Warmth",              K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Warmth of the tube stages"),
        VESK_PARAMETER (tubeMix,      "Tube mix",            K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Share of the tube stages in their path"),
        VESK_PARAMETER (trim,         "Tube level",          K::floating, 0.0f, 1.5f, 0.001f, "", "",
                        "Output level of the tube stages"),
        VESK_PARAMETER (shape,        "Waveform",            K::floating, 0.0f, 5.0f, 1.0f, "", "Sine|Triangle|Saw|Square|Random|S & H",
                        "Waveform of the LFO"),
        VESK_PARAMETER (sync,         "LFO sync",            K::floating, 0.0f, 7.0f, 1.0f, "", "Free|8 beats|4 beats|2 beats|1 beat|1/2 beat|1/4 beat|1/8 beat",
                        "LFO cycles locked to the host tempo; Free: LFO Rate sets the rate"),
        VESK_PARAMETER (phase,        "Phase",               K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Phase offset of the LFO"),
        VESK_PARAMETER (stereo,       "Stereo phase",        K::floating, 0.0f, 1.0f, 0.001f, "", "",
                        "Extra LFO phase offset of the right channel"),
        VESK_PARAMETER (target,       "Mod target",          K::floating, 0.0f, 5.0f, 1.0f, "", "Off|Feedback|Colour|Drive|Time|Mix",
                        "Control that the modulation also moves"),
        VESK_PARAMETER (amount,       "Amount",              K::floating, -1.0f, 1.0f, 0.001f, "", "",
                        "Depth of the modulation on the Mod target"),
        VESK_PARAMETER (tubePath,     "Tube path",           K::floating, 0.0f, 2.0f, 1.0f, "", "Both|Output|Return",
                        "Where the tube stages sit: on the output, on the return or both"),
        VESK_PARAMETER (filterPath,   "Filter path",         K::floating, 0.0f, 2.0f, 1.0f, "", "Both|Output|Return",
                        "Where the colour filter sits: on the output, on the return or both"),
        VESK_PARAMETER (cross,        "Cross return",        K::floating, 0.0f, 1.0f, 1.0f, "", "Off|On",
                        "Feeds each channel back from the other channel"),
    } };

#undef VESK_PARAMETER

    /** Every row names a field, so 38 distinct rows are exactly the record's 38 fields. */
    constexpr bool everyFieldOnce()
    {
        // Starting j after i compares each pair of rows once and no row with itself, which makes
        // 38 * 37 / 2 = 703 comparisons, all done by the compiler. The string_view makes the test
        // compare characters; two plain const char* would be compared by address, which says
        // nothing reliable about equal text.
        for (std::size_t i = 0; i < hostOrder.size(); ++i)
            for (std::size_t j = i + 1; j < hostOrder.size(); ++j)
                if (std::string_view (hostOrder[i].id) == hostOrder[j].id)
                    return false;

        return true;
    }

    // The array's size is fixed at the number of fields, so a repeated field means that another
    // one is left out. With offset3 entered twice and offset4 missing, for example, offset4 would
    // have no parameter to set it. A table that is one row short does not compile either: its last
    // entry has a null id, which cannot be compared in a constant expression.
    static_assert (everyFieldOnce(), "each engine field is one parameter");
}

// hostOrder is private to this file, so this copy is what other files reach through the extern
// declaration in the header. Its source is a compile-time constant, so it is filled in before any
// code runs, and even the start-up code of another file can read it. The copied rows point to the
// same string literals, which live as long as the program.
const std::array<ParameterSpec, numParameters> parameterSpecs = hostOrder;

// The match is exact and case-sensitive, and it is made on the ID, not on the displayed name:
// "delayTime" finds its row, "Delay Time" does not. The result points into parameterSpecs, so it
// stays valid for the life of the program and the caller must not delete it. Callers have to check
// for null before using it.
const ParameterSpec* findParameterSpec (std::string_view id) noexcept
{
    // The loop variable must stay a reference, since its address is returned; the address of a
    // copy would dangle as soon as the function ended.
    for (const auto& spec : parameterSpecs)
        if (id == spec.id)
            return &spec;

    return nullptr;
}

