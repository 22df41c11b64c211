/*
 * Runs the four-lane float and integer operations and the two-lane double ones, and compares what
 * each lane holds with a scalar result or a literal. The two-operand float operations go through a
 * table: each entry pairs a lane function with its scalar twin, and one helper feeds both the same
 * pairs of edge values. The remaining tests use chosen inputs for rounding and conversions,
 * integer arithmetic, lane order and mask reductions. The tests share only constants and stateless
 * helpers, so they can run in any order.
 */
#include "engine/Lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// Each lane operation against the scalar expression it stands for, bit for bit, on the values
// where instruction sets part ways: NaN, signed zeros, infinities, subnormals and ties. The engine
// gives the same bits on x86-64 and arm64 only while every operation here does.
namespace
{
    // Comparing the returned integers tells -0.0f from 0.0f, which a float comparison would call
    // equal.
    std::uint32_t bits (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    const float quietNaN = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // These 17 values make 289 ordered pairs, so each operation also sees a value paired with
    // itself and both orders of two different ones.
    const std::vector<float> edges { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.5f, -2.5f, 3.5f, 1e-40f, -1e-40f,
                                     3e38f, infinity, -infinity, quietNaN, 0.1f, -7.25f };

    /** Every (a, b) pair of the edge values, four pairs a call. */
    void forEachPair (const std::function<void (F4, F4, const float*, const float*)>& check)
    {
        std::vector<float> as, bs;
        for (float a : edges)
            for (float b : edges)
            {
                as.push_back (a);
                bs.push_back (b);
            }
        // Each load takes four floats, so the count must be a multiple of 4: 289 pairs get three
        // (0, 0) pairs appended, giving 292 and 73 calls. Without them the last load would read
        // past the end of the vectors.
        while (as.size() % 4 != 0)
        {
            as.push_back (0.0f);
            bs.push_back (0.0f);
        }
        for (size_t i = 0; i < as.size(); i += 4)
            check (F4::load (&as[i]), F4::load (&bs[i]), &as[i], &bs[i]);
    }

    // Both members are plain function pointers, so the table's lambdas cannot capture anything.
    // One-operand operations take a second argument and ignore it.
    struct BinaryCase
    {
        const char* name;
        F4 (*lanes) (F4, F4);
        float (*scalar) (float, float);
    };

    // Turns a lane mask into 1.0f or 0.0f, so comparisons can be checked through the same float
    // path as the arithmetic.
    F4 maskAsOnes (F4 mask) { return select (mask, F4::splat (1.0f), F4::zero()); }
}

TEST (Lanes, EachOperationGivesItsScalarExpressionsBits)
{
    // The scalar forms fix operand order as well as value. `a < b ? a : b` yields b when either
    // operand is NaN and when the operands are zeros of opposite sign, so lowerOf (0.0f, -0.0f)
    // must give -0.0f. The clamp's std::max and std::min keep their first argument when a
    // comparison fails, so a NaN input stays NaN.
    const BinaryCase cases[] = {
        { "+", [] (F4 a, F4 b) { return a + b; }, [] (float a, float b) { return a + b; } },
        { "-", [] (F4 a, F4 b) { return a - b; }, [] (float a, float b) { return a - b; } },
        { "*", [] (F4 a, F4 b) { return a * b; }, [] (float a, float b) { return a * b; } },
        { "/", [] (F4 a, F4 b) { return a / b; }, [] (float a, float b) { return a / b; } },
        { "lowerOf", lowerOf, [] (float a, float b) { return a < b ? a : b; } },
        { "higherOf", higherOf, [] (float a, float b) { return a > b ? a : b; } },
        { "clampLanes to [-1, 1]", [] (F4 v, F4) { return clampLanes (v, -1.0f, 1.0f); },
          [] (float v, float) { return std::min (std::max (v, -1.0f), 1.0f); } },
        { "lessThan", [] (F4 a, F4 b) { return maskAsOnes (lessThan (a, b)); }, [] (float a, float b) { return a < b ? 1.0f : 0.0f; } },
        { "greaterThan", [] (F4 a, F4 b) { return maskAsOnes (greaterThan (a, b)); }, [] (float a, float b) { return a > b ? 1.0f : 0.0f; } },
        { "lessOrEqual", [] (F4 a, F4 b) { return maskAsOnes (lessOrEqual (a, b)); }, [] (float a, float b) { return a <= b ? 1.0f : 0.0f; } },
        { "equalTo", [] (F4 a, F4 b) { return maskAsOnes (equalTo (a, b)); }, [] (float a, float b) { return a == b ? 1.0f : 0.0f; } },
        { "orBits (a, signOf (b))", [] (F4 a, F4 b) { return orBits (a, signOf (b)); },
          [] (float a, float b) { return std::signbit (b) ? -std::fabs (a) : a; } },
        { "abs, then negated", [] (F4 a, F4) { return -abs (a); }, [] (float a, float) { return -std::fabs (a); } },
    };

    for (const auto& c : cases)
        forEachPair ([&c] (F4 a, F4 b, const float* as, const float* bs)
        {
            const F4 got = c.lanes (a, b);
            for (int lane = 0; lane < 4; ++lane)
            {
                const float want = c.scalar (as[lane], bs[lane]);
                // NaN results must be NaN; their payload is the processor's own.
                if (std::isnan (want))
                    EXPECT_TRUE (std::isnan (got[lane])) << c.name << " (" << as[lane] << ", " << bs[lane] << ")";
                else
                    EXPECT_EQ (bits (got[lane]), bits (want)) << c.name << " (" << as[lane] << ", " << bs[lane] << "): "
                                                               << got[lane] << ", not " << want;
            }
        });
}

TEST (Lanes, RoundingAndConversionsFollowTheScalarOnes)
{
    // Ties go to even, as the library's nearbyint does in the default rounding mode.
    for (float x : { 0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 0.49999997f, 1e6f + 0.5f, -7.75f, 123.25f })
    {
        // 0.49999997f must round to 0, though adding 0.5f and truncating would give 1 because the
        // float sum itself rounds up. 2.5f gives 2 and 1.5f gives 2.
        EXPECT_EQ (roundToWhole (F4::splat (x))[0], std::nearbyint (x)) << x;
        // Truncation goes toward zero, unlike the rounding above: -7.75f becomes -7 here and -8
        // there.
        EXPECT_EQ (toFloat (truncateToWhole (F4::splat (x)))[0], (float) (std::int32_t) x) << x;
    }
    // -126 and 127 are the lowest and highest exponents of a normal float.
    for (int n : { -126, -1, 0, 1, 64, 127 })
        EXPECT_EQ (powerOfTwo (F4::splat ((float) n))[0], std::ldexp (1.0f, n)) << n;

    // Doubles and back: exact widening, then the nearest float of each double.
    const F4 x = F4::of (0.1f, -3e38f, 1e-40f, -0.0f);
    const double wide[4] = { (double) 0.1f, (double) -3e38f, (double) 1e-40f, -0.0 };
    alignas (16) float narrowed[4];
    const D2 third = D2::splat (1.0 / 3.0);
    // Lanes 0 and 1 go through the lower pair and 2 and 3 through the upper, and toFloats must
    // join them in that order. The product is formed in double and rounded to float once, as in
    // the scalar expression below.
    toFloats (lowerToDouble (x) * third, upperToDouble (x) * third).storeAligned (narrowed);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ (bits (narrowed[lane]), bits ((float) (wide[lane] * (1.0 / 3.0)))) << "lane " << lane;

    // The sign flip keyed on the whole number in a double's low bits (the sine's (-1)^k).
    const D2 shifted = D2::splat (3.0) + D2::splat (6755399441055744.0);
    alignas (16) float flipped[4];
    // Doubles of this size are 1 apart, so the added 3 sits exactly in the low bits. It is odd and
    // flips the first pair to -0.25; adding 1 makes it 4, which leaves the second pair alone.
    toFloats (flipWhereOdd (D2::splat (0.25), shifted), flipWhereOdd (D2::splat (0.25), shifted + D2::splat (1.0))).storeAligned (flipped);
    EXPECT_EQ (flipped[0], -0.25f);
    EXPECT_EQ (flipped[2], 0.25f);
}

TEST (Lanes, IntegerLanesComputeLinePositions)
{
    // The last lane is the largest 32-bit value, so a + 1 must wrap to the smallest. That would be
    // undefined for a scalar int, hence the literal expectations. In the first lane -3 & 7 is 5:
    // masking brings a negative position back into 0 to 7.
    const I4 a = I4::of (-3, 0, 7, 2147483647), b = I4::splat (7);
    alignas (16) std::int32_t out[4];
    const std::pair<const char*, I4> cases[] = {
        { "a + 1", a + I4::splat (1) }, { "a - b", a - b }, { "a & b", a & b },
        { "a > b", greaterThan (a, b) }, { "a < b", lessThan (a, b) },
    };
    // Rows follow the order of `cases`, so a new case needs its row at the same index. True
    // comparisons are -1, all bits set.
    const std::int32_t want[][4] = {
        { -2, 1, 8, std::numeric_limits<std::int32_t>::min() }, { -10, -7, 0, 2147483640 }, { 5, 0, 7, 7 },
        { 0, 0, 0, -1 }, { -1, -1, 0, 0 },
    };
    for (size_t c = 0; c < std::size (cases); ++c)
    {
        cases[c].second.storeAligned (out);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (out[lane], want[c][lane]) << cases[c].first << ", lane " << lane;
    }
}

TEST (Lanes, PermutesPutEachLaneWhereItsNameSays)
{
    // Each lane's value is its own index, counting on from a into b, so the expected lists show
    // directly where a lane came from.
    const F4 a = F4::of (0.0f, 1.0f, 2.0f, 3.0f), b = F4::of (4.0f, 5.0f, 6.0f, 7.0f);
    const auto expectLanes = [] (F4 v, std::vector<float> want, const std::string& what)
    {
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (v[lane], want[(size_t) lane]) << what << ", lane " << lane;
    };
    expectLanes (shuffleLanes<0, 2, 0, 2> (a, b), { 0, 2, 4, 6 }, "shuffleLanes<0, 2, 0, 2>");
    // The first two indices pick from a and the last two from b: a[2], a[3], b[0], b[1].
    expectLanes (shuffleLanes<2, 3, 0, 1> (a, b), { 2, 3, 4, 5 }, "shuffleLanes<2, 3, 0, 1>");
    expectLanes (shuffleLanes<1, 1, 3, 3> (a, b), { 1, 1, 7, 7 }, "shuffleLanes<1, 1, 3, 3>");
    expectLanes (upperHalf (a), { 2, 3, 2, 3 }, "upperHalf");
    expectLanes (lowerHalves (a, b), { 0, 1, 4, 5 }, "lowerHalves");

    F4 rows[4] = { a, b, F4::of (8, 9, 10, 11), F4::of (12, 13, 14, 15) };
    // Works in place: row 1 goes in as 4, 5, 6, 7 and comes out as 1, 5, 9, 13.
    transposeLanes (rows[0], rows[1], rows[2], rows[3]);
    for (int r = 0; r < 4; ++r)
        expectLanes (rows[r], { (float) r, (float) (4 + r), (float) (8 + r), (float) (12 + r) }, "transposeLanes row " + std::to_string (r));

    // Lanes are compared as the pairs (0, 1) and (2, 3), so lanes 1 and 2 may differ. Equal NaN
    // bits count as the same, although NaN == NaN is false.
    EXPECT_TRUE (neighboursHaveSameBits (F4::of (quietNaN, quietNaN, -1.0f, -1.0f)));
    EXPECT_FALSE (neighboursHaveSameBits (F4::of (0.0f, -0.0f, 1.0f, 1.0f))) << "+0 and -0 are not the same bits";
    EXPECT_FALSE (neighboursHaveSameBits (F4::of (1.0f, 1.0f, 1.0f, 2.0f)));
    EXPECT_TRUE (allOf (lessThan (a, F4::splat (4.0f))));
    // Only lane 3 fails here, since 3 < 3 is false, so a single lane must be enough to make allOf
    // false.
    EXPECT_FALSE (allOf (lessThan (a, F4::splat (3.0f))));
    EXPECT_TRUE (noneOf (greaterThan (a, F4::splat (3.0f))));
    // Again lane 3 decides alone: 3 > 2.5 is the one true lane.
    EXPECT_FALSE (noneOf (greaterThan (a, F4::splat (2.5f))));
}
