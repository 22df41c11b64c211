#pragma once

#include <array>
#include <cstddef>

/** The engine's view of the 38 parameters: one plain value per parameter, in engine order.

    This order is not the host's parameter order. Everything that builds or reads a record
    (the block snapshot, the factory programs, the engine's smoothed copy) uses this one.
    Choices hold their index and switches 0 or 1, all as floats.
*/
struct EngineControls
{
    float delayTime    = 0.42f;
    float range        = 0.0f;
    float feedback     = 0.32f;
    float overdrive    = 0.34f;
    float colour       = 0.58f;
    float modFreq      = 0.28f;
    float cvLevel      = 0.62f;
    float syncTime     = 0.0f;
    float imperfection = 0.06f;
    float negative     = 0.0f;
    float resonance    = 0.15f;
    float phaseInvert  = 1.0f;
    float width        = 1.0f;
    float fast         = 5.2f;
    float offset1      = 1.0f / 7.0f;
    float offset2      = 2.0f / 7.0f;
    float offset3      = 3.0f / 7.0f;
    float offset4      = 4.0f / 7.0f;
    float offset5      = 5.0f / 7.0f;
    float offset6      = 6.0f / 7.0f;
    float bias         = 0.12f;
    float warmth       = 0.35f;
    float tubeMix      = 0.68f;
    float trim         = 0.78f;
    float cvSource     = 0.0f;
    float shape        = 0.0f;
    float sync         = 0.0f;
    float phase        = 0.0f;
    float stereo       = 0.25f;
    float target       = 0.0f;
    float amount       = 0.25f;
    float tubePath     = 0.0f;
    float filterPath   = 0.0f;
    float cross        = 0.0f;
    float inLevel      = 0.68f;
    float dryWet       = 0.52f;
    float output       = 0.78f;
    float effectMode   = 0.0f;

    static constexpr std::size_t numFields = 38;

    /** Field i in engine order, for code that walks the whole record. */
    float& operator[] (std::size_t i) noexcept             { return this->*fieldPointers[i]; }
    const float& operator[] (std::size_t i) const noexcept { return this->*fieldPointers[i]; }

    static const std::array<float EngineControls::*, numFields> fieldPointers;
};

static_assert (sizeof (EngineControls) == EngineControls::numFields * sizeof (float),
               "the record is 38 consecutive floats");

/** Parameter IDs in engine order: field i of EngineControls belongs to parameter engineControlIds[i]. */
extern const std::array<const char*, EngineControls::numFields> engineControlIds;
