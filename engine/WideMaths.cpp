// The eight-lane kernels of WideMaths. Everything before the target pragma is the ordinary x86-64
// build shared with the rest of the engine; only the lane type below and the polynomials
// instantiated for it are built for AVX2 (never FMA: AVX2 does not imply it).
#include "engine/Lanes.h"
#include "engine/WideMathsKernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target ("avx2")

#include "engine/LanePolynomials.h"

// The pragma does not reach functions defined inside a class body, so each says so itself.
#define VESK_AVX2 __attribute__ ((target ("avx2")))

namespace
{
    /** Eight single-precision lanes: two F4 side by side. */
    struct F8
    {
        __m256 v;

        VESK_AVX2 static F8 from (const LaneConstant& k) noexcept { return { _mm256_load_ps (k.lanes) }; }
        VESK_AVX2 static F8 zero() noexcept { return { _mm256_setzero_ps() }; }
        VESK_AVX2 static F8 join (F4 low, F4 high) noexcept { return { _mm256_insertf128_ps (_mm256_castps128_ps256 (low.v), high.v, 1) }; }

        VESK_AVX2 F4 low() const noexcept  { return { _mm256_castps256_ps128 (v) }; }
        VESK_AVX2 F4 high() const noexcept { return { _mm256_extractf128_ps (v, 1) }; }

        VESK_AVX2 friend F8 operator+ (F8 a, F8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
        VESK_AVX2 friend F8 operator- (F8 a, F8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
        VESK_AVX2 friend F8 operator* (F8 a, F8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
        VESK_AVX2 friend F8 operator/ (F8 a, F8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
    };

    VESK_AVX2 F8 abs (F8 a) noexcept               { return { _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v) }; }
    VESK_AVX2 F8 greaterThan (F8 a, F8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) }; }
    VESK_AVX2 F8 select (F8 mask, F8 a, F8 b) noexcept
    {
        return { _mm256_or_ps (_mm256_and_ps (mask.v, a.v), _mm256_andnot_ps (mask.v, b.v)) };
    }
    VESK_AVX2 F8 andNot (F8 mask, F8 v) noexcept   { return { _mm256_andnot_ps (mask.v, v.v) }; }
    VESK_AVX2 F8 signOf (F8 v) noexcept            { return { _mm256_and_ps (v.v, _mm256_set1_ps (-0.0f)) }; }
    VESK_AVX2 F8 orBits (F8 a, F8 b) noexcept      { return { _mm256_or_ps (a.v, b.v) }; }
    VESK_AVX2 F8 lessThan (F8 a, F8 b) noexcept    { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }
    VESK_AVX2 bool allOf (F8 mask) noexcept        { return _mm256_movemask_ps (mask.v) == 0xff; }
    VESK_AVX2 bool noneOf (F8 mask) noexcept       { return _mm256_movemask_ps (mask.v) == 0; }
    VESK_AVX2 F8 lowerOf (F8 k, F8 v) noexcept     { return { _mm256_min_ps (k.v, v.v) }; }
    VESK_AVX2 F8 roundToWhole (F8 x) noexcept      { return { _mm256_cvtepi32_ps (_mm256_cvtps_epi32 (x.v)) }; }
    VESK_AVX2 F8 powerOfTwo (F8 n) noexcept
    {
        return { _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (_mm256_cvtps_epi32 (n.v), _mm256_set1_epi32 (127)), 23)) };
    }

    /** Four double-precision lanes, for the sine's series. */
    struct D4
    {
        __m256d v;

        VESK_AVX2 static D4 splat (double x) noexcept { return { _mm256_set1_pd (x) }; }

        VESK_AVX2 friend D4 operator+ (D4 a, D4 b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
        VESK_AVX2 friend D4 operator- (D4 a, D4 b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
        VESK_AVX2 friend D4 operator* (D4 a, D4 b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
    };

    VESK_AVX2 D4 flipWhereOdd (D4 v, D4 shifted) noexcept
    {
        return { _mm256_xor_pd (v.v, _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (shifted.v), 63))) };
    }

    /** f of `count` groups of four lanes, two groups to a group of eight; an odd last group
        takes the same operations in four lanes. */
    template <typename Function>
    VESK_AVX2 void inPairs (const F4* x, F4* result, int count, Function&& f) noexcept
    {
        int i = 0;
        for (; i + 2 <= count; i += 2)
        {
            const F8 y = f (F8::join (x[i], x[i + 1]));
            result[i] = y.low();
            result[i + 1] = y.high();
        }
        if (i < count)
            result[i] = f (x[i]);
    }
}

VESK_AVX2 void wideMathsTanh (const F4* x, F4* result, int count) noexcept
{
    inPairs (x, result, count, [] (auto v) VESK_AVX2 { return lanePolynomials::tanh (v); });
}

VESK_AVX2 void wideMathsAtan (const F4* x, F4* result, int count) noexcept
{
    inPairs (x, result, count, [] (auto v) VESK_AVX2 { return lanePolynomials::atan (v); });
}

VESK_AVX2 void wideMathsSin (const float* angles, float* sines, int groups) noexcept
{
    for (int group = 0; group < groups; ++group)
    {
        const __m256d x = _mm256_cvtps_pd (_mm_loadu_ps (angles + 4 * group));
        _mm_storeu_ps (sines + 4 * group, _mm256_cvtpd_ps (lanePolynomials::sinDouble (D4 { x }).v));
    }
}

#undef VESK_AVX2
#pragma GCC pop_options
