#pragma once

#include "engine/Lanes.h"

#include <cmath>

/** The engine's maths as a compile-time policy.

    LibraryMaths is the reference: the C library's single-precision functions, exactly as the
    model is defined. FastMaths (FastMaths.h) computes the same functions to within a few ulp,
    four lanes at a time where the engine has independent work side by side. The engine's
    arithmetic is identical under both; only these calls differ. */
struct LibraryMaths
{
    /** The reference evaluates every coefficient every sample, exactly as the model reads. */
    static constexpr bool keepsCoefficients = false;

    /** It shapes each tube stage on its own, twin or not, so that the fast maths' sharing is
        checked against stages that never share. */
    static constexpr bool shapesTwinsOnce = false;

    static float tanh (float x) noexcept          { return std::tanh (x); }
    static float atan (float x) noexcept          { return std::atan (x); }
    static float exp (float x) noexcept           { return std::exp (x); }
    static float sin (float x) noexcept           { return std::sin (x); }
    static float exp2 (float x) noexcept          { return std::exp2 (x); }
    static float pow (float x, float y) noexcept  { return std::pow (x, y); }

    static F4 tanh (F4 x) noexcept { return apply (x, [] (float v) { return std::tanh (v); }); }
    static F4 atan (F4 x) noexcept { return apply (x, [] (float v) { return std::atan (v); }); }
    /** tanh and atan of `count` groups of four lanes. */
    static void tanh (const F4* x, F4* result, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            result[i] = tanh (x[i]);
    }

    static void atan (const F4* x, F4* result, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            result[i] = atan (x[i]);
    }

    static F4 sin (F4 x) noexcept  { return apply (x, [] (float v) { return std::sin (v); }); }
    static F4 exp (F4 x) noexcept  { return apply (x, [] (float v) { return std::exp (v); }); }

    /** e^x of `count` groups of four lanes. */
    static void exp (const F4* x, F4* result, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            result[i] = exp (x[i]);
    }

    /** sin of `groups` groups of four angles. */
    static void sin (const float* angles, float* sines, int groups) noexcept
    {
        for (int i = 0; i < 4 * groups; ++i)
            sines[i] = std::sin (angles[i]);
    }

private:
    template <typename Function>
    static F4 apply (F4 x, Function&& f) noexcept
    {
        alignas (16) float v[4];
        x.store (v);
        return F4::of (f (v[0]), f (v[1]), f (v[2]), f (v[3]));
    }
};
