/*
 * Runs the whole engine sample by sample and checks properties of its output: it stays finite and
 * within full scale, it treats non-finite input as zero, and its running power, correlation and
 * peak figures match signals whose statistics can be worked out by hand. The tests step one or two
 * rigs with test noise, then read the output or the engine's state. Comparisons between rigs are
 * exact, so both must receive the same steps in the same order.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    // A named change to the default controls. What apply does not set keeps its default, and the
    // name ends up in the failure message.
    struct Extreme
    {
        const char* name;
        std::function<void (EngineControls&)> apply;
    };

    const Extreme extremes[] = {
        { "defaults", [] (EngineControls&) {} },
        { "delay flat out", [] (EngineControls& c) {
              c.feedback = 1; c.overdrive = 1; c.trim = 1.5f; c.tubeMix = 1; c.inLevel = 1; c.output = 1;
              c.dryWet = 1; c.width = 2; c.range = 1; c.delayTime = 1; c.imperfection = 1; c.cross = 1;
              c.tubePath = 1; c.filterPath = 2; c.colour = 1; } },
        { "flanger resonant", [] (EngineControls& c) {
              c.effectMode = 1; c.feedback = 1; c.resonance = 1; c.negative = 1; c.delayTime = 0; c.cvLevel = 1;
              c.modFreq = 1; c.overdrive = 0; c.tubePath = 1; c.output = 1; c.dryWet = 1; } },
        { "ensemble heavy", [] (EngineControls& c) {
              c.effectMode = 2; c.tubePath = 0; c.overdrive = 1; c.sync = 7; c.cvLevel = 1; c.range = 1;
              c.delayTime = 1; c.width = 2; c.target = 4; c.amount = 1; c.bias = 0.5f; c.warmth = 1; } },
        { "modulated everything", [] (EngineControls& c) {
              c.target = 5; c.amount = -1; c.cvSource = 3; c.shape = 4; c.stereo = 1; c.phase = 1;
              c.fast = 15; c.feedback = 0.99f; c.bias = -0.5f; c.colour = 0; c.trim = 0; } },
    };
}

TEST (EngineProcessing, ExtremeSettingsStayFiniteAndBoundedAtEveryRate)
{
    for (float rate : { 8000.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f })
        for (const auto& extreme : extremes)
        {
            // A new rig for each pair of rate and setting, so no feedback or filter state carries
            // over from the previous extreme.
            EngineRig rig (rate);
            extreme.apply (rig.controls);
            TestNoise noise;
            // 0.3 s is 2400 samples at 8 kHz and 57600 at 192 kHz. Even the shortest run holds a
            // loud burst of 1000 samples and the quieter stretch after it.
            const int samples = (int) (rate * 0.3f);

            for (int i = 0; i < samples; ++i)
            {
                // Full-scale noise with bursts far beyond the input clamp.
                const float gain = (i / 1000) % 3 == 0 ? 20.0f : 1.0f;
                const auto out = rig.step (gain * noise.next(), gain * noise.next());
                ASSERT_TRUE (std::isfinite (out[0]) && std::isfinite (out[1])) << extreme.name << " @ " << rate;
                ASSERT_LE (std::abs (out[0]), 1.0f) << extreme.name << " @ " << rate;
                ASSERT_LE (std::abs (out[1]), 1.0f) << extreme.name << " @ " << rate;
            }

            // This sample is carried into the next step, so a value above 1 here could build up
            // round the loop even while the output looks bounded.
            for (const auto& ch : rig.engine.channels)
                EXPECT_LE (std::abs (ch.feedbackSample), 1.0f);
        }
}

TEST (EngineProcessing, NonFiniteInputCountsAsSilence)
{
    EngineRig clean, dirty;
    clean.controls.effectMode = dirty.controls.effectMode = 2.0f;
    TestNoise noise;
    const float bad[] = { NAN, INFINITY, -INFINITY };

    for (int i = 0; i < 6000; ++i)
    {
        // Every seventh sample is a hole. As 7 % 3 is 1, successive holes move through the bad
        // values in turn, and the right channel is one entry ahead of the left, so each channel
        // meets NaN and both infinities.
        const bool hole = i % 7 == 3;
        const float l = noise.next(), r = noise.next();
        const auto a = clean.step (hole ? 0.0f : l, hole ? 0.0f : r, true, hole ? 0.0f : 0.3f);
        const auto b = dirty.step (hole ? bad[i % 3] : l, hole ? bad[(i + 1) % 3] : r, true, hole ? NAN : 0.3f);
        // Exact equality also catches a NaN in both outputs, since NaN never equals itself.
        // Running on after each hole shows whether a bad value got into the delay line or a
        // filter.
        ASSERT_EQ (a, b) << i;
    }
}

TEST (EngineProcessing, OutputStatistics)
{
    struct Case { const char* name; float rightSign; bool rightSilent; float correlation, spread; };
    // The spread is 0.5 - cross / (left + right). For equal channels of power P that is 0.5 - P /
    // 2P = 0; for opposite ones the cross power is -P and it becomes 1.
    const Case cases[] = {
        { "identical", 1.0f, false, 1.0f, 0.0f },
        { "opposite", -1.0f, false, -1.0f, 1.0f },
    };

    for (const auto& tc : cases)
    {
        EngineRig rig;
        rig.controls.dryWet = 0.0f;  // the output is the dry input, so its statistics are known
        rig.controls.output = 1.0f;
        TestNoise noise;
        for (int i = 0; i < 48000; ++i)
        {
            // At 0.5 the signal stays below 0.9, where the output limiter starts to bend it, so
            // the output equals the input. Its mean square is 0.5^2 / 3 = 1 / 12.
            const float x = 0.5f * noise.next();
            rig.step (x, tc.rightSign * x);
        }

        const auto& e = rig.engine;
        const double u = std::sqrt (e.powerLeft * e.powerRight);
        EXPECT_NEAR (e.crossPower / u, tc.correlation, 1e-9) << tc.name;
        EXPECT_NEAR (0.5 - e.crossPower / (e.powerLeft + e.powerRight), tc.spread, 1e-9) << tc.name;
        EXPECT_NEAR (e.powerLeft, 1.0 / 12.0, 0.02) << tc.name; // uniform noise of amplitude 0.5
        EXPECT_GT (e.outputPeak, 0.45f);
        EXPECT_LE (e.outputPeak, 0.5f);
    }

    // The peak hold decays with a time constant of 0.1 s.
    EngineRig rig;
    rig.controls.dryWet = 0.0f;
    rig.controls.output = 1.0f;
    rig.step (0.5f, 0.0f);
    for (int i = 0; i < 4800; ++i)
        rig.step (0.0f, 0.0f);
    // 4800 samples are 0.1 s at 48 kHz, one time constant, which leaves 0.5 / e, about 0.184.
    EXPECT_NEAR (rig.engine.outputPeak, 0.5f * std::exp (-1.0f), 0.002f);
}
