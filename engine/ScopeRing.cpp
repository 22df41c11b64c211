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

void ScopeRing::push (float x) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;

    runMin = std::min (runMin, x);
    runMax = std::max (runMax, x);

    if (++sampleCount >= decimation)
    {
        const auto count = writeCount.load (std::memory_order_relaxed);
        entries[count & (size - 1)].store (pack (runMax, runMin), std::memory_order_relaxed);
        // The counter wraps as an unsigned 32-bit value; readers use only its low eight bits.
        writeCount.store ((std::int32_t) ((std::uint32_t) count + 1u), std::memory_order_relaxed);
        sampleCount = 0;
        runMin = 1.0f;
        runMax = -1.0f;
    }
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

