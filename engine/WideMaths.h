#pragma once

#include "engine/FastMaths.h"
#include "engine/WideMathsKernels.h"

/** The fast maths with the tube's grouped tanh and atan in eight lanes and the sines in four
    double lanes (AVX2): the very same
    operations as FastMaths lane by lane, so the same bits, in half the instructions. Only for
    processors with AVX2; the engine's AVX2 build of the block uses it. */
struct WideMaths : FastMaths
{
    using FastMaths::tanh;
    using FastMaths::atan;
    using FastMaths::sin;

    static void sin (const float* angles, float* sines, int groups) noexcept { wideMathsSin (angles, sines, groups); }

    /** tanh of four groups of four lanes, eight at a time; when all sixteen are small (the
        usual case of the tube's operating points) only the polynomial runs. */
    static void tanh (const F4 (&x)[4], F4 (&result)[4]) noexcept
    {
        const __m128 limit = inMemory (lanePolynomials::tanhSmallLimit)[0].get().v;
        const __m128 allSmall = _mm_and_ps (_mm_and_ps (_mm_cmplt_ps (abs (x[0]).v, limit), _mm_cmplt_ps (abs (x[1]).v, limit)),
                                            _mm_and_ps (_mm_cmplt_ps (abs (x[2]).v, limit), _mm_cmplt_ps (abs (x[3]).v, limit)));
        if (_mm_movemask_ps (allSmall) == 0xf)
            wideMathsTanhSmall (x, result);
        else
            wideMathsTanh (x, result);
    }

    static void atan (const F4 (&x)[4], F4 (&result)[4]) noexcept { wideMathsAtan (x, result); }
};
