#include "engine/EngineMaths.h"
#include "engine/FastMaths.h"
#if ! defined (__aarch64__)
 #include "engine/WideMaths.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    /** Distance in units in the last place; 0 for two NaNs, huge for NaN against a number. */
    std::int64_t ulpDistance (float a, float b)
    {
        if (std::isnan (a) || std::isnan (b))
            return std::isnan (a) && std::isnan (b) ? 0 : std::numeric_limits<std::int64_t>::max();

        auto ordered = [] (float f)
        {
            std::int32_t i;
            std::memcpy (&i, &f, sizeof (i));
            return i < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - i : (std::int64_t) i;
        };
        return std::llabs (ordered (a) - ordered (b));
    }

    /** Every float between lo and hi, or every step-th of them for wide ranges. */
    std::vector<float> denseSweep (float lo, float hi, std::int64_t points)
    {
        auto ordered = [] (float f)
        {
            std::int32_t i;
            std::memcpy (&i, &f, sizeof (i));
            return i < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - i : (std::int64_t) i;
        };
        auto fromOrdered = [] (std::int64_t k)
        {
            const auto i = (std::int32_t) (k < 0 ? std::numeric_limits<std::int32_t>::min() - k : k);
            float f;
            std::memcpy (&f, &i, sizeof (f));
            return f;
        };

        std::vector<float> xs;
        const auto k0 = ordered (lo), k1 = ordered (hi);
        const auto step = std::max<std::int64_t> (1, (k1 - k0) / points);
        for (auto k = k0; k <= k1; k += step)
            xs.push_back (fromOrdered (k));
        return xs;
    }

    struct Function
    {
        const char* name;
        float lo, hi;                       // the range the engine uses, swept densely
        std::vector<float> edges;           // values checked on top of the sweep
        std::function<float (float)> fast, library;
    };

    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    std::vector<Function> functions()
    {
        return {
            { "tanh", -30.0f, 30.0f, { 0.0f, -0.0f, tiny, -tiny, 1e-30f, 0.625f, -0.625f, 9.0f, 1e10f, -1e10f, 3e38f, inf, -inf, nan },
              [] (float x) { return FastMaths::tanh (x); }, [] (float x) { return std::tanh (x); } },
            { "atan", -1e4f, 1e4f, { 0.0f, -0.0f, tiny, -tiny, 0.4142135f, 2.4142137f, 1e20f, -1e20f, 3e38f, inf, -inf, nan },
              [] (float x) { return FastMaths::atan (x); }, [] (float x) { return std::atan (x); } },
            // The engine's sines take 2 pi times a phase below 2; the reduction holds to |x| = 64.
            { "sin", -64.0f, 64.0f, { 0.0f, -0.0f, tiny, -tiny, 3.14159274f, 6.28318548f, 12.5663709f, -64.0f, 64.0f, nan },
              [] (float x) { return FastMaths::sin (x); }, [] (float x) { return std::sin (x); } },
            { "exp", -87.0f, 88.0f, { 0.0f, -0.0f, tiny, -tiny, -1e-7f, -2.83f, 88.7f, -103.0f, -200.0f, inf, -inf, nan },
              [] (float x) { return FastMaths::exp (x); }, [] (float x) { return std::exp (x); } },
            // The lanes form of exp, which the engine uses for both channels' filter poles at once.
            { "exp lanes", -87.0f, 88.0f, { 0.0f, -0.0f, tiny, -tiny, -1e-7f, -2.83f, 80.0f, -80.0f, 80.1f, 88.7f, -103.0f, -200.0f, inf, -inf, nan },
              [] (float x) { return FastMaths::exp (F4::of (x, 0.5f * x, -x, 1.0f))[0]; }, [] (float x) { return std::exp (x); } },
            { "exp2", -126.0f, 127.0f, { 0.0f, -0.0f, tiny, -6.0f, 3.0f, -7.0f, 127.9f, -149.0f, -300.0f, inf, -inf, nan },
              [] (float x) { return FastMaths::exp2 (x); }, [] (float x) { return std::exp2 (x); } },
            { "pow 300^x", 0.0f, 1.0f, { 0.0f, tiny, 1.0f, 0.28f },
              [] (float x) { return FastMaths::pow (300.0f, x); }, [] (float x) { return std::pow (300.0f, x); } },
            { "pow 1200^x", 0.0f, 1.0f, { 0.0f, tiny, 1.0f, 0.995f },
              [] (float x) { return FastMaths::pow (1200.0f, x); }, [] (float x) { return std::pow (1200.0f, x); } },
            { "pow x^1.35", 0.0f, 1.0f, { 0.0f, tiny, 1e-30f, 0.42f, 1.0f },
              [] (float x) { return FastMaths::pow (x, 1.35f); }, [] (float x) { return std::pow (x, 1.35f); } },
        };
    }
}

