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

    /** Two lane groups side by side, each operation on both in turn. The two chains then
        interleave in the instruction stream, so the processor's schedulers always hold work of
        both and the polynomials' long chains of dependent steps do not stall them. Each lane
        goes through the very same operations as alone, so the bits are the same. allOf and
        noneOf hold for a pair only where they hold for both halves; otherwise the general
        path runs, which gives every lane what the shortcut would. */
    template <typename V>
    struct Pair
    {
        V first, second;

        VESK_AVX2 static Pair from (const LaneConstant& k) noexcept { return { V::from (k), V::from (k) }; }
        VESK_AVX2 static Pair zero() noexcept { return { V::zero(), V::zero() }; }
        VESK_AVX2 static Pair splat (double x) noexcept { return { V::splat (x), V::splat (x) }; }

        VESK_AVX2 friend Pair operator+ (Pair a, Pair b) noexcept { return { a.first + b.first, a.second + b.second }; }
        VESK_AVX2 friend Pair operator- (Pair a, Pair b) noexcept { return { a.first - b.first, a.second - b.second }; }
        VESK_AVX2 friend Pair operator* (Pair a, Pair b) noexcept { return { a.first * b.first, a.second * b.second }; }
        VESK_AVX2 friend Pair operator/ (Pair a, Pair b) noexcept { return { a.first / b.first, a.second / b.second }; }

        VESK_AVX2 friend Pair abs (Pair a) noexcept                      { return { abs (a.first), abs (a.second) }; }
        VESK_AVX2 friend Pair greaterThan (Pair a, Pair b) noexcept      { return { greaterThan (a.first, b.first), greaterThan (a.second, b.second) }; }
        VESK_AVX2 friend Pair lessThan (Pair a, Pair b) noexcept         { return { lessThan (a.first, b.first), lessThan (a.second, b.second) }; }
        VESK_AVX2 friend Pair select (Pair m, Pair a, Pair b) noexcept   { return { select (m.first, a.first, b.first), select (m.second, a.second, b.second) }; }
        VESK_AVX2 friend Pair andNot (Pair m, Pair v) noexcept           { return { andNot (m.first, v.first), andNot (m.second, v.second) }; }
        VESK_AVX2 friend Pair signOf (Pair v) noexcept                   { return { signOf (v.first), signOf (v.second) }; }
        VESK_AVX2 friend Pair orBits (Pair a, Pair b) noexcept           { return { orBits (a.first, b.first), orBits (a.second, b.second) }; }
        VESK_AVX2 friend Pair lowerOf (Pair k, Pair v) noexcept          { return { lowerOf (k.first, v.first), lowerOf (k.second, v.second) }; }
        VESK_AVX2 friend Pair roundToWhole (Pair x) noexcept             { return { roundToWhole (x.first), roundToWhole (x.second) }; }
        VESK_AVX2 friend Pair powerOfTwo (Pair n) noexcept               { return { powerOfTwo (n.first), powerOfTwo (n.second) }; }
        VESK_AVX2 friend Pair flipWhereOdd (Pair v, Pair shifted) noexcept
        {
            return { flipWhereOdd (v.first, shifted.first), flipWhereOdd (v.second, shifted.second) };
        }
        VESK_AVX2 friend bool allOf (Pair mask) noexcept  { return allOf (mask.first) && allOf (mask.second); }
        VESK_AVX2 friend bool noneOf (Pair mask) noexcept { return noneOf (mask.first) && noneOf (mask.second); }
    };

    /** f of `count` groups of four lanes: four groups at a time as a pair of eight-lane
        groups, then two as one group of eight; an odd last group takes the same operations in
        four lanes. */
    template <typename Function>
    VESK_AVX2 void inPairs (const F4* x, F4* result, int count, Function&& f) noexcept
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const Pair<F8> y = f (Pair<F8> { F8::join (x[i], x[i + 1]), F8::join (x[i + 2], x[i + 3]) });
            result[i] = y.first.low();
            result[i + 1] = y.first.high();
            result[i + 2] = y.second.low();
            result[i + 3] = y.second.high();
        }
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

VESK_AVX2 void wideMathsExp (const F4* x, F4* result, int count) noexcept
{
    inPairs (x, result, count, [] (auto v) VESK_AVX2 { return lanePolynomials::expLanes (v); });
}

VESK_AVX2 void wideMathsSin (const float* angles, float* sines, int groups) noexcept
{
    const auto load = [angles] (int group) VESK_AVX2 { return D4 { _mm256_cvtps_pd (_mm_loadu_ps (angles + 4 * group)) }; };
    const auto store = [sines] (int group, D4 y) VESK_AVX2 { _mm_storeu_ps (sines + 4 * group, _mm256_cvtpd_ps (y.v)); };

    int group = 0;
    for (; group + 2 <= groups; group += 2)
    {
        const Pair<D4> y = lanePolynomials::sinDouble (Pair<D4> { load (group), load (group + 1) });
        store (group, y.first);
        store (group + 1, y.second);
    }
    if (group < groups)
        store (group, lanePolynomials::sinDouble (load (group)));
}

#undef VESK_AVX2
#pragma GCC pop_options
