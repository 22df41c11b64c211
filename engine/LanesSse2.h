#pragma once

// The lane types on x86-64: SSE2, the baseline every x86-64 processor has. Included by Lanes.h.

#include <emmintrin.h>

#include <cstdint>

/** Four single-precision lanes.

    Each operation is the same IEEE single-precision operation a scalar float expression would
    perform, lane by lane, so independent stages that run side by side in the lanes give the
    very same results as when they run one after another. */
struct F4
{
    __m128 v;

    static F4 splat (float x) noexcept                          { return { _mm_set1_ps (x) }; }
    static F4 of (float a, float b, float c, float d) noexcept  { return { _mm_setr_ps (a, b, c, d) }; }
    static F4 zero() noexcept                                   { return { _mm_setzero_ps() }; }

    /** Four consecutive floats from anywhere, or from 16-byte aligned storage. */
    static F4 load (const float* in) noexcept        { return { _mm_loadu_ps (in) }; }
    static F4 loadAligned (const float* in) noexcept { return { _mm_load_ps (in) }; }

    float operator[] (int lane) const noexcept
    {
        alignas (16) float out[4];
        _mm_store_ps (out, v);
        return out[lane];
    }

    void store (float* out) const noexcept        { _mm_storeu_ps (out, v); }
    void storeAligned (float* out) const noexcept { _mm_store_ps (out, v); }

    friend F4 operator+ (F4 a, F4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend F4 operator- (F4 a, F4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend F4 operator* (F4 a, F4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend F4 operator/ (F4 a, F4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    friend F4 operator- (F4 a) noexcept       { return { _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)) }; }

    /** A constant in all four lanes, read from its table (see LaneConstant). */
    static F4 from (const struct LaneConstant& k) noexcept;
};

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

// Masks as lanes (all ones where true), for code written for any lane width.
inline F4 greaterThan (F4 a, F4 b) noexcept  { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline F4 lessThan (F4 a, F4 b) noexcept     { return { _mm_cmplt_ps (a.v, b.v) }; }
inline F4 lessOrEqual (F4 a, F4 b) noexcept  { return { _mm_cmple_ps (a.v, b.v) }; }
inline F4 equalTo (F4 a, F4 b) noexcept      { return { _mm_cmpeq_ps (a.v, b.v) }; }
/** Picks `a` in the lanes where `mask` is set (all ones) and `b` elsewhere. */
inline F4 select (F4 mask, F4 a, F4 b) noexcept { return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) }; }
inline F4 andNot (F4 mask, F4 v) noexcept    { return { _mm_andnot_ps (mask.v, v.v) }; }
inline F4 andBits (F4 mask, F4 v) noexcept   { return { _mm_and_ps (mask.v, v.v) }; }
inline F4 signOf (F4 v) noexcept             { return { _mm_and_ps (v.v, _mm_set1_ps (-0.0f)) }; }
inline F4 orBits (F4 a, F4 b) noexcept       { return { _mm_or_ps (a.v, b.v) }; }
inline bool allOf (F4 mask) noexcept         { return _mm_movemask_ps (mask.v) == 0xf; }
inline bool noneOf (F4 mask) noexcept        { return _mm_movemask_ps (mask.v) == 0; }

/** a < b ? a : b in each lane: b where either is NaN, and b of two equal values. */
inline F4 lowerOf (F4 a, F4 b) noexcept      { return { _mm_min_ps (a.v, b.v) }; }
/** a > b ? a : b in each lane: b where either is NaN, and b of two equal values. */
inline F4 higherOf (F4 a, F4 b) noexcept     { return { _mm_max_ps (a.v, b.v) }; }

/** Each lane rounded to the nearest whole number (ties to even), as a float. */
inline F4 roundToWhole (F4 x) noexcept       { return { _mm_cvtepi32_ps (_mm_cvtps_epi32 (x.v)) }; }

/** 2^n in each lane for whole numbers n that keep the result a normal float. */
inline F4 powerOfTwo (F4 n) noexcept
{
    return { _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_cvtps_epi32 (n.v), _mm_set1_epi32 (127)), 23)) };
}

/** (a[i], a[j], b[k], b[l]). */
template <int i, int j, int k, int l>
inline F4 shuffleLanes (F4 a, F4 b) noexcept { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (l, k, j, i)) }; }

/** (a[2], a[3], a[2], a[3]) and (a[0], a[1], b[0], b[1]). */
inline F4 upperHalf (F4 a) noexcept          { return { _mm_movehl_ps (a.v, a.v) }; }
inline F4 lowerHalves (F4 a, F4 b) noexcept  { return { _mm_movelh_ps (a.v, b.v) }; }

/** Rows a, b, c, d become columns. */
inline void transposeLanes (F4& a, F4& b, F4& c, F4& d) noexcept { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }

/** Whether lanes 0 and 1, and lanes 2 and 3, hold the same bits (so +0 and -0 differ). */
inline bool neighboursHaveSameBits (F4 v) noexcept
{
    const __m128i bits = _mm_castps_si128 (v.v);
    return _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (bits, _mm_shuffle_epi32 (bits, _MM_SHUFFLE (2, 3, 0, 1))))) == 0xf;
}

/** Four 32-bit integer lanes, for positions in the lines. */
struct I4
{
    __m128i v;

    static I4 of (std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) noexcept { return { _mm_setr_epi32 (a, b, c, d) }; }
    static I4 splat (std::int32_t x) noexcept { return { _mm_set1_epi32 (x) }; }

    void storeAligned (std::int32_t* out) const noexcept { _mm_store_si128 (reinterpret_cast<__m128i*> (out), v); }

    friend I4 operator+ (I4 a, I4 b) noexcept { return { _mm_add_epi32 (a.v, b.v) }; }
    friend I4 operator- (I4 a, I4 b) noexcept { return { _mm_sub_epi32 (a.v, b.v) }; }
    friend I4 operator& (I4 a, I4 b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
};

inline I4 greaterThan (I4 a, I4 b) noexcept { return { _mm_cmpgt_epi32 (a.v, b.v) }; }
inline I4 lessThan (I4 a, I4 b) noexcept    { return { _mm_cmplt_epi32 (a.v, b.v) }; }
/** Each lane truncated toward zero; for values that fit an int32. */
inline I4 truncateToWhole (F4 x) noexcept   { return { _mm_cvttps_epi32 (x.v) }; }
inline F4 toFloat (I4 x) noexcept           { return { _mm_cvtepi32_ps (x.v) }; }

/** Two double-precision lanes, for the sine's series. */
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

/** Lanes 0 and 1, and lanes 2 and 3, of x as doubles (exactly). */
inline D2 lowerToDouble (F4 x) noexcept { return { _mm_cvtps_pd (x.v) }; }
inline D2 upperToDouble (F4 x) noexcept { return { _mm_cvtps_pd (_mm_movehl_ps (x.v, x.v)) }; }
/** The four doubles of low and high, each rounded to the nearest float. */
inline F4 toFloats (D2 low, D2 high) noexcept { return { _mm_movelh_ps (_mm_cvtpd_ps (low.v), _mm_cvtpd_ps (high.v)) }; }
