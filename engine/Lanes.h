#pragma once

// The engine's lane types, F4 (four floats), I4 (four 32-bit integers) and D2 (two doubles), and
// the operations on them, with one implementation per instruction set: SSE2 on x86-64, NEON on
// aarch64. Both give the same bits for every operation, so the engine's output does not depend on
// where it runs; everything in this file is written once, on top of them.

#if defined (__aarch64__)
 #include "engine/LanesNeon.h"
#elif defined (__SSE2__)
 #include "engine/LanesSse2.h"
#else
 #error "the engine's lanes need SSE2 (x86-64) or NEON (aarch64)"
#endif

#include <algorithm>
#include <cstddef>

/** Forces a stage of the engine inline, so that each build of the block (SSE2, AVX2, NEON) holds
    its own copy of it, compiled for that build's instruction set. */
#define VESK_STAGE __attribute__ ((always_inline)) inline

/** A constant in every lane, for tables of constants that lane arithmetic reads from memory:
    eight copies, so that the eight-lane build too takes it as the operand of the arithmetic
    instruction itself instead of broadcasting it first. */
struct alignas (32) LaneConstant
{
    float lanes[8];

    constexpr LaneConstant (float x) noexcept : lanes { x, x, x, x, x, x, x, x } {}

    F4 get() const noexcept { return F4::loadAligned (lanes); }
};

inline F4 F4::from (const LaneConstant& k) noexcept { return k.get(); }

/** The table behind a pointer that the optimiser cannot see through.

    GCC 12 rebuilds a four-lane constant it can see from a scalar load and a shuffle at every use,
    two instructions and a register each time, and the engine's polynomials use dozens of them per
    sub-step. Read through this pointer, each constant stays in memory and becomes the operand of
    the arithmetic instruction itself. */
template <typename T>
inline const T* inMemory (const T* table) noexcept
{
    asm ("" : "+r" (table));
    return table;
}

/** f of `count` frames' two-channel values, two frames to a group of four lanes: the values
    in (frame, channel) of frames `first` and `first + 1` go in as (left, right, left, right),
    with zeros in the upper lanes for an odd last frame; `f` takes all the groups of the run at
    once (f (x, result, groups)), and out (frame, channel, value) takes each lane's result,
    frame by frame and channel by channel. Each lane is its own value's f, so the grouping does
    not change it. At most `maxFrames` frames. */
template <int maxFrames, typename Input, typename Function, typename Output>
inline void inFramePairs (int count, Input&& in, Function&& f, Output&& out) noexcept
{
    constexpr auto mostGroups = static_cast<std::size_t> ((maxFrames + 1) / 2);
    F4 x[mostGroups] {}, result[mostGroups]; // x starts cleared: GCC cannot see that f reads only the groups filled
    const int groups = (count + 1) / 2;
    for (int g = 0; g < groups; ++g)
    {
        const int first = 2 * g;
        const bool pair = first + 1 < count;
        x[g] = F4::of (in (first, 0), in (first, 1), pair ? in (first + 1, 0) : 0.0f, pair ? in (first + 1, 1) : 0.0f);
    }

    f (x, result, groups);

    for (int g = 0; g < groups; ++g)
        for (int frame = 2 * g; frame < std::min (2 * g + 2, count); ++frame)
            for (int ch = 0; ch < 2; ++ch)
                out (frame, ch, result[g][2 * (frame - 2 * g) + ch]);
}

/** std::min (std::max (v, lo), hi) in four lanes, NaN included: std::max (v, lo) is
    higherOf (lo, v), std::min (w, hi) is lowerOf (hi, w). */
inline F4 clampLanes (F4 v, float lo, float hi) noexcept
{
    return lowerOf (F4::splat (hi), higherOf (F4::splat (lo), v));
}
