#pragma once

// The lane types on aarch64: NEON (Advanced SIMD), which every 64-bit ARM processor has.
// Included by Lanes.h. Each operation is the x86-64 one's exact twin, lane by lane and bit by bit:
// the same IEEE operations with round to nearest, comparisons false for NaN, and min and max
// written as the comparison and pick that x86-64's minps and maxps are (NEON's own fmin and fmax
// treat NaN and signed zeros otherwise). The engine is built with -ffp-contract=off, without
// which GCC fuses the multiplies and adds below into single-rounding FMAs.

#include <arm_neon.h>

#include <cstdint>

/** Four single-precision lanes.

    Each operation is the same IEEE single-precision operation a scalar float expression would
    perform, lane by lane, so independent stages that run side by side in the lanes give the
    very same results as when they run one after another. */
struct F4
{
    float32x4_t v;

    static F4 splat (float x) noexcept                          { return { vdupq_n_f32 (x) }; }
    static F4 of (float a, float b, float c, float d) noexcept  { return { float32x4_t { a, b, c, d } }; }
    static F4 zero() noexcept                                   { return { vdupq_n_f32 (0.0f) }; }

    /** Four consecutive floats from anywhere, or from 16-byte aligned storage. */
    static F4 load (const float* in) noexcept        { return { vld1q_f32 (in) }; }
    static F4 loadAligned (const float* in) noexcept { return { vld1q_f32 (in) }; }

    float operator[] (int lane) const noexcept { return v[lane]; }

    void store (float* out) const noexcept        { vst1q_f32 (out, v); }
    void storeAligned (float* out) const noexcept { vst1q_f32 (out, v); }

    friend F4 operator+ (F4 a, F4 b) noexcept { return { vaddq_f32 (a.v, b.v) }; }
    friend F4 operator- (F4 a, F4 b) noexcept { return { vsubq_f32 (a.v, b.v) }; }
    friend F4 operator* (F4 a, F4 b) noexcept { return { vmulq_f32 (a.v, b.v) }; }
    friend F4 operator/ (F4 a, F4 b) noexcept { return { vdivq_f32 (a.v, b.v) }; }
    friend F4 operator- (F4 a) noexcept       { return { vnegq_f32 (a.v) }; }

    /** A constant in all four lanes, read from its table (see LaneConstant). */
    static F4 from (const struct LaneConstant& k) noexcept;
};

namespace neonLanes
{
    inline F4 ofBits (uint32x4_t bits) noexcept { return { vreinterpretq_f32_u32 (bits) }; }
    inline uint32x4_t bitsOf (F4 x) noexcept    { return vreinterpretq_u32_f32 (x.v); }
}

inline F4 abs (F4 a) noexcept { return { vabsq_f32 (a.v) }; }

/** floor() of each lane, exactly (frintm): -0 stays -0; infinities and NaN pass through. */
inline F4 floorLanes (F4 x) noexcept { return { vrndmq_f32 (x.v) }; }

// Masks as lanes (all ones where true), for code written for any lane width.
inline F4 greaterThan (F4 a, F4 b) noexcept  { return neonLanes::ofBits (vcgtq_f32 (a.v, b.v)); }
inline F4 lessThan (F4 a, F4 b) noexcept     { return neonLanes::ofBits (vcltq_f32 (a.v, b.v)); }
inline F4 lessOrEqual (F4 a, F4 b) noexcept  { return neonLanes::ofBits (vcleq_f32 (a.v, b.v)); }
inline F4 equalTo (F4 a, F4 b) noexcept      { return neonLanes::ofBits (vceqq_f32 (a.v, b.v)); }
/** Picks `a` in the lanes where `mask` is set (all ones) and `b` elsewhere. */
inline F4 select (F4 mask, F4 a, F4 b) noexcept { return { vbslq_f32 (neonLanes::bitsOf (mask), a.v, b.v) }; }
inline F4 andNot (F4 mask, F4 v) noexcept    { return neonLanes::ofBits (vbicq_u32 (neonLanes::bitsOf (v), neonLanes::bitsOf (mask))); }
inline F4 andBits (F4 mask, F4 v) noexcept   { return neonLanes::ofBits (vandq_u32 (neonLanes::bitsOf (mask), neonLanes::bitsOf (v))); }
inline F4 signOf (F4 v) noexcept             { return neonLanes::ofBits (vandq_u32 (neonLanes::bitsOf (v), vdupq_n_u32 (0x80000000u))); }
inline F4 orBits (F4 a, F4 b) noexcept       { return neonLanes::ofBits (vorrq_u32 (neonLanes::bitsOf (a), neonLanes::bitsOf (b))); }
// A mask's lanes are all ones or all zeros: its lowest lane says whether all are set, its highest
// whether any is.
inline bool allOf (F4 mask) noexcept         { return vminvq_u32 (neonLanes::bitsOf (mask)) == 0xffffffffu; }
inline bool noneOf (F4 mask) noexcept        { return vmaxvq_u32 (neonLanes::bitsOf (mask)) == 0u; }

/** a < b ? a : b in each lane: b where either is NaN, and b of two equal values. */
inline F4 lowerOf (F4 a, F4 b) noexcept      { return select (lessThan (a, b), a, b); }
/** a > b ? a : b in each lane: b where either is NaN, and b of two equal values. */
inline F4 higherOf (F4 a, F4 b) noexcept     { return select (greaterThan (a, b), a, b); }

