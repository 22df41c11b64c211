#pragma once

#include <array>
#include <cstddef>

/** The 38 parameters in engine order, written once: each row is the parameter ID (which is also
    the engine's field name) and its default plain value. The record, its field table, the ID list
    and the table of defaults below are all built from these rows. */
#define VESK_ENGINE_CONTROLS(X) \
    X (delayTime, 0.42f) \
    X (range, 0.0f) \
    X (feedback, 0.32f) \
    X (overdrive, 0.34f) \
    X (colour, 0.58f) \
    X (modFreq, 0.28f) \
    X (cvLevel, 0.62f) \
    X (syncTime, 0.0f) \
    X (imperfection, 0.06f) \
    X (negative, 0.0f) \
    X (resonance, 0.15f) \
    X (phaseInvert, 1.0f) \
    X (width, 1.0f) \
    X (fast, 5.2f) \
    X (offset1, 1.0f / 7.0f) \
    X (offset2, 2.0f / 7.0f) \
    X (offset3, 3.0f / 7.0f) \
    X (offset4, 4.0f / 7.0f) \
    X (offset5, 5.0f / 7.0f) \
    X (offset6, 6.0f / 7.0f) \
    X (bias, 0.12f) \
    X (warmth, 0.35f) \
    X (tubeMix, 0.68f) \
    X (trim, 0.78f) \
    X (cvSource, 0.0f) \
    X (shape, 0.0f) \
    X (sync, 0.0f) \
    X (phase, 0.0f) \
    X (stereo, 0.25f) \
    X (target, 0.0f) \
    X (amount, 0.25f) \
    X (tubePath, 0.0f) \
    X (filterPath, 0.0f) \
    X (cross, 0.0f) \
    X (inLevel, 0.68f) \
    X (dryWet, 0.52f) \
    X (output, 0.78f) \
    X (effectMode, 0.0f)

/** The engine's view of the 38 parameters: one plain value per parameter, in engine order.

    This order is not the host's parameter order. Everything that builds or reads a record
    (the block snapshot, the factory programs, the engine's smoothed copy) uses this one.
    Choices hold their index and switches 0 or 1, all as floats.
*/
struct EngineControls
{
#define VESK_ENGINE_CONTROL_FIELD(id, defaultValue) float id = defaultValue;
    VESK_ENGINE_CONTROLS (VESK_ENGINE_CONTROL_FIELD)
#undef VESK_ENGINE_CONTROL_FIELD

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

/** One row of the parameter table: ID, the engine's field, and the default plain value. */
struct EngineControlSpec
{
    const char* id;
    float EngineControls::* field;
    float defaultValue;
};

/** The parameter table in engine order, from the same rows as the record. */
extern const std::array<EngineControlSpec, EngineControls::numFields> engineControlTable;
