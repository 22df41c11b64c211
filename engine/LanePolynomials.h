#pragma once

// The small-argument tanh and the atan of the fast maths, written once for any lane type: the
// four float lanes of F4 (SSE2) and the eight of the AVX2 build. A lane type V provides +, -, *, /,
// V::zero(), V::from (LaneConstant), and abs, greaterThan, select, andNot, signOf and orBits; each
// is the same IEEE single-precision operation lane by lane, so every width gives the same bits.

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
    inline V horner (V x, const LaneConstant* k) noexcept
    {
        V p = V::from (k[0]);
        #pragma GCC unroll 8
        for (int i = 1; i < n; ++i)
            p = p * x + V::from (k[i]);
        return p;
    }

    /** tanh(x) = x + x z P(z), z = x^2, for |x| below tanhSmallLimit. */
    template <typename V>
    inline V tanhSmall (V x) noexcept
    {
        const LaneConstant* k = inMemory (tanhCoefficients);
        const V z = x * x;
        return x + x * z * horner<6> (z, k);
    }

    template <typename V>
    inline V atan (V x) noexcept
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
}
