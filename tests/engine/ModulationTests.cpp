/*
 * Pins down how modulation is formed and applied: the LFO rate, its waveforms, the blend of
 * sources into one value g, and the effect of g on each target. Pure functions are checked against
 * tables, while the phases, held random values and smoothed controls they depend on come from
 * stepping an EngineRig. After those steps modulateBoth evaluates both channels on the rig as it
 * stands, so a test can change a control and read the result without moving a phase.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (Modulation, LfoRates)
{
    // With sync 0 the rate follows modFreq and fits 0.1 * 300^modFreq: 0.28 gives 0.49 Hz. Other
    // sync values count beats: 120 bpm is 2 beats a second, so two cycles per beat (sync 5) give 4
    // Hz, and 8 beats per cycle (sync 1) give 0.25 Hz. Both ends of the range are held whatever
    // the tempo asks for.
    const struct { float sync, modFreq, bpm, hz, tolerance; } cases[] = {
        { 0, 0.0f,  120, 0.1f,  1e-6f },
        { 0, 1.0f,  120, 30.0f, 1e-4f },
        { 0, 0.28f, 120, 0.49f, 0.005f },
        { 4, 0.28f, 120, 2.0f,  0.0f },   // one cycle per beat
        { 5, 0.0f,  120, 4.0f,  0.0f },
        { 1, 0.0f,  120, 0.25f, 0.0f },   // 8 beats per cycle
        { 7, 0.0f,  999, 30.0f, 0.0f },   // 133.2 Hz would be asked; held at 30
        { 1, 0.0f,  1,   0.1f,  0.0f },   // 0.0021 Hz would be asked; held at 0.1
    };

    for (const auto& tc : cases)
    {
        EngineControls c;
        c.sync = tc.sync;
        c.modFreq = tc.modFreq;
        EXPECT_NEAR (lfoRate (c, c, tc.bpm), tc.hz, tc.tolerance) << "sync " << tc.sync << " bpm " << tc.bpm;
    }
}

TEST (Modulation, PhaseAdvancesByRateOverSampleRate)
{
    // Half a cycle keeps the expected phase well away from the wrap, where a tiny rounding error
    // would turn a value near 1 into one near 0.
    EngineRig rig;
    rig.controls.sync = 4.0f; // 2 Hz at 120 bpm
    for (int i = 0; i < 12000; ++i)
        rig.step (0.0f, 0.0f);

    EXPECT_NEAR (rig.engine.lfoPhase, 0.5f, 1e-3f); // a quarter second of a 2 Hz cycle
}

TEST (Modulation, Waveforms)
{
    // The two random values differ in sign and size, so a waveform that picks the wrong one fails.
    // Shape 4 glides from the previous value to the current one: halfway is -0.2 + 0.5 * 0.8 =
    // 0.2. Shape 5 holds the current value.
    const float sh = 0.6f, shPrevious = -0.2f;
    const struct { int shape; float p, expected; } cases[] = {
        { 0, 0.25f, 1.0f },  { 0, 0.75f, -1.0f },
        { 1, 0.0f, -1.0f },  { 1, 0.5f, 1.0f },  { 1, 0.75f, 0.0f },
        { 2, 0.0f, -1.0f },  { 2, 0.5f, 0.0f },  { 2, 0.999f, 0.998f },
        { 3, 0.0f, 1.0f },   { 3, 0.49f, 1.0f }, { 3, 0.5f, -1.0f },
        { 4, 0.0f, shPrevious }, { 4, 0.5f, 0.2f }, { 4, 1.0f, sh },
        { 5, 0.3f, sh },
        { 9, 0.25f, 1.0f },  { -1, 0.25f, 1.0f }, // unknown indexes play the sine
    };

    for (const auto& tc : cases)
        EXPECT_NEAR (lfoWaveform (tc.shape, tc.p, sh, shPrevious), tc.expected, 1e-6f)
            << "shape " << tc.shape << " p " << tc.p;
}

namespace
{
    struct ChannelPair { ChannelModulation left, right; };

    // Takes the rig by const reference, so it steps nothing and draws no random values. The frame
    // is derived anew on each call from the raw controls and the engine's smoothed copy, which is
    // why a changed cvSource or target shows at once. With cv set, cvValue stands in for the
    // internal sources.
    ChannelPair modulateBoth (const EngineRig& rig, bool cv = false, float cvValue = 0.0f)
    {
        const auto frame = deriveFrameSettings (rig.controls, rig.engine.smoothed, rig.bpm);
        return { modulateChannel (rig.engine, rig.controls, frame, 0, cv, cvValue),
                 modulateChannel (rig.engine, rig.controls, frame, 1, cv, cvValue) };
    }
}

TEST (Modulation, StereoPhaseHalfACycleGivesOppositeChannels)
{
    EngineRig rig;
    // An offset of 0.5 moves the right channel's sine by half a cycle, and sin (x + pi) = -sin
    // (x).
    rig.controls.stereo = 0.5f;
    rig.controls.cvSource = 1.0f; // the internal LFO alone: the dual blend adds a shared fast sine

    for (int i = 0; i < 3000; ++i)
    {
        rig.step (0.0f, 0.0f);
        if (i % 250 == 0)
        {
            const auto m = modulateBoth (rig);
            EXPECT_NEAR (m.left.g, -m.right.g, 1e-5f);
            EXPECT_FLOAT_EQ (m.right.ph - m.left.ph, 0.5f);
        }
    }
}

TEST (Modulation, SourceBlends)
{
    // The expected values are rebuilt from the engine's own phases after the run, so the test
    // checks the blend and not the speed of the oscillators. In each mix the weights add up to 1,
    // which keeps g within -1 ... 1.
    EngineRig rig;
    rig.controls.modFreq = 1.0f; // wrap often so the random values are drawn
    rig.controls.fast = 3.0f;
    for (int i = 0; i < 5000; ++i)
        rig.step (0.0f, 0.0f);

    const auto& e = rig.engine;
    // With a held value of 0 the sample & hold row could pass without a draw ever having reached
    // the output.
    ASSERT_NE (e.shValue, 0.0f);
    const float twoPi = 6.2831855f;
    const float p = e.lfoPhase - std::floor (e.lfoPhase);
    const float lfo = std::sin (twoPi * p);

    const struct { float source; float expected; } cases[] = {
        { 0.0f, 0.2f * std::sin (twoPi * e.fastPhase) + 0.8f * lfo },
        { 1.0f, lfo },
        { 2.0f, 0.3f * std::sin (twoPi * e.fastPhase * 0.1f) + 0.7f * lfo },
        { 3.0f, e.shValue },
        { 7.0f, lfo },  // unknown sources leave the LFO alone
    };

    for (const auto& tc : cases)
    {
        rig.controls.cvSource = tc.source;
        EXPECT_NEAR (modulateBoth (rig).left.g, tc.expected, 1e-6f) << "source " << tc.source;
    }

    // Sample & hold: the waveform choice has no effect and both channels share the value.
    rig.controls.cvSource = 3.0f;
    for (float shape : { 0.0f, 2.0f, 3.0f })
    {
        rig.controls.shape = shape;
        const auto m = modulateBoth (rig);
        EXPECT_EQ (m.left.g, e.shValue);
        EXPECT_EQ (m.right.g, e.shValue);
    }
}

TEST (Modulation, ExternalCvReplacesEverything)
{
    EngineRig rig;
    for (float shape : { 0.0f, 3.0f, 5.0f })
        for (float source : { 0.0f, 1.0f, 3.0f })
        {
            rig.controls.shape = shape;
            rig.controls.cvSource = source;
            // The CV is held at -1 ... 1, so 2 reads as 1 and -5 as -1. A CV of 0 counts as a
            // value too: with shape 3 and source 1 the LFO would play 1 or -1, never 0.
            EXPECT_EQ (modulateBoth (rig, true, 2.0f).left.g, 1.0f);
            EXPECT_EQ (modulateBoth (rig, true, 2.0f).right.g, 1.0f);
            EXPECT_EQ (modulateBoth (rig, true, -5.0f).right.g, -1.0f);
            EXPECT_EQ (modulateBoth (rig, true, 0.0f).left.g, 0.0f);
        }

    // The oscillators keep running underneath, and modValue follows the CV.
    const float before = rig.engine.lfoPhase;
    rig.step (0.0f, 0.0f, true, 0.25f);
    EXPECT_GT (rig.engine.lfoPhase, before);
    EXPECT_EQ (rig.engine.modValue, 0.25f);
}

TEST (Modulation, Targets)
{
    EngineRig rig;
    rig.controls.range = 1.0f;
    rig.controls.delayTime = 0.42f;
    // Takes the usual depth on the delay time out, so that a shift in targetMs can come from the
    // Time target alone.
    rig.controls.cvLevel = 0.0f;
    rig.controls.amount = 0.25f;
    // One step is needed before the reads below, because it fills the smoothed controls and
    // delayTimeMs that serve as the unmodulated base.
    rig.step (0.0f, 0.0f, true, 1.0f);
    const auto& sm = rig.engine.smoothed;
    const float baseMs = rig.engine.delayTimeMs;

    // With a CV of 1 the shift equals amount, 0.25, on the one value the target names; the rest
    // must stay at their base. For the delay time it is scaled to milliseconds: 0.25 * 200 = 50.
    // Targets 0 and 6 shift nothing here. The rows copy the smoothed values, so later steps do not
    // alter them.
    const struct { float target; float feedback, colour, drive, mixMod, targetMs; } cases[] = {
        { 0, sm.feedback,         sm.colour,         sm.overdrive,         0.0f,  baseMs },
        { 1, sm.feedback + 0.25f, sm.colour,         sm.overdrive,         0.0f,  baseMs },
        { 2, sm.feedback,         sm.colour + 0.25f, sm.overdrive,         0.0f,  baseMs },
        { 3, sm.feedback,         sm.colour,         sm.overdrive + 0.25f, 0.0f,  baseMs },
        { 4, sm.feedback,         sm.colour,         sm.overdrive,         0.0f,  baseMs + 50.0f },
        { 5, sm.feedback,         sm.colour,         sm.overdrive,         0.25f, baseMs },
        { 6, sm.feedback,         sm.colour,         sm.overdrive,         0.0f,  baseMs },
    };

    for (const auto& tc : cases)
    {
        rig.controls.target = tc.target;
        const auto m = modulateBoth (rig, true, 1.0f).left;
        EXPECT_FLOAT_EQ (m.feedback, tc.feedback) << "target " << tc.target;
        EXPECT_FLOAT_EQ (m.colourControl, tc.colour) << "target " << tc.target;
        EXPECT_FLOAT_EQ (m.drive, tc.drive) << "target " << tc.target;
        EXPECT_FLOAT_EQ (m.mixMod, tc.mixMod) << "target " << tc.target;
        EXPECT_NEAR (m.targetMs, tc.targetMs, 1e-3f) << "target " << tc.target;
    }

    // The Time target is held at the longest delay, and the targets at 0 ... 1.
    EngineRig longest;
    // The copied controls still carry the last target of the loop, so the Time target has to be
    // set again.
    longest.controls = rig.controls;
    longest.controls.target = 4.0f;
    longest.controls.delayTime = 1.0f;
    longest.step (0.0f, 0.0f, true, 1.0f);
    EXPECT_EQ (modulateBoth (longest, true, 1.0f).left.targetMs, 200.0f);

    rig.controls.target = 1.0f;
    rig.controls.amount = 1.0f;
    rig.controls.feedback = 0.9f;
    // The target adds to the smoothed feedback, not to the control, so the steps give it time to
    // approach 0.9. Then 0.9 + 1 is held at 1 and 0.9 - 1 at 0.
    for (int i = 0; i < 5000; ++i)
        rig.step (0.0f, 0.0f, true, 1.0f);
    EXPECT_EQ (modulateBoth (rig, true, 1.0f).left.feedback, 1.0f);
    EXPECT_EQ (modulateBoth (rig, true, -1.0f).left.feedback, 0.0f);
}

TEST (Modulation, DepthOnTheDelayTimePerMode)
{
    // The depth is in milliseconds at full cvLevel. At 0.5 the delay swings by 0.6, 1.5 and 2 ms
    // in modes 0, 1 and 2, and the downward swing stops at 0.15 ms.
    const struct { float mode, depth; } cases[] = { { 0, 1.2f }, { 1, 3.0f }, { 2, 4.0f } };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls.effectMode = tc.mode;
        rig.controls.delayTime = 0.5f;
        rig.controls.cvLevel = 0.5f;
        rig.step (0.0f, 0.0f, true, 1.0f);
        const float baseMs = rig.engine.delayTimeMs;
        EXPECT_NEAR (modulateBoth (rig, true, 1.0f).left.targetMs, baseMs + 0.5f * tc.depth, 1e-4f) << tc.mode;
        EXPECT_NEAR (modulateBoth (rig, true, -1.0f).left.targetMs, std::max (baseMs - 0.5f * tc.depth, 0.15f), 1e-4f) << tc.mode;
    }
}

TEST (Modulation, GeneratorStreamOrder)
{
    // At 60 Hz with a 30 Hz LFO the phase wraps on every second sample, so the stream's order
    // is visible: the sample-and-hold draw first, then one draw per channel for the clock noise.
    EngineRig rig (60.0f);
    rig.controls.modFreq = 1.0f;

    // Has to match the seed a freshly built rig starts from; the later expectations are all
    // counted in draws from here.
    std::uint32_t seed = 101;
    // The phase goes from 0 to 0.5 without a wrap: two draws, one per channel, and the held value
    // stays 0.
    rig.step (0.0f, 0.0f);
    seed = lcg (lcg (seed));
    EXPECT_EQ (rig.engine.noiseSeed, seed);
    EXPECT_EQ (rig.engine.shValue, 0.0f);

    // The phase reaches 1 and wraps, so this sample takes three draws. The first becomes the held
    // value and the old one, still 0, moves to shPrevious.
    rig.step (0.0f, 0.0f);
    const std::uint32_t held = lcg (seed);
    seed = lcg (lcg (held));
    EXPECT_EQ (rig.engine.noiseSeed, seed);
    EXPECT_EQ (rig.engine.shValue, lcgUnit (held));
    EXPECT_EQ (rig.engine.shPrevious, 0.0f);

    rig.step (0.0f, 0.0f);
    rig.step (0.0f, 0.0f);
    // Two draws belong to the third sample, which does not wrap; the next is the hold draw of the
    // fourth.
    const std::uint32_t nextHeld = lcg (lcg (lcg (seed)));
    EXPECT_EQ (rig.engine.shValue, lcgUnit (nextHeld));
    EXPECT_EQ (rig.engine.shPrevious, lcgUnit (held));
}
