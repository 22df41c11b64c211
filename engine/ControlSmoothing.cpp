/*
 * Computes a frame's settings without engine state; syncTime decides which of the two curves runs.
 */
#include "engine/ControlSmoothing.h"

FrameSettings deriveFrameSettings (const EngineControls& c, const EngineControls& sm, float bpm) noexcept
{
    // At 120 bpm, syncTime 4 gives 0.125 beats, 62.5 ms, which the short range cuts to 20.
    return stages::frameSettingsWith (c, bpm, [&] { return std::pow (sm.delayTime, stages::delayCurveExponent); },
                                              [&] { return std::exp2 (c.syncTime - stages::delaySyncOctaveOffset); });
}
