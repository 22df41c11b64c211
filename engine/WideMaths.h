#pragma once

#include "engine/FastMaths.h"
#include "engine/WideMathsKernels.h"

/** The fast maths with the grouped tanh, atan and exp in eight lanes and the sines in four
    double lanes (AVX2): the very same operations as FastMaths lane by lane, so the same bits,
    in half the instructions. Only for processors with AVX2; the engine's AVX2 build of the
    block uses it. */
struct WideMaths : FastMaths
{
    using FastMaths::tanh;
    using FastMaths::atan;
    using FastMaths::sin;
    using FastMaths::exp;

    static void sin (const float* angles, float* sines, int groups) noexcept { wideMathsSin (angles, sines, groups); }

    /** tanh and atan of `count` groups of four lanes, eight lanes at a time. */
    static void tanh (const F4* x, F4* result, int count) noexcept { wideMathsTanh (x, result, count); }
    static void atan (const F4* x, F4* result, int count) noexcept { wideMathsAtan (x, result, count); }

    /** e^x of `count` groups of four lanes, eight at a time where every lane is in the lanes'
        range; otherwise group by group as FastMaths takes them. */
    static void exp (const F4* x, F4* result, int count) noexcept
    {
        bool inRange = true;
        for (int i = 0; i < count; ++i)
            inRange = inRange && inLaneRangeOfExp (x[i]);

        if (inRange)
            wideMathsExp (x, result, count);
        else
            FastMaths::exp (x, result, count);
    }
};
