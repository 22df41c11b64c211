// Figures of the modulation read on the output through a probe (see modulationProbe): LFO rates,
// waveforms, phases and source blends, the random values, the CV input and the five targets.

#include "FigureRig.h"

#include <gtest/gtest.h>

using namespace figures;

namespace
{
    /** The probed modulation value of both channels for `length` frames. */
    std::vector<std::array<double, 2>> probe (EngineRig& rig, int length, bool cvConnected = false, float cv = 0.0f)
    {
        std::vector<std::array<double, 2>> g;
        const auto out = run (rig, length, constant (0.5f, 0.5f), cvConnected, cv);
        for (const auto& frame : out)
            g.push_back ({ probedG (frame[0]), probedG (frame[1]) });
        return g;
    }

    double frac (double x) { return x - std::floor (x); }

    double waveform (int shape, double p)
    {
        switch (shape)
        {
            case 1:  return 1.0 - 4.0 * std::abs (p - 0.5);
            case 2:  return 2.0 * p - 1.0;
            case 3:  return p < 0.5 ? 1.0 : -1.0;
            default: return std::sin (2.0 * pi * p);
        }
    }
}

// Free rate 0.1 x 300 ^ modFreq Hz, or 2 ^ (sync - 4) cycles per beat; 0.1 ... 30 Hz either way.
// The saw waveform shows the phase itself: g = 2p - 1.
TEST (Figures, LfoRatesFreeAndSynced)
{
    struct Case { float sync, modFreq, bpm; double hz; };
    const Case cases[] = {
        { 0, 0.0f, 120, 0.1 },
        { 0, 0.28f, 120, 0.1 * std::pow (300.0, 0.28) },
        { 0, 0.5f, 120, 0.1 * std::pow (300.0, 0.5) },
        { 0, 0.83f, 120, 0.1 * std::pow (300.0, 0.83) },
        { 0, 1.0f, 120, 30.0 },
        { 1, 0.5f, 120, 0.25 },  // 8 beats per cycle
        { 2, 0.5f, 120, 0.5 },
        { 4, 0.5f, 120, 2.0 },   // 1 beat per cycle
        { 5, 0.5f, 90, 3.0 },
        { 7, 0.5f, 120, 16.0 },  // 1/8 beat per cycle
        { 6, 0.5f, 100, 100.0 / 60.0 * 4.0 },
        { 7, 0.5f, 999, 30.0 },  // 133 Hz asked, held at 30
        { 1, 0.5f, 1, 0.1 },     // 0.002 Hz asked, held at 0.1
    };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = modulationProbe();
        rig.controls.shape = 2.0f;
        rig.controls.sync = tc.sync;
        rig.controls.modFreq = tc.modFreq;
        rig.bpm = tc.bpm;
        const int length = 24000;
        const auto g = probe (rig, length);

        double unwrapped = 0.0;
        double previous = (g[0][0] + 1.0) / 2.0;
        for (int n = 1; n < length; ++n)
        {
            const double p = (g[(size_t) n][0] + 1.0) / 2.0;
            unwrapped += p - previous + (p < previous - 0.5 ? 1.0 : 0.0);
            previous = p;
        }
        const double hz = unwrapped / (length - 1) * 48000.0;
        EXPECT_NEAR (hz, tc.hz, 1e-3 * tc.hz) << "sync " << tc.sync << " modFreq " << tc.modFreq << " bpm " << tc.bpm;
    }
}

// Both channels' modulation values against the waveforms at phase lfo + phase + channel x stereo,
// blended by the source: Dual adds 0.2 x the fast oscillator to 0.8 x the LFO, Drift 0.3 x the
// first tenth of the fast oscillator's sine to 0.7 x the LFO, Internal (and unknown) the LFO alone.
TEST (Figures, ModulationValuePerChannel)
{
    struct Case { int shape; float cvSource, phase, stereo, fast; };
    const Case cases[] = {
        { 0, 1, 0.0f, 0.25f, 5.2f },
        { 1, 1, 0.3f, 0.5f, 5.2f },
        { 2, 1, 0.9f, 0.1f, 5.2f },
        { 3, 1, 0.0f, 0.25f, 5.2f },
        { 7, 1, 0.1f, 0.0f, 5.2f },   // an unknown waveform plays the sine
        { 0, 0, 0.0f, 0.25f, 5.2f },  // Dual
        { 1, 0, 0.2f, 0.75f, 11.0f },
        { 0, 2, 0.0f, 0.25f, 5.2f },  // Drift
        { 2, 2, 0.6f, 0.3f, 0.7f },
        { 1, 5, 0.0f, 0.5f, 5.2f },   // an unknown source leaves the LFO alone
    };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = modulationProbe();
        rig.controls.shape = (float) tc.shape;
        rig.controls.cvSource = tc.cvSource;
        rig.controls.phase = tc.phase;
        rig.controls.stereo = tc.stereo;
        rig.controls.fast = tc.fast;
        rig.controls.sync = 4.0f; // 2 Hz at 120 bpm
        const int length = 30000;
        const auto g = probe (rig, length);

        int checked = 0;
        for (int n = 0; n < length; n += 7)
        {
            const double lfo = (n + 1) * 2.0 / 48000.0;
            const double fastPhase = frac ((n + 1) * (double) tc.fast / 48000.0);
            for (int ch = 0; ch < 2; ++ch)
            {
                const double p = frac (lfo + tc.phase + ch * tc.stereo);
                if (tc.shape == 3 && (std::abs (p - 0.5) < 1e-3 || p < 1e-3 || p > 1 - 1e-3))
                    continue; // too close to the square's edges to tell
                double expected = waveform (tc.shape, p);
                if (tc.cvSource == 0)
                    expected = 0.2 * std::sin (2.0 * pi * fastPhase) + 0.8 * expected;
                else if (tc.cvSource == 2)
                    expected = 0.3 * std::sin (2.0 * pi * fastPhase * 0.1) + 0.7 * expected;
                if (std::abs (fastPhase) < 1e-3 || fastPhase > 1 - 1e-3)
                    continue; // the drift wraps here
                ASSERT_NEAR (g[(size_t) n][(size_t) ch], expected, 1e-3)
                    << "shape " << tc.shape << " source " << tc.cvSource << " channel " << ch << " sample " << n;
                ++checked;
            }
        }
        EXPECT_GT (checked, 7000);
    }
}

