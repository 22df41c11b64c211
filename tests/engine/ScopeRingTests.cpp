/*
 * Checks that ScopeRing picks an output decimation of 9 at 48 kHz.
 */
#include "engine/ScopeRing.h"
#include <gtest/gtest.h>

TEST (ScopeRing, Decimation) { EXPECT_EQ (ScopeRing::outputDecimationFor (48000.0), 9); }
