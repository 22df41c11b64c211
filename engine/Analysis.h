#pragma once

// Analysis: the output statistics the engine keeps per sample (smoothed powers and cross power,
// the fast-decaying output peak), and what each block leaves for the editor: the block's peaks
// for the meters, the meters' decay, the tube's glow, the stereo correlation and spread.

#include "engine/EngineState.h"

#include <algorithm>
#include <cmath>

/** A meter's next level: its last level decayed over the block, or the block's peak if higher. */
float nextMeterLevel (float previous, float decay, float blockPeak) noexcept;

namespace stages
{
    constexpr float meterFallPerSecond = 12.0f; // the meters fall as e^(-12 t)
    constexpr float glowDrivePerOverdrive = 4.0f; // glow = tanh(tubeMix x envelopes x (1 + 4 overdrive))
    constexpr double silentPower = 1e-12;          // below this the correlation and spread read 0

    /** Updates the output statistics with one output frame. */
    inline void updateStatistics (BbdEngine& e, float outL, float outR, double kStats, float peakDecay) noexcept
    {
        e.powerLeft += ((double) (outL * outL) - e.powerLeft) * kStats;
        e.powerRight += ((double) (outR * outR) - e.powerRight) * kStats;
        e.crossPower += ((double) (outL * outR) - e.crossPower) * kStats;
        e.outputPeak = std::max (std::max (std::fabs (outL), std::fabs (outR)), peakDecay * e.outputPeak);
    }

    /** The peaks one block gathers for the meters, from what it reads and writes. */
    struct BlockPeaks
    {
        float input = 0.0f, cv = 0.0f, output[2] = { 0.0f, 0.0f };
    };

    /** Ends a block: the meters' peaks and decay, the tube's glow from the snapshot's controls and
        the stages in use, and the correlation and spread from the output statistics. */
    void finishBlock (BbdEngine& e, const BlockPeaks& peaks, int numSamples, const EngineControls& controls) noexcept;
}
