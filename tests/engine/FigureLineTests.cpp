// Figures of the line measured on the output: loop gain per echo, the flanger's comb, the clock
// filters, the input stage, delay lengths and glide, the ensemble taps and the clock noise.

#include "FigureRig.h"

#include <gtest/gtest.h>

using namespace figures;

namespace
{
    /** Amplitude at 200 Hz of each echo of a 20 ms Hann-shaped 200 Hz burst, echoes `period` apart. */
    std::vector<double> echoAmplitudes (EngineRig& rig, int period, int echoes)
    {
        const int burst = 960;
        const auto out = run (rig, (echoes + 1) * period + 10, [&] (int n) {
            const double w = n < burst ? 0.5 - 0.5 * std::cos (2.0 * pi * n / burst) : 0.0;
            const float s = (float) (0.003 * w * std::sin (2.0 * pi * 200.0 * n / 48000.0));
            return std::array<float, 2> { s, s };
        });

        std::vector<double> amplitudes;
        for (int e = 1; e <= echoes; ++e)
        {
            std::complex<double> acc = 0.0;
            for (int n = e * period - 300; n < e * period + 2400; ++n)
                acc += (double) out[(size_t) n][0] * std::polar (1.0, -2.0 * pi * 200.0 * n / 48000.0);
            amplitudes.push_back (std::abs (acc));
        }
        return amplitudes;
    }

    double sech2 (double r) { const double t = std::tanh (r); return 1.0 - t * t; }
}

// The line's loop gain is feedback x 1.18, divided by the tube's rough gain whenever the tube sits
// in the loop; the tube's own small-signal gain then multiplies it back. Measured from echo to echo
// of a 200 Hz burst through a 62.5 ms delay (3000 samples, bucket clock above the sample rate).
TEST (Figures, LoopGainFromEchoToEcho)
{
    struct Case { float feedback, tubePath, drive, bias, trim, tubeMix; };
    const Case cases[] = {
        { 0.5f, 1, 0.34f, 0.12f, 0.78f, 0.68f },   // tube on the output only: 1.18 x F, no division
        { 0.7f, 1, 0.9f, 0.4f, 1.4f, 1.0f },
        { 0.5f, 0, 0.34f, -0.034f, 0.78f, 0.68f }, // in the loop at r = 0: division and tube gain cancel
        { 0.6f, 2, 0.6f, 0.3f, 0.5f, 1.0f },       // in the loop, tanh slope at r = 0.36 left over
        { 0.8f, 0, 0.0f, 0.0f, 0.5f, 0.5f },       // rough gain below 1: no division
        { 1.0f, 2, 0.2f, -0.2f, 1.2f, 0.3f },      // a loop gain above 1
    };

    const double f = 200.0 / 48000.0;
    const double Y = clockFilterCoefficient (4096, 3000);
    const double line = std::pow (onePoleGain (Y, f), 3.0);

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.range = 1.0f;
        rig.controls.syncTime = 4.0f; // 1/8 beat at 120 bpm: 62.5 ms
        rig.controls.feedback = tc.feedback;
        rig.controls.tubePath = tc.tubePath;
        rig.controls.overdrive = tc.drive;
        rig.controls.bias = tc.bias;
        rig.controls.trim = tc.trim;
        rig.controls.tubeMix = tc.tubeMix;
        rig.controls.warmth = 0.0f;

        double expected = 1.18 * tc.feedback * line;
        if (tc.tubePath != 1.0f)
        {
            const double d = tc.drive;
            const double rough = ((2 * d + 1) * (8 * d + 1) * tc.trim - 1) * tc.tubeMix + 1;
            const double small = (8 * d + 1) * (2 * d + 1) * sech2 (0.1 * d + tc.bias);
            const auto blocker = 1.0 - 45.0 / 48000.0 / (1.0 - (1.0 - 45.0 / 48000.0) * std::polar (1.0, -2.0 * pi * f));
            const double tube = std::abs ((1.0 - tc.tubeMix) + tc.tubeMix * tc.trim * small * blocker);
            expected *= tube / std::max (rough, 1.0);
        }

        const auto echoes = echoAmplitudes (rig, 3000, 4);
        for (size_t e = 1; e < echoes.size(); ++e)
            EXPECT_NEAR (echoes[e] / echoes[e - 1], expected, 2e-3 * expected)
                << "feedback " << tc.feedback << " tubePath " << tc.tubePath << " drive " << tc.drive << " echo " << e;
    }
}

