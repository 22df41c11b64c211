#pragma once

// The tanh, exp and atan of the fast maths, written once for any lane type: the four float lanes
// of F4 (SSE2) and the eight of the AVX2 build. A lane type V provides +, -, *, /, V::zero(),
// V::from (LaneConstant), and abs, greaterThan, lessThan, allOf, noneOf, select, andNot, signOf,
// orBits, lowerOf, roundToWhole and powerOfTwo; each is the same IEEE single-precision operation
// lane by lane, so every width gives the same bits.

#include "engine/Lanes.h"

namespace lanePolynomials
{
    /** Below this magnitude tanh takes its polynomial, from it on 1 - 2 / (e^2a + 1). */
    inline constexpr LaneConstant tanhSmallLimit[] = { 0.625f };

    inline constexpr LaneConstant tanhCoefficients[] = {
        0.00229274481618f, -0.00834394551584f, 0.021768918651f, -0.0539592595772f, 0.133333035569f, -0.333333331721f
    };

    inline constexpr LaneConstant atanConstants[] = {
        2.414213562373095f, 0.4142135623730950f, 1.0f, -1.0f, 1.57079632679489662f, 0.78539816339744831f,
        -0.0645192820812f, 0.107437314908f, -0.14263955598f, 0.199995404836f, -0.333333317612f
    };

    /** The polynomial k[0] x^(n-1) + k[1] x^(n-2) + ... + k[n-1], by Horner's rule. */
    template <int n, typename V>
    VESK_STAGE V horner (V x, const LaneConstant* k) noexcept
    {
        V p = V::from (k[0]);
        #pragma GCC unroll 8
        for (int i = 1; i < n; ++i)
            p = p * x + V::from (k[i]);
        return p;
    }

    /** tanh(x) = x + x z P(z), z = x^2, for |x| below tanhSmallLimit. */
    template <typename V>
    VESK_STAGE V tanhSmall (V x) noexcept
    {
        const LaneConstant* k = inMemory (tanhCoefficients);
        const V z = x * x;
        return x + x * z * horner<6> (z, k);
    }

    inline constexpr LaneConstant expConstants[] = {
        1.44269504088896341f, 0.693359375f, -2.12194440e-4f,
        1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f,
        1.0f
    };

    /** e^x for |x| <= 87 (within 1 ulp, checked on every float there): e^x = 2^n e^r with
        |r| <= ln2 / 2; ln 2 in two parts keeps r exact enough. */
    template <typename V>
    VESK_STAGE V expLanes (V x) noexcept
    {
        const LaneConstant* k = inMemory (expConstants);
        const V n = roundToWhole (x * V::from (k[0]));
        V r = x - n * V::from (k[1]);
        r = r - n * V::from (k[2]);

        const V er = r * r * horner<6> (r, k + 3) + r + V::from (k[9]);
        return er * powerOfTwo (n);
    }

    inline constexpr LaneConstant tanhLargeConstants[] = { 10.0f, 2.0f, 1.0f };

    /** tanh(x) = 1 - 2 / (e^2a + 1) with the sign of x, a = |x|; e^20 still fits a float. */
    template <typename V>
    VESK_STAGE V tanhLarge (V x, V a) noexcept
    {
        const LaneConstant* k = inMemory (tanhLargeConstants);
        const V e = expLanes (lowerOf (V::from (k[0]), a) * V::from (k[1]));
        const V large = V::from (k[2]) - V::from (k[1]) / (e + V::from (k[2]));
        return orBits (large, signOf (x));
    }

    /** tanh: small arguments by the odd polynomial, larger ones 1 - 2 / (e^2a + 1), which reaches
        1.0 exactly beyond a = 9. When all lanes fall on one side only that side is computed. */
    template <typename V>
    VESK_STAGE V tanh (V x) noexcept
    {
        const V a = abs (x);
        const V small = lessThan (a, V::from (tanhSmallLimit[0]));
        if (allOf (small))
            return tanhSmall (x);
        if (noneOf (small))
            return tanhLarge (x, a);
        return select (small, tanhSmall (x), tanhLarge (x, a));
    }

    template <typename V>
    VESK_STAGE V atan (V x) noexcept
    {
        const LaneConstant* k = inMemory (atanConstants);

        const V signBit = signOf (x);
        V a = abs (x);

        // Reduce to |a| <= tan(pi/8): beyond tan(3pi/8) use pi/2 - atan(1/a), between the two
        // use pi/4 + atan((a - 1) / (a + 1)).
        const V beyond = greaterThan (a, V::from (k[0]));
        const V between = andNot (beyond, greaterThan (a, V::from (k[1])));

        // One division serves all three ranges: -1 / a, (a - 1) / (a + 1), or a / 1.
        const V one = V::from (k[2]);
        const V numerator = select (beyond, V::from (k[3]), select (between, a - one, a));
        const V denominator = select (beyond, a, select (between, a + one, one));
        const V r = numerator / denominator;
        const V offset = select (beyond, V::from (k[4]), select (between, V::from (k[5]), V::zero()));

        const V z = r * r;
        const V p = horner<5> (z, k + 6);

        const V magnitude = offset + (r + r * z * p);
        return orBits (magnitude, signBit);
    }

    // sin in double lanes: x = k pi + r with |r| <= pi/2, then sin x = (-1)^k sin r from an odd
    // polynomial up to r^15, fitted to sin r over that range (Chebyshev) and within 2^-50 of it
    // relatively: far below half a float ulp, so the sine rounds to the right float. pi is
    // taken in two parts: the first is pi cut to 48 significant bits, so k times it is exact and
    // so is x minus that for the engine's |x| <= 64 (x is a float); the second is positive, which
    // keeps sin(-0) at -0.
    inline constexpr double inversePi = 0.31830988618379067154;
    inline constexpr double piHigh = 3.1415926535897825;
    inline constexpr double piLow = 1.0780605716316238e-14;
    inline constexpr double sinePolynomial[] = {
        -7.40805488954261e-13, 1.6050972244135636e-10, -2.505197292154555e-08, 2.7557318055685783e-06,
        -0.00019841269836469024, 0.008333333333325933, -0.1666666666666665
    };

    /** Adding this to a double below 2^51 in magnitude rounds it to a whole number (ties to
        even) in the low bits of the sum; subtracting it again gives that whole number. */
    inline constexpr double roundingShift = 6755399441055744.0; // 1.5 x 2^52

    /** sin of each double lane, for a double lane type D with +, -, *, D::splat and
        flipWhereOdd (v with its sign flipped where the shifted whole number is odd). */
    template <typename D>
    VESK_STAGE D sinDouble (D x) noexcept
    {
        const D shifted = x * D::splat (inversePi) + D::splat (roundingShift);
        const D k = shifted - D::splat (roundingShift);
        D r = x - k * D::splat (piHigh);
        r = r - k * D::splat (piLow);

        // The polynomial by Estrin's scheme: pairs of terms side by side, joined by z^2 and z^4, so
        // the chain from r to the result is half as long as Horner's rule makes it.
        const D z = r * r, z2 = z * z, z4 = z2 * z2;
        const auto c = [] (int i) { return D::splat (sinePolynomial[i]); };
        const D high = c (0) * z2 + (c (1) * z + c (2));
        const D low = (c (3) * z + c (4)) * z2 + (c (5) * z + c (6));
        const D p = high * z4 + low;

        return flipWhereOdd (r * (D::splat (1.0) + z * p), shifted); // r (1 + z p): -0 stays -0
    }
}
