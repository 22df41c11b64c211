#pragma once

// The whole signal engine: its state (EngineState.h) and its parts, one header each, with the
// stage functions the engine runs and the entry points that tests and tools call.
#include "engine/EngineState.h"
#include "engine/ControlSmoothing.h"
#include "engine/Modulation.h"

/** The bucket clock for a delay: its rate in Hz, the accumulator step per sample (at most 1)
    and the coefficient of the anti-alias and reconstruction poles. */
struct BucketClock
{
    float frequency;
    float step;
    float coefficient;
};

BucketClock bucketClock (float stages, float sampleRate, float delaySamples) noexcept;

/** Coefficient of the colour low-pass; 1 (no filtering) above 0.995. */
float colourCoefficient (float colourControl, float sampleRate) noexcept;

/** One tube stage step (see TubeState); returns the stage's output for input x. */
float tubeStage (TubeState& state, float x, float drive, const EngineControls& smoothed, float sampleRate) noexcept;

/** The output soft limit: transparent below 0.9, never above 1 in magnitude. */
float softLimit (float v) noexcept;