// The flanger's comb: the loop gain grows by 1 + 0.28 x resonance and flips its sign with
// negative feedback; the other modes ignore both. Echo sums of a small impulse, 10 ms apart.
TEST (Figures, FlangerResonanceAndNegativeFeedback)
{
    struct Case { float mode, feedback, resonance, negative; double ratio; };
    const Case cases[] = {
        { 1, 0.5f, 0.15f, 0, 1.18 * 0.5 * (1 + 0.28 * 0.15) },
        { 1, 0.5f, 1.0f,  1, -1.18 * 0.5 * 1.28 },
        { 1, 0.3f, 0.5f,  1, -1.18 * 0.3 * 1.14 },
        { 1, 0.7f, 0.0f,  0, 1.18 * 0.7 },
        { 0, 0.5f, 1.0f,  1, 1.18 * 0.5 },          // the Delay keeps its sign and gain
        { 2, 0.5f, 1.0f,  1, 1.18 * 0.5 },          // and so does the Ensemble
    };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.effectMode = tc.mode;
        rig.controls.delayTime = 1.0f; // 10 ms in the Flanger, 20 ms otherwise
        rig.controls.feedback = tc.feedback;
        rig.controls.resonance = tc.resonance;
        rig.controls.negative = tc.negative;
        rig.controls.tubePath = 1.0f;
        rig.controls.tubeMix = 0.0f;
        rig.controls.phaseInvert = 0.0f;

        // Echo e arrives e x D - 1 samples after the impulse (the Ensemble's taps trail it by
        // up to 3.25 ms per pass); one window per echo.
        const int D = (int) std::lround (tc.mode == 1 ? 480.0 : 960.0);
        const auto out = rig.impulseResponse (5 * D + 20, 0.01f);
        ASSERT_NEAR (rig.engine.channels[0].delaySamples, D, 1e-3);
        for (int e = 1; e <= 3; ++e)
        {
            const double echo = sum (out, 0, e * D - 10, (e + 1) * D - 10);
            const double next = sum (out, 0, (e + 1) * D - 10, (e + 2) * D - 10);
            EXPECT_NEAR (next / echo, tc.ratio, 1e-3 * std::abs (tc.ratio))
                << "mode " << tc.mode << " resonance " << tc.resonance << " negative " << tc.negative << " echo " << e;
        }
    }
}

// The three clock filters (two anti-alias poles and the reconstruction pole) share one
// coefficient, from a cutoff of 0.21 x the bucket clock, at most 0.43 cycles per sample. Steady
// sines through a clean line: the level out over the level in.
TEST (Figures, ClockFiltersAttenuation)
{
    struct Case { float range, delayTime, syncTime; double stages, delaySamples, hz, tolerance; bool sampled; };
    const Case cases[] = {
        { 0, 1.0f, 0, 1024, 960,  5000,  5e-4, false },  // 20 ms: clock 51.2 kHz, cutoff 0.224
        { 0, 1.0f, 0, 1024, 960,  12000, 5e-4, false },
        { 0, 0.0f, 0, 1024, 7.2,  12000, 5e-4, false },  // 0.15 ms: cutoff at its ceiling of 0.43
        { 1, 0.0f, 4, 4096, 3000, 3000,  5e-4, false },  // 62.5 ms: clock 65.5 kHz, cutoff 0.287
        { 1, 0.0f, 4, 4096, 3000, 9000,  5e-4, false },
        { 1, 1.0f, 0, 4096, 9600, 500,   1.5e-3, true }, // 200 ms: clock 20.48 kHz, held every 2.34 samples
        { 1, 1.0f, 0, 4096, 9600, 2500,  1.5e-2, true },
    };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.range = tc.range;
        rig.controls.delayTime = tc.delayTime;
        rig.controls.syncTime = tc.syncTime;

        const float amplitude = 0.01f;
        const int from = (int) tc.delaySamples + 2000, count = 9600;
        const auto out = run (rig, from + count, sine (tc.hz, amplitude));
        const double measured = amplitudeAt (out, 0, tc.hz, from, count) / (amplitude * amplitudeOfUnitSine (tc.hz, from, count));

        const double Y = clockFilterCoefficient (tc.stages, tc.delaySamples);
        double expected = std::pow (onePoleGain (Y, tc.hz / 48000.0), 3.0) * interpolationGain (fractionOf (tc.delaySamples), tc.hz / 48000.0);
        if (tc.sampled)
        {
            // A clock below the sample rate holds each tick's value: the hold's sinc, and the
            // linear interpolation at the tick instant, (1 - cos w) / 6 lost on average.
            const double clock = tc.stages * 48000.0 / tc.delaySamples;
            const double x = pi * tc.hz / clock;
            expected *= std::sin (x) / x * (1.0 - (1.0 - std::cos (2.0 * pi * tc.hz / 48000.0)) / 6.0);
        }
        EXPECT_NEAR (measured, expected, tc.tolerance * expected)
            << tc.stages << " stages, " << tc.delaySamples << " samples, " << tc.hz << " Hz";
    }
}

