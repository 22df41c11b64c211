/*
 * Steps one tube stage by one sample through the four-lane code, a run of one frame with the same
 * state in every lane.
 */
#include "engine/Tube.h"
#include "engine/ControlSmoothing.h"
#include "engine/EngineMaths.h"

float tubeStage (TubeState& state, float x, float drive, const EngineControls& sm, float sampleRate) noexcept
{
    using namespace stages;
    const TubeState* const states[4] = { &state, &state, &state, &state };
    TubeLanes lanes = TubeLanes::gather (states);
    const F4 in = F4::splat (x), drives = F4::splat (drive);
    const TubeControls controls = TubeControls::of (sm);
    F4 out;
    // The cap at 1 keeps the envelope from overshooting its target at very low rates.
    runTubes<LibraryMaths> (lanes, &in, &drives, &controls, 1, sampleRate, std::min (tubeEnvelopeHz / sampleRate, 1.0f),
                             false, &out);
    // All lanes computed the same values, so lane 0 speaks for them.
    lanes.scatter (0, state);
    return out[0];
}
