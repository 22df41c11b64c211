#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

/** Forces a stage of the engine inline, so that each build of the block (SSE2, AVX2) holds its
    own copy of it, compiled for that build's instruction set. */
#define VESK_STAGE __attribute__ ((always_inline)) inline

/** Four single-precision lanes (SSE2, the x86-64 baseline).

    Each operation is the same IEEE single-precision operation a scalar float expression would
    perform, lane by lane, so independent stages that run side by side in the lanes give the
    very same results as when they run one after another. */
struct F4
{
    __m128 v;

    static F4 splat (float x) noexcept                          { return { _mm_set1_ps (x) }; }
    static F4 of (float a, float b, float c, float d) noexcept  { return { _mm_setr_ps (a, b, c, d) }; }
    static F4 zero() noexcept                                   { return { _mm_setzero_ps() }; }

    float operator[] (int lane) const noexcept
    {
        alignas (16) float out[4];
        _mm_store_ps (out, v);
        return out[lane];
    }

    void store (float* out) const noexcept { _mm_storeu_ps (out, v); }

    friend F4 operator+ (F4 a, F4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend F4 operator- (F4 a, F4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend F4 operator* (F4 a, F4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend F4 operator/ (F4 a, F4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    friend F4 operator- (F4 a) noexcept       { return { _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)) }; }

    /** A constant in all four lanes, read from its table (see LaneConstant). */
    static F4 from (const struct LaneConstant& k) noexcept;
};

/** A constant in every lane, for tables of constants that lane arithmetic reads from memory:
    eight copies, so that the eight-lane build too takes it as the operand of the arithmetic
    instruction itself instead of broadcasting it first. */
struct alignas (32) LaneConstant
{
    float lanes[8];

    constexpr LaneConstant (float x) noexcept : lanes { x, x, x, x, x, x, x, x } {}

    F4 get() const noexcept { return { _mm_load_ps (lanes) }; }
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

inline F4 abs (F4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

/** floor() of each lane, exactly: truncate, step down where that went up, and keep the sign
    (so -0 stays -0). Values of 2^23 and beyond, infinities and NaN are whole already and pass
    through. SSE2 has no rounding instruction; the library's floorf does the same work with more
    cases. */
inline F4 floorLanes (F4 x) noexcept
{
    const __m128 sign = _mm_and_ps (x.v, _mm_set1_ps (-0.0f));
    const __m128 small = _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x.v), _mm_set1_ps (8388608.0f));
    const __m128 truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x.v));
    const __m128 stepped = _mm_sub_ps (truncated, _mm_and_ps (_mm_cmpgt_ps (truncated, x.v), _mm_set1_ps (1.0f)));
    return { _mm_or_ps (_mm_or_ps (_mm_and_ps (small, stepped), _mm_andnot_ps (small, x.v)), sign) };
}

/** Picks `a` in the lanes where `mask` is set (all ones) and `b` elsewhere. */
inline F4 select (__m128 mask, F4 a, F4 b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask, a.v), _mm_andnot_ps (mask, b.v)) };
}

// Masks as lanes (all ones where true), for code written for any lane width.
inline F4 greaterThan (F4 a, F4 b) noexcept  { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline F4 select (F4 mask, F4 a, F4 b) noexcept { return select (mask.v, a, b); }
inline F4 andNot (F4 mask, F4 v) noexcept     { return { _mm_andnot_ps (mask.v, v.v) }; }
inline F4 signOf (F4 v) noexcept              { return { _mm_and_ps (v.v, _mm_set1_ps (-0.0f)) }; }
inline F4 orBits (F4 a, F4 b) noexcept        { return { _mm_or_ps (a.v, b.v) }; }
inline F4 lessThan (F4 a, F4 b) noexcept      { return { _mm_cmplt_ps (a.v, b.v) }; }
inline bool allOf (F4 mask) noexcept          { return _mm_movemask_ps (mask.v) == 0xf; }
inline bool noneOf (F4 mask) noexcept         { return _mm_movemask_ps (mask.v) == 0; }

/** std::min (k, v) in each lane: v where either is NaN. */
inline F4 lowerOf (F4 k, F4 v) noexcept       { return { _mm_min_ps (k.v, v.v) }; }

/** Each lane rounded to the nearest whole number (ties to even), as a float. */
inline F4 roundToWhole (F4 x) noexcept        { return { _mm_cvtepi32_ps (_mm_cvtps_epi32 (x.v)) }; }

/** 2^n in each lane for whole numbers n that keep the result a normal float. */
inline F4 powerOfTwo (F4 n) noexcept
{
    return { _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_cvtps_epi32 (n.v), _mm_set1_epi32 (127)), 23)) };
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

/** Two double-precision lanes (SSE2), for the sine's series. */
struct D2
{
    __m128d v;

    static D2 splat (double x) noexcept { return { _mm_set1_pd (x) }; }

    friend D2 operator+ (D2 a, D2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend D2 operator- (D2 a, D2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend D2 operator* (D2 a, D2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
};

/** v with its sign flipped in the lanes where the whole number held in the low bits of
    `shifted` (see lanePolynomials::roundingShift) is odd. */
inline D2 flipWhereOdd (D2 v, D2 shifted) noexcept
{
    return { _mm_xor_pd (v.v, _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (shifted.v), 63))) };
}

/** std::min (std::max (v, lo), hi) in four lanes, NaN included: std::max (v, lo) is
    maxps (lo, v), std::min (w, hi) is minps (hi, w). */
inline F4 clampLanes (F4 v, float lo, float hi) noexcept
{
    return { _mm_min_ps (_mm_set1_ps (hi), _mm_max_ps (_mm_set1_ps (lo), v.v)) };
}
