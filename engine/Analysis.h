#pragma once

// Analysis: the output statistics the engine keeps per sample (smoothed powers and cross power,
// the fast-decaying output peak).

#include "engine/EngineState.h"

#include <algorithm>
#include <cmath>

namespace stages
{
    /** Updates the output statistics with one output frame. */
    inline void updateStatistics (BbdEngine& e, float outL, float outR, double kStats, float peakDecay) noexcept
    {
        e.powerLeft += ((double) (outL * outL) - e.powerLeft) * kStats;
        e.powerRight += ((double) (outR * outR) - e.powerRight) * kStats;
        e.crossPower += ((double) (outL * outR) - e.crossPower) * kStats;
        e.outputPeak = std::max (std::max (std::fabs (outL), std::fabs (outR)), peakDecay * e.outputPeak);
    }
}
