#pragma once

// The eight-lane kernels of WideMaths, built for AVX2 in WideMaths.cpp. Call them only where the
// processor has AVX2.

#include "engine/Lanes.h"

/** tanh of sixteen lanes that are all below the polynomial's limit, eight at a time. */
void wideMathsTanhSmall (const F4 (&x)[4], F4 (&result)[4]) noexcept;

/** tanh of sixteen lanes, eight at a time. */
void wideMathsTanh (const F4 (&x)[4], F4 (&result)[4]) noexcept;

/** atan of sixteen lanes, eight at a time. */
void wideMathsAtan (const F4 (&x)[4], F4 (&result)[4]) noexcept;

/** sin of `groups` groups of four angles, in four double lanes as FastMaths does in two. */
void wideMathsSin (const float* angles, float* sines, int groups) noexcept;
