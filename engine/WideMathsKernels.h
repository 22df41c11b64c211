#pragma once

// The eight-lane kernels of WideMaths, built for AVX2 in WideMaths.cpp. Call them only where the
// processor has AVX2.

#include "engine/Lanes.h"

/** tanh of `count` groups of four lanes, eight at a time. */
void wideMathsTanh (const F4* x, F4* result, int count) noexcept;

/** atan of `count` groups of four lanes, eight at a time. */
void wideMathsAtan (const F4* x, F4* result, int count) noexcept;

/** e^x of `count` groups of four lanes, eight at a time; for |x| <= 80 in every lane. */
void wideMathsExp (const F4* x, F4* result, int count) noexcept;

/** sin of `groups` groups of four angles, in four double lanes as FastMaths does in two. */
void wideMathsSin (const float* angles, float* sines, int groups) noexcept;