// The input stage: transparent up to an envelope of 0.65, then a crossfade over 0.625 of
// envelope into tanh(1.35 x) low-passed; steady levels read through a clean line (whose own
// tanh the expected values include).
TEST (Figures, InputStageSaturationOnset)
{
    const float levels[] = { 0.3f, 0.64f, 0.7f, 0.9f, 1.1f, 1.27f, 1.3f, 2.0f, -1.0f };
    for (float S : levels)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        const auto out = run (rig, 6000, constant (S, 0.0f));

        const double sat = std::clamp ((std::abs ((double) S) - 0.65) * 1.6, 0.0, 1.0);
        const double pre = S + sat * (std::tanh (1.35 * S) - S);
        EXPECT_NEAR (out.back()[0], std::tanh (pre), 2e-6) << "level " << S;
        EXPECT_EQ (out.back()[1], 0.0f);
    }
}

TEST (Figures, InputStageEnvelopeAttackAndRelease)
{
    EngineRig rig;
    rig.controls = cleanLine();
    const double attack = 520.0 / 48000.0, release = 9.0 / 48000.0;

    for (int n = 1; n <= 400; ++n)
    {
        rig.step (0.8f, 0.0f);
        if (n % 100 == 0)
        {
                EXPECT_NEAR (rig.engine.channels[0].inputEnvelope, 0.8 * (1.0 - std::pow (1.0 - attack, n)), 2e-5) << "attack " << n;
        }
    }
    const double top = rig.engine.channels[0].inputEnvelope;
    for (int n = 1; n <= 4000; ++n)
    {
        rig.step (0.1f, 0.0f);
        if (n % 1000 == 0)
        {
                EXPECT_NEAR (rig.engine.channels[0].inputEnvelope, 0.1 + (top - 0.1) * std::pow (1.0 - release, n), 2e-5) << "release " << n;
        }
    }
}

// Saturated, the stage low-passes at 20 kHz / (4 sat + 1): 4 kHz at sat = 1. A small tone on a
// level that holds sat at 1, at 4 kHz against 100 Hz (the slopes of both tanh cancel).
TEST (Figures, InputStageLowPassWhenSaturated)
{
    const double hz[] = { 4000.0, 9000.0 };
    const double reference = 100.0;
    auto level = [] (double f) {
        EngineRig rig;
        rig.controls = cleanLine();
        const int from = 4800, count = 19200;
        const auto out = run (rig, from + count, [&] (int n) {
            const float s = 1.5f + 0.004f * (float) std::sin (2.0 * pi * f * n / 48000.0);
            return std::array<float, 2> { s, s };
        });
        return amplitudeAt (out, 0, f, from, count) / amplitudeOfUnitSine (f, from, count);
    };

    const double low = level (reference);
    const double D = (0.15 + 19.85 * std::pow (0.42, 1.35)) * 48.0;
    const double Yline = clockFilterCoefficient (1024, D);
    auto line = [&] (double f) { return std::pow (onePoleGain (Yline, f / 48000.0), 3.0) * interpolationGain (fractionOf (D), f / 48000.0); };
    const double Yin = 1.0 - std::exp (-2.0 * pi * 4000.0 / 48000.0);
    for (double f : hz)
    {
        const double expected = onePoleGain (Yin, f / 48000.0) / onePoleGain (Yin, reference / 48000.0)
                              * line (f) / line (reference);
        EXPECT_NEAR (level (f) / low, expected, 2e-3 * expected) << f << " Hz";
    }
}