TEST (FastMaths, WithinFourUlpOfTheLibrary)
{
    for (const auto& f : functions())
    {
        auto xs = denseSweep (f.lo, f.hi, 2'000'000);
        xs.insert (xs.end(), f.edges.begin(), f.edges.end());

        std::int64_t worst = 0;
        float worstAt = 0.0f;
        for (float x : xs)
        {
            const auto d = ulpDistance (f.fast (x), f.library (x));
            if (d > worst)
            {
                worst = d;
                worstAt = x;
            }
        }

        EXPECT_LE (worst, 4) << f.name << " at " << worstAt << ": fast " << f.fast (worstAt) << ", library " << f.library (worstAt);
    }
}

TEST (FastMaths, LanesAreIndependent)
{
    // Mixed lanes take different branches inside the vector functions: each lane must still
    // get its own value, the same as when it is computed alone.
    const float values[] = { 0.1f, -3.0f, 0.7f, -0.2f, 12.0f, 0.0f, -0.62f, 0.63f, 2.5f, -0.41f, 0.42f, 100.0f };
    for (size_t a = 0; a + 3 < std::size (values); ++a)
    {
        const F4 x = F4::of (values[a], values[a + 1], values[a + 2], values[a + 3]);
        const F4 t = FastMaths::tanh (x), at = FastMaths::atan (x), s = FastMaths::sin (x);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float v = values[a + (size_t) lane];
            EXPECT_EQ (t[lane], FastMaths::tanh (v)) << v;
            EXPECT_EQ (at[lane], FastMaths::atan (v)) << v;
            EXPECT_EQ (s[lane], FastMaths::sin (v)) << v;
        }
    }

    // The grouped tanh (four groups of four) gives each lane its own tanh, whether all sixteen
    // lanes are small or only some.
    for (float scale : { 0.05f, 0.3f, 1.0f, 4.0f })
    {
        F4 x[4], grouped[4];
        for (int g = 0; g < 4; ++g)
            x[g] = F4::of (scale * values[(size_t) (4 * g) % std::size (values)], scale * values[(size_t) (4 * g + 1) % std::size (values)],
                           scale * values[(size_t) (4 * g + 2) % std::size (values)], -0.5f * scale);
        FastMaths::tanh (x, grouped, 4);
        for (int g = 0; g < 4; ++g)
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ (grouped[g][lane], FastMaths::tanh (x[g][lane])) << x[g][lane];
    }

    // The reference lanes are the library's functions, lane by lane.
    const F4 x = F4::of (0.3f, -1.7f, 4.0f, 0.0f);
    const F4 t = LibraryMaths::tanh (x);
    EXPECT_EQ (t[1], std::tanh (-1.7f));
    EXPECT_EQ (LibraryMaths::atan (x)[2], std::atan (4.0f));
    EXPECT_EQ (LibraryMaths::sin (x)[0], std::sin (0.3f));
}

TEST (FastMaths, SineIsCorrectlyRoundedOnTheEnginesPhases)
{
    // The engine's sines take 2 pi times a phase in 0 ... 2 and set delay times: there the fast
    // sine is the exact sine rounded to the nearest float (the double-precision library's sine,
    // rounded once), so never more than one ulp from the single-precision library's.
    std::int64_t notRounded = 0, worstFromLibrary = 0;
    float firstAt = 0.0f;
    for (float x : denseSweep (0.0f, 12.566371f, 4'000'000))
        for (float v : { x, -x })
        {
            const float fast = FastMaths::sin (v);
            if (fast != (float) std::sin ((double) v) && notRounded++ == 0)
                firstAt = v;
            worstFromLibrary = std::max (worstFromLibrary, ulpDistance (fast, std::sin (v)));
        }

    EXPECT_EQ (notRounded, 0) << "first at " << firstAt;
    EXPECT_LE (worstFromLibrary, 1);
}

