#pragma once

#include <atomic>
#include <cstdint>

/** A ring of 256 waveform summaries that the audio thread fills and the editor reads without locks.

    Each entry is the maximum and minimum of `decimation` consecutive samples, packed into one
    32-bit word (maximum in the high half, minimum in the low half, both as signed 16-bit values
    scaled by 32767), so a reader never sees half an entry.
*/
struct ScopeRing
{
    static constexpr int size = 256;

    std::atomic<std::uint32_t> entries[size] {};
    std::atomic<std::int32_t> writeCount { 0 };
    std::int32_t decimation = 1;
    std::int32_t sampleCount = 0;
    float runMin = 1.0f;
    float runMax = -1.0f;

    /** Audio thread only: gathers one sample and writes an entry every `decimation` samples. */
    void push (float x) noexcept { push (&x, 1); }

    /** Audio thread only: gathers `count` samples in turn, as that many single pushes would. */
    void push (const float* samples, int count) noexcept;

    /** Empties the ring; only while no audio block runs. */
    void reset (int newDecimation) noexcept;

    static std::uint32_t pack (float maximum, float minimum) noexcept;
    static float unpackMax (std::uint32_t entry) noexcept { return (float) (std::int16_t) (entry >> 16) / 32767.0f; }
    static float unpackMin (std::uint32_t entry) noexcept { return (float) (std::int16_t) (entry & 0xffffu) / 32767.0f; }

    /** Samples per entry so that the output ring spans 48 ms and the modulation ring 2 s. */
    static int outputDecimationFor (double sampleRate) noexcept;
    static int modDecimationFor (double sampleRate) noexcept;
};

