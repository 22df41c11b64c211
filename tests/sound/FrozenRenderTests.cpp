#include "FrozenRenders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace
{
    // The fast maths stay within this of the reference at every sample: the same bound that the
    // two maths policies keep between each other.
    constexpr float fastMathsBound = 1.0e-4f;

    // The reference maths are the C library's functions, and the renders were frozen with x86-64's.
    // arm64's rounds a few results one ulp apart, which the line and its feedback carry on: up to
    // 1.4e-7 at a sample over these renders (about -137 dBFS). The bound is seven times that and still
    // below what changing one figure of the model moves: the clock noise's level from 0.0002 to
    // 0.0003, the quietest figure there is, moves eleven renders by 1.1e-6 to 6.4e-5 (the clock
    // filters' 0.21 to 0.22 or the tube's first pole 0.42 to 0.43 by 2e-5 to 1.8e-2). x86-64 stays
    // bit for bit.
#if defined (__aarch64__)
    constexpr float referenceMathsBound = 1.0e-6f;
#else
    constexpr float referenceMathsBound = 0.0f;
#endif

    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    /** Empty when `actual` matches `frozen` (bit for bit, or within `bound` when it is not 0);
        else where and how the first sample differs. */
    std::string firstDifference (const FrozenRender& frozen, const FrozenRender& actual, float bound)
    {
        std::ostringstream out;
        out.precision (9);
        if (frozen.frames != actual.frames || frozen.channels != actual.channels || frozen.sampleRate != actual.sampleRate)
        {
            out << "shape differs: frozen " << frozen.channels << " x " << frozen.frames << " at " << frozen.sampleRate
                << " Hz, rendered " << actual.channels << " x " << actual.frames << " at " << actual.sampleRate << " Hz";
            return out.str();
        }

        int count = 0, firstChannel = -1, firstFrame = -1;
        float worst = 0.0f;
        for (int ch = 0; ch < frozen.channels; ++ch)
            for (int i = 0; i < frozen.frames; ++i)
            {
                const float a = frozen.at (ch, i), b = actual.at (ch, i);
                const bool differs = bound == 0.0f ? ! sameBits (a, b) : ! (std::abs (a - b) <= bound);
                if (! differs)
                    continue;
                ++count;
                worst = std::max (worst, std::abs (a - b));
                if (firstFrame < 0 || i < firstFrame)
                {
                    firstChannel = ch;
                    firstFrame = i;
                }
            }

        if (count == 0)
            return {};

        out << (firstChannel == 0 ? "left" : "right") << " channel, first differing sample " << firstFrame << " ("
            << 1000.0 * firstFrame / frozen.sampleRate << " ms): frozen " << frozen.at (firstChannel, firstFrame)
            << ", rendered " << actual.at (firstChannel, firstFrame) << "; " << count << " samples differ, worst by " << worst;
        return out.str();
    }
}

// Every factory program, every mode and the variants, rendered again and compared with the
// renders frozen in tests/fixtures/renders: the reference maths bit for bit (on arm64 within the
// bound above), the fast maths that the plug-in runs within the sameness bound. A change of the
// sound, however small, shows here.
TEST (FrozenRenders, EveryProgramModeAndVariantSoundsAsFrozen)
{
    const juce::File folder (VESK_RENDERS_DIR);
    const auto cases = frozenRenderCases();
    ASSERT_GE (cases.size(), 16u);

    for (const auto& c : cases)
    {
        FrozenRender frozen;
        if (! readFrozenRender (frozenRenderFile (folder, c), frozen))
        {
            ADD_FAILURE() << c.name << ": no readable frozen render " << frozenRenderFile (folder, c).getFullPathName()
                          << " (vesk_freeze_renders writes them)";
            continue;
        }

        const auto reference = firstDifference (frozen, renderFrozenCase (c, true), referenceMathsBound);
        EXPECT_TRUE (reference.empty()) << c.name << ", reference maths: " << reference;

        const auto fast = firstDifference (frozen, renderFrozenCase (c, false), fastMathsBound);
        EXPECT_TRUE (fast.empty()) << c.name << ", fast maths: " << fast;
    }
}