TEST (FastMaths, SineBatchesGiveEveryLaneItsOwnSine)
{
    // The engine asks for all the sines of a frame at once (up to six groups of four): every
    // lane of every group must come back as that angle's sine alone, and the reference's batch
    // as the library's.
    const auto angles = denseSweep (0.0f, 12.566371f, 24 * 40'000);
    std::vector<float> fast (angles.size()), reference (angles.size());
    int mismatches = 0;

    for (int groups = 1; groups <= 6; ++groups)
        for (size_t start = 0; start + 24 <= angles.size(); start += 24)
        {
            FastMaths::sin (angles.data() + start, fast.data() + start, groups);
            LibraryMaths::sin (angles.data() + start, reference.data() + start, groups);
            for (size_t i = start; i < start + 4 * (size_t) groups; ++i)
                if (fast[i] != FastMaths::sin (angles[i]) || reference[i] != std::sin (angles[i]))
                    ++mismatches;
        }

    EXPECT_EQ (mismatches, 0);
}

TEST (Lanes, FloorIsTheLibrarysBitForBit)
{
    // The engine wraps its phases with this floor: it must be floorf exactly, signed zeros,
    // values beyond 2^23 and non-finite values included.
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = { 0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.99999994f, -0.99999994f, 1.5f, -1.5f,
                                  2.9999998f, 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 1.0e10f, -1.0e10f,
                                  1.0e-40f, -1.0e-40f, inf, -inf };
    for (float x : denseSweep (-40.0f, 40.0f, 200'000))
        values.push_back (x);

    auto bits = [] (float v) { std::uint32_t b; std::memcpy (&b, &v, sizeof (b)); return b; };
    for (size_t i = 0; i + 4 <= values.size(); i += 4)
    {
        const F4 whole = floorLanes (F4::of (values[i], values[i + 1], values[i + 2], values[i + 3]));
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ (bits (whole[lane]), bits (std::floor (values[i + (size_t) lane]))) << values[i + (size_t) lane];
    }
    EXPECT_TRUE (std::isnan (floorLanes (F4::splat (std::numeric_limits<float>::quiet_NaN()))[0]));
}

#if ! defined (__aarch64__)
// The eight-lane tanh and atan of the AVX2 build give FastMaths' bits in every lane: a sweep with a
// ratio step over the whole float range of both signs, and the edges.
TEST (FastMaths, WideLanesGiveTheFourLaneBits)
{
    if (! __builtin_cpu_supports ("avx2"))
        GTEST_SKIP() << "this processor has no AVX2";

    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values { 0.0f, -0.0f, 1e-40f, -1e-40f, 0.4142135f, 2.4142137f, 0.6249999f, 0.625f, 3e38f, inf, -inf,
                                std::numeric_limits<float>::quiet_NaN() };
    for (float v = 1e-30f; v < 1e30f; v *= 1.0013f)
    {
        values.push_back (v);
        values.push_back (-v);
    }
    // Seven groups a call: the wide kernels take four groups as a pair of eight lanes, then two
    // as eight, then one as four, so every way through them is compared.
    constexpr int groups = 7;
    while (values.size() % (4 * groups) != 0)
        values.push_back (0.5f);

    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    const auto expectSameBits = [&] (const F4 (&x)[groups])
    {
        F4 wide[groups], four[groups];
        WideMaths::atan (x, wide, groups);
        FastMaths::atan (x, four, groups);
        for (int g = 0; g < groups; ++g)
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_TRUE (sameBits (wide[g][lane], four[g][lane])) << "atan " << x[g][lane];

        WideMaths::tanh (x, wide, groups);
        FastMaths::tanh (x, four, groups);
        for (int g = 0; g < groups; ++g)
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_TRUE (sameBits (wide[g][lane], four[g][lane])) << "tanh " << x[g][lane];

        // exp takes the eight lanes only where every lane is in their range, the rest as four.
        WideMaths::exp (x, wide, groups);
        FastMaths::exp (x, four, groups);
        for (int g = 0; g < groups; ++g)
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_TRUE (sameBits (wide[g][lane], four[g][lane])) << "exp " << x[g][lane];
    };

    for (size_t start = 0; start < values.size(); start += 4 * groups)
    {
        F4 x[groups];
        for (int g = 0; g < groups; ++g)
            x[g] = F4::of (values[start + 4 * (size_t) g], values[start + 4 * (size_t) g + 1], values[start + 4 * (size_t) g + 2],
                           values[start + 4 * (size_t) g + 3]);
        expectSameBits (x);
        if (HasFatalFailure())
            return;
    }

    // Groups whose lanes are all small take the polynomial alone, in every width.
    for (float scale : { 1e-6f, 0.01f, 0.3f, 0.62f })
    {
        F4 x[groups];
        for (int g = 0; g < groups; ++g)
            x[g] = F4::of (scale, -scale * 0.7f, scale * 0.33f * (float) g, -scale * 0.99f);
        expectSameBits (x);
    }

    // A pair of eight-lane groups whose halves fall on different sides of tanh's polynomial
    // limit, or one on both: the pair must take the general path for both halves.
    for (const auto& [first, second] : { std::pair { 0.3f, 2.0f }, std::pair { 2.0f, 0.3f }, std::pair { 0.3f, 0.7f } })
    {
        F4 x[groups];
        for (int g = 0; g < groups; ++g)
        {
            const float v = g < 2 ? first : second;
            x[g] = F4::of (v, -v * 0.9f, v * 0.95f, -v * 0.99f);
        }
        expectSameBits (x);
    }

    // The sines in four double lanes against two, over the engine's angles and its edges.
    std::vector<float> angles = denseSweep (-64.0f, 64.0f, 24 * 20'000);
    angles.insert (angles.end(), { 0.0f, -0.0f, 1e-40f, 3.14159274f, -6.28318548f, 64.0f, -64.0f });
    while (angles.size() % 8 != 4) // an odd number of groups: pairs of four double lanes, and one alone
        angles.push_back (1.0f);
    std::vector<float> wideSines (angles.size()), fourSines (angles.size());
    WideMaths::sin (angles.data(), wideSines.data(), (int) angles.size() / 4);
    FastMaths::sin (angles.data(), fourSines.data(), (int) angles.size() / 4);
    for (size_t i = 0; i < angles.size(); ++i)
        ASSERT_TRUE (sameBits (wideSines[i], fourSines[i])) << "sin " << angles[i];
}
#endif
