#include "engine/ScopeRing.h"

#include <algorithm>
#include <cmath>

#include "engine/Lanes.h"

namespace
{
    std::uint16_t toHalf (float v) noexcept
    {
        const float clamped = std::min (std::max (v, -1.0f), 1.0f);
        return (std::uint16_t) (std::int16_t) (clamped * 32767.0f); // truncates toward zero
    }

    /** Widens [lowest, highest] to take in `count` samples, a sample that is not finite
        counting as 0. Four lanes at a time: a lane's x - x is 0 exactly when x is finite. */
    void summarise (const float* samples, int count, float& lowest, float& highest) noexcept
    {
        const F4 zero = F4::zero();
        F4 low = F4::splat (lowest), high = F4::splat (highest);
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const F4 x = F4::load (samples + i);
            const F4 finite = andBits (equalTo (x - x, zero), x);
            low = lowerOf (low, finite);
            high = higherOf (high, finite);
        }

        alignas (16) float lows[4], highs[4];
        low.storeAligned (lows);
        high.storeAligned (highs);
        lowest = std::min (std::min (lows[0], lows[1]), std::min (lows[2], lows[3]));
        highest = std::max (std::max (highs[0], highs[1]), std::max (highs[2], highs[3]));

        for (; i < count; ++i)
        {
            const float x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
            lowest = std::min (lowest, x);
            highest = std::max (highest, x);
        }
    }

    int roundedDecimation (double samplesPerEntry) noexcept
    {
        return std::max (1, (int) std::round (samplesPerEntry)); // halves away from zero
    }
}

std::uint32_t ScopeRing::pack (float maximum, float minimum) noexcept
{
    return ((std::uint32_t) toHalf (maximum) << 16) | (std::uint32_t) toHalf (minimum);
}

void ScopeRing::push (const float* samples, int count) noexcept
{
    // The running summary stays in locals over the samples and goes back once at the end. The
    // samples go in stretches that end where an entry is due, each taken four at a time.
    float lowest = runMin, highest = runMax;
    std::int32_t gathered = sampleCount;

    for (int i = 0; i < count;)
    {
        const int take = std::min (count - i, std::max (decimation - gathered, 1));
        summarise (samples + i, take, lowest, highest);
        i += take;
        gathered += take;

        if (gathered >= decimation)
        {
            const auto written = writeCount.load (std::memory_order_relaxed);
            entries[written & (size - 1)].store (pack (highest, lowest), std::memory_order_relaxed);
            // The counter wraps as an unsigned 32-bit value; readers use only its low eight bits.
            writeCount.store ((std::int32_t) ((std::uint32_t) written + 1u), std::memory_order_relaxed);
            gathered = 0;
            lowest = 1.0f;
            highest = -1.0f;
        }
    }

    runMin = lowest;
    runMax = highest;
    sampleCount = gathered;
}

void ScopeRing::reset (int newDecimation) noexcept
{
    runMin = 1.0f;
    runMax = -1.0f;
    sampleCount = 0;
    decimation = newDecimation;

    for (auto& e : entries)
        e.store (0, std::memory_order_relaxed);

    writeCount.store (0, std::memory_order_relaxed);
}

int ScopeRing::outputDecimationFor (double sampleRate) noexcept
{
    return roundedDecimation (sampleRate * 0.048 * (1.0 / 256.0));
}

int ScopeRing::modDecimationFor (double sampleRate) noexcept
{
    return roundedDecimation ((sampleRate + sampleRate) * (1.0 / 256.0));
}