// Delay lengths, free and locked to the tempo, read from the impulse's arrival: it lags the
// write by the delay minus one sample, plus the group delay of the three clock filters.
TEST (Figures, DelayLengthsFreeAndSynced)
{
    struct Case { float mode, range, delayTime, syncTime, bpm; double ms; };
    const Case cases[] = {
        { 0, 0, 0.0f,  0, 120, 0.15 },
        { 0, 0, 0.42f, 0, 120, 0.15 + 19.85 * std::pow (0.42, 1.35) },
        { 0, 0, 1.0f,  0, 120, 20.0 },
        { 1, 0, 0.42f, 0, 120, 0.15 + 9.85 * std::pow (0.42, 1.35) },
        { 1, 1, 0.8f,  0, 120, 0.15 + 9.85 * std::pow (0.8, 1.35) },      // the Flanger's 10 ms, even at 4096 stages
        { 0, 1, 0.3f,  0, 120, 0.15 + 199.85 * std::pow (0.3, 1.35) },
        { 0, 1, 0.7f,  0, 120, 0.15 + 199.85 * std::pow (0.7, 1.35) },
        { 0, 1, 0.42f, 1, 120, 60000.0 / 120 / 64 },
        { 0, 1, 0.42f, 2, 120, 60000.0 / 120 / 32 },
        { 0, 1, 0.42f, 3, 120, 60000.0 / 120 / 16 },
        { 0, 1, 0.42f, 4, 120, 60000.0 / 120 / 8 },
        { 0, 1, 0.42f, 5, 120, 60000.0 / 120 / 4 },
        { 0, 1, 0.42f, 6, 120, 200.0 },                                    // 250 ms held at 200
        { 0, 0, 0.42f, 3, 120, 20.0 },                                     // 31.25 ms held at 20
        { 1, 0, 0.42f, 2, 120, 10.0 },                                     // 15.6 ms held at 10
        { 0, 1, 0.42f, 3, 90,  60000.0 / 90 / 16 },
        { 0, 0, 0.42f, 1, 999, 60000.0 / 999 / 64 },
    };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.effectMode = tc.mode;
        rig.controls.range = tc.range;
        rig.controls.delayTime = tc.delayTime;
        rig.controls.syncTime = tc.syncTime;
        rig.bpm = tc.bpm;

        const double D = tc.ms * 48.0;
        const auto out = rig.impulseResponse ((int) D + 200, 0.01f);
        EXPECT_NEAR (rig.engine.delayTimeMs, tc.ms, 2e-5 * tc.ms) << "delayTime " << tc.delayTime << " sync " << tc.syncTime;

        const double stages = tc.range == 0 ? 1024 : 4096;
        if (stages >= D) // the clock runs at the sample rate or above: no hold, no sampling delay
        {
            const double Y = clockFilterCoefficient (stages, D);
            const double arrival = D - 1.0 + 3.0 * onePoleDelay (Y);
            EXPECT_NEAR (centroid (out, 0, std::max (0, (int) D - 40), (int) D + 150), arrival, 0.02)
                << "delayTime " << tc.delayTime << " sync " << tc.syncTime << " bpm " << tc.bpm;
        }
    }
}

