#pragma once

#include "engine/LanePolynomials.h"
#include "engine/Lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

/** Fast single-precision maths for the engine: within a few ulp of the C library's functions
    over the ranges the engine uses them on, four lanes at a time.

    tanh and atan run in float lanes with range reduction and short polynomials. sin, which sets
    delay times, works through double lanes and is correctly rounded; it is meant
    for the engine's phases, |x| up to 64 (a few dozen cycles). exp, exp2 and pow, which the
    engine calls on single values (filter coefficients, rates), work through double precision;
    exp also runs in float lanes, for both channels' filter poles at once. */
struct FastMaths
{
    /** Coefficients are kept between samples until their inputs change. */
    static constexpr bool keepsCoefficients = true;

    /** Twin tube stages (a channel's return and output stages in step) are shaped once for both. */
    static constexpr bool shapesTwinsOnce = true;

    //==============================================================================
    /** Small arguments use an odd polynomial, larger ones 1 - 2 / (e^2a + 1); when all four
        lanes fall on one side only that side is computed (the tube's operating points, for one,
        are nearly always small). */
    __attribute__ ((always_inline)) static F4 tanh (F4 x) noexcept { return lanePolynomials::tanh (x); }

    /** tanh of `count` groups of four lanes (the tube's sub-steps come as such groups). */
    static void tanh (const F4* x, F4* result, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            result[i] = tanh (x[i]);
    }

    static F4 atan (F4 x) noexcept { return lanePolynomials::atan (x); }

    /** atan of `count` groups of four lanes. */
    static void atan (const F4* x, F4* result, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            result[i] = atan (x[i]);
    }

    /** sin works through double lanes and rounds the double result to the nearest float: the
        double is more accurate than a float ulp by far, so this is the sine correctly rounded,
        within one ulp of the library's (which is not always correctly rounded itself). The
        engine's sines set delay times; the read position a one-ulp sine moves is far below
        anything heard.

        This form takes `groups` groups of four angles at once. */
    static void sin (const float* angles, float* sines, int groups) noexcept
    {
        for (int group = 0; group < groups; ++group)
        {
            const F4 x = F4::load (angles + 4 * group);
            toFloats (sinDouble (lowerToDouble (x)), sinDouble (upperToDouble (x))).store (sines + 4 * group);
        }
    }

    static F4 sin (F4 x) noexcept
    {
        alignas (16) float angles[4], sines[4];
        x.storeAligned (angles);
        sin (angles, sines, 1);
        return F4::loadAligned (sines);
    }

    //==============================================================================
    static float tanh (float x) noexcept { return tanh (F4::splat (x))[0]; }
    static float atan (float x) noexcept { return atan (F4::splat (x))[0]; }
    static float sin (float x) noexcept  { return sin (F4::splat (x))[0]; }

    static float exp (float x) noexcept  { return (float) exp2Double ((double) x * 1.4426950408889634074); }

    /** e^x in float lanes (within 1 ulp for |x| <= 80); lanes beyond that, infinities and NaN
        take the single-value path, so every input gets its proper result. */
    static F4 exp (F4 x) noexcept
    {
        if (inLaneRangeOfExp (x))
            return expLanes (x);

        alignas (16) float v[4];
        x.store (v);
        return F4::of (exp (v[0]), exp (v[1]), exp (v[2]), exp (v[3]));
    }

    /** e^x of `count` groups of four lanes. */
    static void exp (const F4* x, F4* result, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            result[i] = exp (x[i]);
    }

    /** Whether every lane lies where the lanes' exp serves (|x| <= 80). */
    static bool inLaneRangeOfExp (F4 x) noexcept
    {
        return allOf (lessOrEqual (abs (x), F4::splat (80.0f)));
    }

    static float exp2 (float x) noexcept { return (float) exp2Double ((double) x); }

    /** x^y for x >= 0, as the engine uses it (a base in 0 ... 1, or a constant base). */
    static float pow (float x, float y) noexcept
    {
        if (x == 1.0f || y == 0.0f)
            return 1.0f;
        if (! (x > 0.0f))
            return x == 0.0f ? (y > 0.0f ? 0.0f : __builtin_inff()) : __builtin_nanf ("");
        return (float) exp2Double ((double) y * log2Double ((double) x));
    }

private:
    // NaN needs no special case anywhere: every comparison with it is false, so it takes the
    // branch that carries it through to the result.

    static F4 expLanes (F4 x) noexcept { return lanePolynomials::expLanes (x); }

    static D2 sinDouble (D2 x) noexcept { return lanePolynomials::sinDouble (x); }

    /** 2^t in double precision: t = n + f with |f| <= 1/2, 2^f from its series. */
    static double exp2Double (double t) noexcept
    {
        if (! (t < 1024.0))
            return t != t ? t : __builtin_inf();
        if (t < -1100.0)
            return 0.0;

        // Round to nearest by the 1.5 * 2^52 shift: exact for |t| < 2^51, and no library call.
        const double shifted = t + lanePolynomials::roundingShift;
        const double n = shifted - lanePolynomials::roundingShift;
        const double f = (t - n) * 0.69314718055994530942;

        // e^f for |f| <= 0.347: nine terms keep the error far below a float ulp.
        double p = 1.0 / 362880.0;
        p = p * f + 1.0 / 40320.0;
        p = p * f + 1.0 / 5040.0;
        p = p * f + 1.0 / 720.0;
        p = p * f + 1.0 / 120.0;
        p = p * f + 1.0 / 24.0;
        p = p * f + 1.0 / 6.0;
        p = p * f + 0.5;
        p = p * f + 1.0;
        p = p * f + 1.0;

        // Scale by 2^n through the exponent bits; results below the normal range go through two
        // steps so they come out as the properly rounded subnormal.
        const int exponent = (int) n;
        if (exponent < -1020)
            return p * powerOfTwo (exponent + 1000) * powerOfTwo (-1000);
        return p * powerOfTwo (exponent);
    }

    static double powerOfTwo (int exponent) noexcept
    {
        const std::uint64_t bits = (std::uint64_t) (exponent + 1023) << 52;
        double result;
        std::memcpy (&result, &bits, sizeof (result));
        return result;
    }

    /** log2 of a positive, finite double: exponent plus log of the mantissa in sqrt(1/2) ... sqrt(2). */
    static double log2Double (double x) noexcept
    {
        int exponent;
        double m = __builtin_frexp (x, &exponent); // x = m 2^e, m in [0.5, 1)
        if (m < 0.70710678118654752440)
        {
            m *= 2.0;
            --exponent;
        }

        // log m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.172.
        const double s = (m - 1.0) / (m + 1.0);
        const double s2 = s * s;
        double p = 1.0 / 15.0;
        p = p * s2 + 1.0 / 13.0;
        p = p * s2 + 1.0 / 11.0;
        p = p * s2 + 1.0 / 9.0;
        p = p * s2 + 1.0 / 7.0;
        p = p * s2 + 1.0 / 5.0;
        p = p * s2 + 1.0 / 3.0;
        p = p * s2 + 1.0;
        const double logM = 2.0 * s * p;

        return (double) exponent + logM * 1.44269504088896340736;
    }
};
