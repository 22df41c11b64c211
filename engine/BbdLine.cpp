/*
 * Times a single bucket clock and adds its pole coefficient with the library exponential.
 */
#include "engine/BbdLine.h"

#include <cmath>

BucketClock bucketClock (float stages, float sampleRate, float delaySamples) noexcept
{
    BucketClock clock = stages::clockTiming (stages, sampleRate, delaySamples);
    // At the cutoff limit of 0.43 this gives about 0.933.
    clock.coefficient = 1.0f - std::exp (-stages::twoPi * clock.cutoff);
    return clock;
}