// A change of delay glides with min(500 / rate, 1) per sample, about 2 ms; the first sample after
// preparation jumps.
TEST (Figures, DelayGlide)
{
    for (float rate : { 48000.0f, 96000.0f })
    {
        EngineRig rig (rate);
        rig.controls = cleanLine();
        rig.controls.range = 1.0f;
        rig.controls.syncTime = 1.0f; // 7.8125 ms
        rig.step (0.0f, 0.0f);
        const double from = 7.8125e-3 * rate, to = 31.25e-3 * rate;
        EXPECT_NEAR (rig.engine.channels[0].delaySamples, from, 1e-3 * from);

        rig.controls.syncTime = 3.0f; // 31.25 ms
        const double k = 500.0 / rate;
        for (int n = 1; n <= 800; ++n)
        {
            rig.step (0.0f, 0.0f);
            if (n % 100 == 0)
            {
                    EXPECT_NEAR (rig.engine.channels[1].delaySamples, to + (from - to) * std::pow (1.0 - k, n), 0.03) << rate << " Hz, " << n;
            }
        }
    }
}

// The Ensemble's six taps: 0.65 ms apart behind the base delay, each a sixth of the sum, each
// swung by cvLevel x (0.35 v + 1.7 u) ms, v the fast oscillator at the tap's offset and u the LFO
// waveform at the tap's phase (the CV value when connected); the base delay moves by g x cvLevel x 4.
TEST (Figures, EnsembleTapSpacingAndWeights)
{
    struct Case { const char* name; float cvLevel, shape, cv; bool cvConnected; };
    const Case cases[] = {
        { "unmodulated", 0.0f, 0, 0.0f, false },
        { "CV 0.5", 0.5f, 0, 0.5f, true },
        { "CV -0.3 deep", 1.0f, 0, -0.3f, true },
        { "CV beyond 1 is clamped", 0.4f, 0, 1.7f, true },
        { "fast oscillator only", 1.0f, 5, 0.0f, false },  // the S & H waveform is 0 before its first draw
        { "square LFO", 0.08f, 3, 0.0f, false },
    };

    const double Y = 1.0 - std::exp (-2.0 * pi * 0.43); // every tap here is under 10.4 ms: the ceiling
    const float offsets[6] = { 1.0f / 7, 2.0f / 7, 3.0f / 7, 4.0f / 7, 5.0f / 7, 6.0f / 7 };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.effectMode = 2.0f;
        rig.controls.phaseInvert = 0.0f;
        rig.controls.cvLevel = tc.cvLevel;
        rig.controls.shape = tc.shape;
        rig.controls.fast = 0.1f;     // the fast oscillator hardly moves while the taps pass
        rig.controls.cvSource = 1.0f; // the LFO alone on the base delay
        const float height = 0.06f;
        const auto out = run (rig, 900, impulse (height), tc.cvConnected, tc.cv);

        const double g = tc.cvConnected ? std::clamp ((double) tc.cv, -1.0, 1.0) : (tc.shape == 3 ? 1.0 : 0.0);
        const double base = (0.15 + 19.85 * std::pow (0.42, 1.35) + g * tc.cvLevel * 4.0) * 48.0;
        double total = 0.0;
        for (int k = 0; k < 6; ++k)
        {
            double u = 0.0, v = 0.0;
            const double expectedApprox = base + 31.2 * k;
            if (tc.cvConnected)
                u = g;
            else
            {
                const double fastPhase = (expectedApprox + 1.0) * 0.1 / 48000.0;
                v = std::sin (2.0 * pi * (offsets[k] + fastPhase));
                u = tc.shape == 3 ? (offsets[k] < 0.5f ? 1.0 : -1.0) : 0.0;
            }
            const double tap = base + 48.0 * (tc.cvLevel * (0.35 * v + 1.7 * u) + 0.65 * k);
            const int centre = (int) std::lround (tap);
            const double position = centroid (out, 0, centre - 7, centre + 9);
            const double weight = sum (out, 0, centre - 7, centre + 9) / height;
            total += weight;
            EXPECT_NEAR (position, tap - 1.0 + 3.0 * onePoleDelay (Y), 0.02) << tc.name << ", tap " << k;
            EXPECT_NEAR (weight, 1.0 / 6.0, 5e-4) << tc.name << ", tap " << k;
        }
        EXPECT_NEAR (total, 1.0, 1e-3) << tc.name;
    }
}