// The random values: one draw of the generator per LFO cycle, after the two clock-noise draws of
// every earlier sample; the S & H waveform holds it, the S & H source uses it whatever the
// waveform, and the Random waveform glides from the previous value to it over the cycle.
TEST (Figures, SampleAndHoldFromTheGenerator)
{
    struct Case { float shape, cvSource; };
    const Case cases[] = { { 5, 1 }, { 0, 3 }, { 2, 3 } };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = modulationProbe();
        rig.controls.shape = tc.shape;
        rig.controls.cvSource = tc.cvSource;
        rig.controls.modFreq = 1.0f; // 30 Hz: a draw every 1600 samples
        const auto g = probe (rig, 9000);

        int draws = 0, lastWrap = -1;
        for (int n = 0; n < 9000; ++n)
        {
            const double before = n == 0 ? 0.0 : g[(size_t) n - 1][0];
            if (std::abs (g[(size_t) n][0] - before) < 1e-6)
                continue;
            // The phase reaches 1 at sample 1599, 3199, ... (one step of 1/1600 per sample).
            EXPECT_NEAR (n, 1599 + 1600 * draws, 1) << "draw " << draws;
            if (lastWrap >= 0)
            {
                EXPECT_NEAR (n - lastWrap, 1600, 1);
            }
            EXPECT_NEAR (g[(size_t) n][0], generatorValue (2 * n + draws + 1), 1e-6) << "draw " << draws;
            EXPECT_EQ (g[(size_t) n][1], g[(size_t) n][0]) << "both channels share the draw";
            lastWrap = n;
            ++draws;
        }
        EXPECT_EQ (draws, 5);
    }

    // The Random waveform over the same draws.
    EngineRig rig;
    rig.controls = modulationProbe();
    rig.controls.shape = 4.0f;
    rig.controls.modFreq = 1.0f;
    const auto g = probe (rig, 6000);
    double previous = 0.0, current = 0.0;
    int draws = 0;
    for (int n = 0; n < 6000; ++n)
    {
        if (n == 1599 + 1600 * draws)
        {
            previous = current;
            current = generatorValue (2 * n + draws + 1);
            ++draws;
        }
        const double p = draws == 0 ? (n + 1) / 1600.0 : (n - (1599 + 1600 * (draws - 1))) / 1600.0;
        ASSERT_NEAR (g[(size_t) n][0], previous + (current - previous) * p, 2e-3) << "sample " << n;
    }
}

// A connected CV input replaces the whole internal modulation with the CV sample clamped to -1 ... 1.
TEST (Figures, CvInputScaling)
{
    const struct { float cv, shape, cvSource; } cases[] = {
        { 0.3f, 0, 0 }, { -0.7f, 3, 2 }, { 2.0f, 1, 3 }, { -5.0f, 5, 1 }, { 0.0f, 2, 0 },
    };
    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = modulationProbe();
        rig.controls.shape = tc.shape;
        rig.controls.cvSource = tc.cvSource;
        const auto g = probe (rig, 3000, true, tc.cv);
        const double expected = std::clamp ((double) tc.cv, -1.0, 1.0);
        for (int n = 0; n < 3000; n += 97)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR (g[(size_t) n][(size_t) ch], expected, 1e-6) << "cv " << tc.cv << " channel " << ch;
    }
}

