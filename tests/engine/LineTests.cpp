#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    int peakIndex (const std::vector<std::array<float, 2>>& response, int channel, int from = 0, int to = -1)
    {
        if (to < 0)
            to = (int) response.size();
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::abs (response[(size_t) i][(size_t) channel]) > std::abs (response[(size_t) best][(size_t) channel]))
                best = i;
        return best;
    }

    float windowSum (const std::vector<std::array<float, 2>>& response, int from, int to)
    {
        float sum = 0.0f;
        for (int i = from; i < to; ++i)
            sum += response[(size_t) i][0];
        return sum;
    }
}

// The bucket clock's figures (clock rate, hold, the three filters' cutoff) are measured on the
// output in Figures.ClockFiltersAttenuation and Figures.DelayLengthsFreeAndSynced.

TEST (BbdLine, ImpulseArrivesAfterTheDelay)
{
    for (float delayTime : { 0.0f, 0.42f, 1.0f })
    {
        EngineRig rig;
        rig.controls = plainLineControls();
        rig.controls.delayTime = delayTime;
        const auto response = rig.impulseResponse (2000);

        // The first sample sets the delay without a glide.
        const float delaySamples = rig.engine.delayTimeMs * 0.001f * 48000.0f;
        EXPECT_NEAR (rig.engine.channels[0].delaySamples, delaySamples, 1e-3f);

        // Nothing arrives before the read position reaches the impulse...
        for (int i = 1; i < (int) delaySamples - 2; ++i)
            ASSERT_EQ (response[(size_t) i][0], 0.0f) << "sample " << i << " delayTime " << delayTime;

        // ... and the peak lags the write by delaySamples - 1, plus the smear of the clock filters.
        const int peak = peakIndex (response, 0, 1);
        EXPECT_GE (peak, (int) delaySamples - 2) << delayTime;
        EXPECT_LE (peak, (int) delaySamples + 3) << delayTime;
        EXPECT_EQ (peak, peakIndex (response, 1, 1));
    }
}

TEST (BbdLine, SilenceStaysExactlySilentWhateverTheNoise)
{
    EngineRig rig;
    rig.controls.imperfection = 1.0f;
    rig.controls.feedback = 1.0f;
    for (int i = 0; i < 20000; ++i)
    {
        const auto out = rig.step (0.0f, 0.0f);
        ASSERT_EQ (out[0], 0.0f);
        ASSERT_EQ (out[1], 0.0f);
    }

    for (const auto& ch : rig.engine.channels)
        for (float v : ch.line)
            ASSERT_EQ (v, 0.0f);
}

TEST (BbdLine, WithoutImperfectionTheRandomStreamDoesNotMatter)
{
    EngineRig a, b;
    a.controls.imperfection = b.controls.imperfection = 0.0f;
    a.controls.cvSource = b.controls.cvSource = 1.0f;  // keep the random values out of the LFO
    b.step (0.0f, 0.0f);
    b.engine.prepare (48000.0f);
    b.engine.noiseSeed = 999;

    TestNoise noise;
    for (int i = 0; i < 5000; ++i)
    {
        const float l = noise.next(), r = noise.next();
        ASSERT_EQ (a.step (l, r), b.step (l, r)) << i;
    }
}

TEST (BbdLine, EnsembleAveragesSixTaps)
{
    EngineRig rig;
    rig.controls = plainLineControls();
    rig.controls.effectMode = 2.0f;
    rig.controls.phaseInvert = 0.0f;
    rig.controls.delayTime = 0.42f;
    const auto response = rig.impulseResponse (1400);

    const float delaySamples = rig.engine.channels[0].delaySamples;
    const float tapSpacing = 0.65f * 48.0f; // 0.65 ms apart

    // Linear interpolation keeps the sum of a smeared impulse, so each tap's window carries a
    // sixth of what the single tap of the Delay mode carries.
    EngineRig single;
    single.controls = plainLineControls();
    single.controls.delayTime = 0.42f;
    const auto singleResponse = single.impulseResponse (1400);
    const int singlePeak = peakIndex (singleResponse, 0, 1);
    const float singleSum = windowSum (singleResponse, singlePeak - 12, singlePeak + 12);
    ASSERT_GT (singleSum, 0.1f);

    for (int k = 0; k < 6; ++k)
    {
        const int expected = (int) std::lround (delaySamples + tapSpacing * (float) k);
        const int peak = peakIndex (response, 0, expected - 10, expected + 10);
        EXPECT_NEAR (peak, expected, 3) << "tap " << k;
        EXPECT_NEAR (windowSum (response, peak - 12, peak + 12) * 6.0f, singleSum, 0.01f * singleSum) << "tap " << k;
    }
}

TEST (BbdLine, CrossReturnAlternatesTheEchoes)
{
    EngineRig rig;
    rig.controls = plainLineControls();
    rig.controls.delayTime = 1.0f;   // 20 ms, 960 samples
    rig.controls.feedback = 0.8f;
    rig.controls.cross = 1.0f;

    std::vector<std::array<float, 2>> out;
    for (int i = 0; i < 4000; ++i)
        out.push_back (rig.step (i == 0 ? 0.5f : 0.0f, 0.0f));

    auto energy = [&] (int centre, int channel)
    {
        double e = 0.0;
        for (int i = centre - 20; i < centre + 20; ++i)
            e += (double) out[(size_t) i][(size_t) channel] * out[(size_t) i][(size_t) channel];
        return e;
    };

    // Echo n lands near n x 960 samples (each pass lags delaySamples - 1 and the filters' smear).
    for (int n = 1; n <= 3; ++n)
    {
        const int centre = n * 960;
        const int loud = n % 2 == 1 ? 0 : 1;
        EXPECT_GT (energy (centre, loud), 1e-4) << "echo " << n;
        EXPECT_LT (energy (centre, 1 - loud), 1e-12) << "echo " << n;
    }
}

TEST (BbdLine, InputStageSaturatesOnlyWhenDrivenHot)
{
    EngineRig quiet, hot;
    quiet.controls.inLevel = hot.controls.inLevel = 1.0f;

    for (int i = 0; i < 48000; ++i)
    {
        const float phase = (float) i * 440.0f / 48000.0f;
        const float s = std::sin (6.2831855f * phase);
        quiet.step (0.3f * s, 0.3f * s);      // |S| peaks at 0.48: the envelope stays below 0.65
        hot.step (std::copysign (1.0f, s), 0.0f); // |S| = 1.6 sustained
    }

    EXPECT_LT (quiet.engine.channels[0].inputEnvelope, 0.65f);
    EXPECT_GT (hot.engine.channels[0].inputEnvelope, 1.275f);  // fully saturated branch
    EXPECT_EQ (hot.engine.channels[1].inputEnvelope, 0.0f);
}
