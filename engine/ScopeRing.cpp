#include "engine/ScopeRing.h"

#include <algorithm>
#include <cmath>

namespace
{
    std::uint16_t toHalf (float v) noexcept
    {
        const float clamped = std::min (std::max (v, -1.0f), 1.0f);
        return (std::uint16_t) (std::int16_t) (clamped * 32767.0f); // truncates toward zero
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
    // The running summary stays in locals over the samples and goes back once at the end.
    float lowest = runMin, highest = runMax;
    std::int32_t gathered = sampleCount;

    for (int i = 0; i < count; ++i)
    {
        const float x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        lowest = std::min (lowest, x);
        highest = std::max (highest, x);

        if (++gathered >= decimation)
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