// The Mix target moves the mix by g x amount around dryWet, clamped to 0 ... 1.
TEST (Figures, MixTarget)
{
    const struct { float dryWet, amount, cv; double mix; } cases[] = {
        { 0.5f, 0.4f, 0.5f, 0.7 }, { 0.2f, -0.3f, 1.0f, 0.0 }, { 0.9f, 0.25f, 1.0f, 1.0 }, { 0.4f, 1.0f, -0.25f, 0.15 },
    };
    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = modulationProbe();
        rig.controls.dryWet = tc.dryWet;
        rig.controls.amount = tc.amount;
        const auto out = run (rig, 500, constant (0.5f, -0.4f), true, tc.cv);
        EXPECT_NEAR (out.back()[0], 0.5 * (1.0 - tc.mix), 1e-6) << "dryWet " << tc.dryWet << " amount " << tc.amount;
        EXPECT_NEAR (out.back()[1], -0.4 * (1.0 - tc.mix), 1e-6) << "dryWet " << tc.dryWet << " amount " << tc.amount;
    }
}

// The Feedback target: F = clamp(feedback + g x amount, 0, 1), seen as the echo-to-echo ratio
// 1.18 x F of a small impulse (no tube in the loop). Other targets leave the feedback alone.
TEST (Figures, FeedbackTarget)
{
    const struct { float target, feedback, amount, cv; double F; } cases[] = {
        { 1, 0.3f, 0.4f, 0.5f, 0.5 },
        { 1, 0.8f, 0.6f, 1.0f, 1.0 },
        { 1, 0.3f, 0.5f, -1.0f, 0.0 },
        { 1, 0.6f, -0.5f, 0.4f, 0.4 },
        { 0, 0.3f, 0.4f, 0.5f, 0.3 },
        { 3, 0.3f, 0.4f, 0.5f, 0.3 },
    };
    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.delayTime = 1.0f; // 960 samples
        rig.controls.tubePath = 1.0f;
        rig.controls.target = tc.target;
        rig.controls.feedback = tc.feedback;
        rig.controls.amount = tc.amount;
        const auto out = run (rig, 3000, impulse (0.01f), true, tc.cv);
        const double first = sum (out, 0, 950, 1910), second = sum (out, 0, 1910, 2870);
        EXPECT_NEAR (second / first, 1.18 * tc.F, 1e-3) << "target " << tc.target << " feedback " << tc.feedback << " cv " << tc.cv;
    }
}

// The delay time: baseMs + g x cvLevel x D (D = 1.2 in the Delay, 3 in the Flanger) plus, with the
// Time target, g x amount x maxMs, clamped to 0.15 ... maxMs. Read from the impulse's arrival.
TEST (Figures, TimeTargetAndDepthPerMode)
{
    struct Case { float mode, range, target, cvLevel, amount, cv; double ms; };
    const double base20 = 0.15 + 19.85 * std::pow (0.42, 1.35);
    const double base200 = 0.15 + 199.85 * std::pow (0.42, 1.35);
    const double base10 = 0.15 + 9.85 * std::pow (0.42, 1.35);
    const Case cases[] = {
        { 0, 0, 0, 1.0f, 0.25f, -0.5f, base20 - 0.5 * 1.2 },
        { 0, 0, 0, 0.62f, 0.25f, 1.0f, base20 + 0.62 * 1.2 },
        { 1, 0, 0, 1.0f, 0.25f, 0.5f, base10 + 0.5 * 3.0 },
        { 1, 1, 0, 0.8f, 0.25f, -0.6f, base10 - 0.6 * 0.8 * 3.0 },
        { 0, 1, 4, 0.5f, 0.25f, 0.2f, base200 + 0.2 * 0.5 * 1.2 + 0.2 * 0.25 * 200.0 },
        { 0, 0, 4, 0.0f, 0.5f, -0.3f, base20 - 0.3 * 0.5 * 20.0 },
        { 1, 0, 4, 0.2f, 0.3f, 0.4f, base10 + 0.4 * 0.2 * 3.0 + 0.4 * 0.3 * 10.0 },
        { 0, 0, 4, 1.0f, 1.0f, 1.0f, 20.0 },  // held at maxMs
        { 0, 0, 4, 1.0f, 1.0f, -1.0f, 0.15 }, // held at 0.15 ms
        { 0, 0, 2, 1.0f, 1.0f, 0.5f, base20 + 0.5 * 1.2 }, // another target: the depth term alone
    };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.effectMode = tc.mode;
        rig.controls.range = tc.range;
        rig.controls.target = tc.target;
        rig.controls.cvLevel = tc.cvLevel;
        rig.controls.amount = tc.amount;
        rig.controls.colour = 1.0f;
        const double D = tc.ms * 48.0;
        const auto out = run (rig, (int) D + 200, impulse (0.01f), true, tc.cv);

        const double stages = tc.range == 0 ? 1024 : 4096;
        const double Y = clockFilterCoefficient (stages, D);
        EXPECT_NEAR (rig.engine.channels[0].delaySamples, D, 2e-5 * D + 1e-4) << "mode " << tc.mode << " target " << tc.target;
        EXPECT_NEAR (centroid (out, 0, std::max (0, (int) D - 40), (int) D + 150), D - 1.0 + 3.0 * onePoleDelay (Y), 0.02)
            << "mode " << tc.mode << " target " << tc.target << " cv " << tc.cv;
    }
}