/** Each lane rounded to the nearest whole number (ties to even), as a float. */
inline F4 roundToWhole (F4 x) noexcept       { return { vcvtq_f32_s32 (vcvtnq_s32_f32 (x.v)) }; }

/** 2^n in each lane for whole numbers n that keep the result a normal float. */
inline F4 powerOfTwo (F4 n) noexcept
{
    return { vreinterpretq_f32_s32 (vshlq_n_s32 (vaddq_s32 (vcvtnq_s32_f32 (n.v), vdupq_n_s32 (127)), 23)) };
}

/** (a[i], a[j], b[k], b[l]); GCC picks the one or two permutes that make it. */
template <int i, int j, int k, int l>
inline F4 shuffleLanes (F4 a, F4 b) noexcept { return { __builtin_shuffle (a.v, b.v, uint32x4_t { i, j, k + 4, l + 4 }) }; }

/** (a[2], a[3], a[2], a[3]) and (a[0], a[1], b[0], b[1]). */
inline F4 upperHalf (F4 a) noexcept          { return shuffleLanes<2, 3, 2, 3> (a, a); }
inline F4 lowerHalves (F4 a, F4 b) noexcept  { return shuffleLanes<0, 1, 0, 1> (a, b); }

/** Rows a, b, c, d become columns: pairs of lanes transposed, then pairs of pairs. */
inline void transposeLanes (F4& a, F4& b, F4& c, F4& d) noexcept
{
    const float64x2_t ab0 = vreinterpretq_f64_f32 (vtrn1q_f32 (a.v, b.v)), ab1 = vreinterpretq_f64_f32 (vtrn2q_f32 (a.v, b.v));
    const float64x2_t cd0 = vreinterpretq_f64_f32 (vtrn1q_f32 (c.v, d.v)), cd1 = vreinterpretq_f64_f32 (vtrn2q_f32 (c.v, d.v));
    a.v = vreinterpretq_f32_f64 (vzip1q_f64 (ab0, cd0));
    b.v = vreinterpretq_f32_f64 (vzip1q_f64 (ab1, cd1));
    c.v = vreinterpretq_f32_f64 (vzip2q_f64 (ab0, cd0));
    d.v = vreinterpretq_f32_f64 (vzip2q_f64 (ab1, cd1));
}

/** Whether lanes 0 and 1, and lanes 2 and 3, hold the same bits (so +0 and -0 differ). */
inline bool neighboursHaveSameBits (F4 v) noexcept
{
    const uint32x4_t bits = neonLanes::bitsOf (v);
    return vminvq_u32 (vceqq_u32 (bits, vrev64q_u32 (bits))) == 0xffffffffu;
}

/** Four 32-bit integer lanes, for positions in the lines. */
struct I4
{
    int32x4_t v;

    static I4 of (std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept { return { int32x4_t { a, b, c, d } }; }
    static I4 splat (std::int32_t x) noexcept { return { vdupq_n_s32 (x) }; }

    void storeAligned (std::int32_t* out) const noexcept { vst1q_s32 (out, v); }

    friend I4 operator+ (I4 a, I4 b) noexcept { return { vaddq_s32 (a.v, b.v) }; }
    friend I4 operator- (I4 a, I4 b) noexcept { return { vsubq_s32 (a.v, b.v) }; }
    friend I4 operator& (I4 a, I4 b) noexcept { return { vandq_s32 (a.v, b.v) }; }
};

inline I4 greaterThan (I4 a, I4 b) noexcept { return { vreinterpretq_s32_u32 (vcgtq_s32 (a.v, b.v)) }; }
inline I4 lessThan (I4 a, I4 b) noexcept    { return { vreinterpretq_s32_u32 (vcltq_s32 (a.v, b.v)) }; }
/** Each lane truncated toward zero; for values that fit an int32. */
inline I4 truncateToWhole (F4 x) noexcept   { return { vcvtq_s32_f32 (x.v) }; }
inline F4 toFloat (I4 x) noexcept           { return { vcvtq_f32_s32 (x.v) }; }

/** Two double-precision lanes, for the sine's series. */
struct D2
{
    float64x2_t v;

    static D2 splat (double x) noexcept { return { vdupq_n_f64 (x) }; }

    friend D2 operator+ (D2 a, D2 b) noexcept { return { vaddq_f64 (a.v, b.v) }; }
    friend D2 operator- (D2 a, D2 b) noexcept { return { vsubq_f64 (a.v, b.v) }; }
    friend D2 operator* (D2 a, D2 b) noexcept { return { vmulq_f64 (a.v, b.v) }; }
};

/** v with its sign flipped in the lanes where the whole number held in the low bits of
    `shifted` (see lanePolynomials::roundingShift) is odd. */
inline D2 flipWhereOdd (D2 v, D2 shifted) noexcept
{
    const uint64x2_t odd = vshlq_n_u64 (vreinterpretq_u64_f64 (shifted.v), 63);
    return { vreinterpretq_f64_u64 (veorq_u64 (vreinterpretq_u64_f64 (v.v), odd)) };
}

/** Lanes 0 and 1, and lanes 2 and 3, of x as doubles (exactly). */
inline D2 lowerToDouble (F4 x) noexcept { return { vcvt_f64_f32 (vget_low_f32 (x.v)) }; }
inline D2 upperToDouble (F4 x) noexcept { return { vcvt_high_f64_f32 (x.v) }; }
/** The four doubles of low and high, each rounded to the nearest float. */
inline F4 toFloats (D2 low, D2 high) noexcept { return { vcvt_high_f32_f64 (vcvt_f32_f64 (low.v), high.v) }; }
