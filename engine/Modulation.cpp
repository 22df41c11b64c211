/*
 * Single-value entry points to the shared modulation stages, reading the engine's state without
 * advancing its oscillators.
 */
#include "engine/Modulation.h"

#include <cmath>

using namespace stages;

float lfoWaveform (int shape, float p, float shValue, float shPrevious) noexcept
{
    // Every lane holds the same phase, so lane 0 is the result; the sine is computed only for
    // shapes that return it.
    return waveformLanes (shape, F4::splat (p), F4::splat (isSineShape (shape) ? std::sin (twoPi * p) : 0.0f),
                          shValue, shPrevious)[0];
}

float lfoRate (const EngineControls& c, const EngineControls& sm, float bpm) noexcept
{
    // Only the chosen rate is evaluated: sync 4 at 120 bpm gives 2^0 x 120 / 60 = 2 Hz.
    return lfoRateWith (c, bpm, [&] { return std::pow (lfoRateSpan, sm.modFreq); },
                                [&] { return std::exp2 (c.sync - lfoSyncOctaveOffset); });
}

ChannelModulation modulateChannel (const BbdEngine& engine, const EngineControls& c,
                                   const FrameSettings& frame, int channel, bool cvConnected, float cv) noexcept
{
    const float ph = channelPhase (engine, c, channel);
    // Wraps negative phases upward too (-0.25 becomes 0.75); the result keeps the unwrapped ph.
    const float p = ph - std::floor (ph);
    const F4 g = modulationLanes (HoldValues::of (engine), c, F4::splat (p), F4::splat (std::sin (twoPi * p)), std::sin (twoPi * engine.fastPhase),
                                  std::sin (twoPi * engine.fastPhase * driftRatio), cvConnected, cv);
    return targetsFor (g, c, engine.smoothed, frame).channel (0, ph);
}