// Clock noise: the generator's value x imperfection x 0.0002 x min(4 |x|, 1), written as a
// sawtooth (accumulator - 0.5) at the clock; with the clock at or above the sample rate the
// accumulator stays at 0, so each written sample carries minus half the noise.
TEST (Figures, ClockNoiseLevel)
{
    struct Case { float imperfection, level; };
    const Case cases[] = { { 1.0f, 0.1f }, { 0.5f, 0.4f }, { 1.0f, 0.6f } };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.delayTime = 1.0f; // 960 samples
        rig.controls.imperfection = tc.imperfection;
        const auto out = run (rig, 4000, constant (tc.level, 0.0f));

        // Sample n reads what was written 959 samples earlier, when the generator had made
        // 2 m + 1 steps for the left channel (no LFO wrap at 0.1 Hz).
        const double scale = tc.imperfection * 0.0002 * std::min (4.0 * tc.level, 1.0);
        const double slope = 1.0 - std::pow (std::tanh ((double) tc.level), 2.0);
        double dot = 0.0, norm = 0.0;
        for (int n = 2000; n < 4000; ++n)
        {
            const int m = n - 959;
            const double expected = -0.5 * generatorValue (2 * m + 1) * scale * slope;
            dot += ((double) out[(size_t) n][0] - std::tanh ((double) tc.level)) * expected;
            norm += expected * expected;
        }
        EXPECT_NEAR (dot / norm, 1.0, 0.02) << "imperfection " << tc.imperfection << " level " << tc.level;
    }
}

// With the bucket clock below the sample rate, each tick holds the anti-aliased signal at the
// tick's own instant, interpolated between two samples, until the next tick. A slow ramp shows
// it: the output lags the input by the delay minus one, the three poles' group delay and the
// mean time since the last tick, which the clock's accumulator (step = stages / delay per
// sample) gives.
TEST (Figures, BucketHoldTiming)
{
    struct Case { float range, delayTime, syncTime; double stages, delaySamples; };
    const Case cases[] = {
        { 1, 1.0f, 0, 4096, 9600 },  // step 0.4267
        { 1, 0.0f, 5, 4096, 6000 },  // 125 ms: step 0.6827
        { 0, 1.0f, 0, 4096 / 4, 960 }, // step 1: held every sample, no wait
    };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls = cleanLine();
        rig.controls.range = tc.range;
        rig.controls.delayTime = tc.delayTime;
        rig.controls.syncTime = tc.syncTime;
        const double slope = 1e-5;
        const int from = (int) tc.delaySamples + 2000, to = from + 12000;
        const auto out = run (rig, to, [&] (int n) { const float s = (float) (slope * n); return std::array<float, 2> { s, s }; });

        // Time since the last tick, sample by sample, from the accumulator.
        const double step = std::min (tc.stages / tc.delaySamples, 1.0);
        double accumulator = 0.0, sinceTick = 0.0, waited = 0.0;
        std::vector<double> wait ((size_t) to, 0.0);
        for (int n = 0; n < to; ++n)
        {
            accumulator += step;
            if (accumulator >= 1.0)
            {
                accumulator -= 1.0;
                sinceTick = accumulator / step; // the tick fell this long before sample n
            }
            else
                sinceTick += 1.0;
            wait[(size_t) n] = sinceTick;
        }

        double lag = 0.0;
        for (int n = from; n < to; ++n)
        {
            lag += n - std::atanh ((double) out[(size_t) n][0]) / slope;
            waited += wait[(size_t) n - (size_t) (tc.delaySamples - 1)];
        }
        lag /= (to - from);
        waited /= (to - from);

        const double Y = clockFilterCoefficient (tc.stages, tc.delaySamples);
        EXPECT_NEAR (lag, tc.delaySamples - 1.0 + 3.0 * onePoleDelay (Y) + waited, 0.02) << tc.stages << " stages, " << tc.delaySamples << " samples";
    }
}
