/*
 * Checks the engine's tone shaping: the output limiter, the colour filters, the tube stage, the
 * routing between return and output, and the final mix. The first tests call single functions with
 * hand-picked numbers or a bare TubeState. The later ones mostly push noise through a whole
 * EngineRig and compare renders that differ in one group of controls. Most comparisons are
 * bit-exact, which works because each run starts from a fresh rig or state and a fresh TestNoise,
 * so both sides see the same input.
 */
#include "EngineRig.h"

#include "engine/EngineMaths.h"
#include "engine/FastMaths.h"
#include "engine/Tube.h"
#if ! defined (__aarch64__)
 #include "engine/WideMaths.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST (Tone, SoftLimit)
{
    // Up to 0.9 the limiter must return its input exactly, hence the zero tolerances. Above that
    // the figures fit 0.9 + 0.1 tanh((v - 0.9) / 0.1): 1.0 gives 0.9 + 0.1 x 0.7616 = 0.9762.
    const struct { float v, expected, tolerance; } cases[] = {
        { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.8999f, 0.8999f, 0.0f }, { 0.9f, 0.9f, 0.0f },
        { 1.0f, 0.9762f, 5e-5f }, { 1.5f, 0.99999877f, 2e-7f },
    };

    for (const auto& tc : cases)
    {
        EXPECT_NEAR (softLimit (tc.v), tc.expected, tc.tolerance) << tc.v;
        EXPECT_NEAR (softLimit (-tc.v), -tc.expected, tc.tolerance) << -tc.v;
    }

    // Starting from the value at 1.5, the curve may flatten but never fall back. 3e38 lies close
    // to the largest float, so an overflow inside the limiter that ended in NaN would fail these
    // comparisons.
    float previous = softLimit (1.5f);
    for (float v : { 2.0f, 10.0f, 1e6f, 3e38f })
    {
        EXPECT_LE (softLimit (v), 1.0f);
        EXPECT_GE (softLimit (v), previous);
        EXPECT_GE (softLimit (-v), -1.0f);
        previous = softLimit (v);
    }
}

TEST (Tone, ColourCutoff)
{
    // Inverts the one-pole relation a = 1 - exp(-2 pi f / rate) to get the cutoff in Hz. A
    // coefficient of exactly 1 would take the logarithm of zero, so the fully open settings below
    // compare the coefficient itself.
    auto cutoffHz = [] (float colour)
    {
        return -std::log (1.0 - colourCoefficient (colour, 48000.0f)) / (2.0 * M_PI) * 48000.0;
    };

    EXPECT_EQ (colourCoefficient (1.0f, 48000.0f), 1.0f);
    EXPECT_EQ (colourCoefficient (0.9951f, 48000.0f), 1.0f);
    // 20850 Hz is about 0.434 of 48 kHz, still under the 0.45 ceiling, so this measures the colour
    // curve and not the clamp. The ceiling needs the lower rate of 22050 Hz to come into play.
    EXPECT_NEAR (cutoffHz (0.995f), 20850.0, 15.0);   // still filtering just below the switch-over
    EXPECT_NEAR (cutoffHz (0.58f), 1110.0, 15.0);
    EXPECT_NEAR (cutoffHz (0.0f), 18.0, 0.05);
    // The cutoff never passes 0.45 of the sample rate.
    EXPECT_NEAR (-std::log (1.0 - colourCoefficient (0.99f, 22050.0f)) / (2.0 * M_PI), 0.45, 1e-5);
}

TEST (Tone, TubeIsSilentForSilenceAtAnySetting)
{
    for (float bias : { -0.5f, 0.0f, 0.12f, 0.5f })
        for (float warmth : { 0.0f, 1.0f })
            for (float drive : { 0.0f, 0.34f, 1.0f })
            {
                // Controls and state are rebuilt for each combination, so a residue left by one
                // setting cannot hide or cause a failure in the next.
                EngineControls sm;
                sm.bias = bias;
                sm.warmth = warmth;
                sm.tubeMix = 1.0f;
                sm.trim = 1.5f;
                TubeState state;
                for (int i = 0; i < 100; ++i)
                    ASSERT_EQ (tubeStage (state, 0.0f, drive, sm, 48000.0f), 0.0f);
            }
}

TEST (Tone, TubeMixZeroIsTransparentWhileTheStateRuns)
{
    EngineControls sm;
    sm.tubeMix = 0.0f;
    TubeState state;
    TestNoise noise;
    for (int i = 0; i < 1000; ++i)
    {
        const float x = noise.next();
        ASSERT_EQ (tubeStage (state, x, 1.0f, sm, 48000.0f), x);
    }
    // A stage that returned early at zero mix would pass the equality above but leave the envelope
    // at rest. It has to keep following the signal even while it is not heard.
    EXPECT_GT (state.envelope, 0.0f);
}

TEST (Tone, TubeStaysBoundedAndBlocksDc)
{
    EngineControls sm;
    sm.tubeMix = 1.0f;
    sm.trim = 1.0f;
    TubeState state;
    float out = 0.0f;
    // One second at 48 kHz gives the slow DC tracking time to settle; only the last output is kept
    // for the check.
    for (int i = 0; i < 48000; ++i)
        out = tubeStage (state, 0.5f, 1.0f, sm, 48000.0f);

    // A constant input leaves only the DC blocker's remainder behind.
    EXPECT_NEAR (out, 0.0f, 1e-3f);
    EXPECT_NEAR (state.dcLevel, state.smooth2, 1e-3f);
}

namespace
{
    /** Runs four tube stages side by side over 16 frames from the states `start` (left return,
        left output, right return, right output); gives each frame's four outputs and leaves the
        final states in `start`. */
    template <typename Maths>
    std::vector<float> runFourTubes (TubeState (&start)[4])
    {
        // The lane order is fixed here: 0 and 1 are the left return and output, 2 and 3 the right
        // ones. The copy back into `start` and the flat result use the same order.
        BbdChannel channels[2];
        channels[0].returnTube = start[0];
        channels[0].outputTube = start[1];
        channels[1].returnTube = start[2];
        channels[1].outputTube = start[3];

        constexpr int frames = stages::tubeRunLength;
        EngineControls c;
        // Path 0 runs the tube on both return and output, so all four lanes do work.
        c.tubePath = 0.0f;
        stages::TubeControls sm[frames];
        float y[frames][2], drive[frames][2];
        TestNoise noise;
        for (int f = 0; f < frames; ++f)
        {
            sm[f] = stages::TubeControls::of (c);
            y[f][0] = 0.8f * noise.next();
            y[f][1] = -0.6f * noise.next();
            // The left drive climbs from 0.2 to 0.95 over the 16 frames while the right stays at
            // 0.9, so a mix-up of frames or channels would change the result.
            drive[f][0] = 0.2f + 0.05f * (float) f;
            drive[f][1] = 0.9f;
        }

        F4 tubed[frames];
        stages::runFrameTubes<Maths> (tubed, channels, y, drive, frames, c, sm, 48000.0f, stages::tubeEnvelopeHz / 48000.0f);

        start[0] = channels[0].returnTube;
        start[1] = channels[0].outputTube;
        start[2] = channels[1].returnTube;
        start[3] = channels[1].outputTube;
        std::vector<float> out;
        for (const auto& frame : tubed)
            for (int lane = 0; lane < 4; ++lane)
                out.push_back (frame[lane]);
        // Frames follow one another with four lanes each, so frame f, lane k sits at 4f + k.
        return out;
    }

    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal. It would also
    // compare padding, should TubeState have any.
    bool sameBits (const TubeState& a, const TubeState& b) { return std::memcmp (&a, &b, sizeof (TubeState)) == 0; }

    /** The four stages run side by side with their own histories give each stage the bits it
        gets when all four lanes hold that stage alone, the way a channel's twin return and
        output stages run. */
    template <typename Maths>
    void expectStagesKeepTheirOwnHistories()
    {
        // Each number scales the warm-up noise of one lane. Lanes with equal numbers end up with
        // identical states, because each warm-up restarts the same noise; the twin cases pair
        // equal states on one side with unequal ones on the other.
        struct Case { const char* name; float histories[4]; };
        const Case cases[] = {
            { "four histories", { 0.2f, 0.9f, -0.5f, 0.0f } },
            { "twins on the left only", { 0.7f, 0.7f, 0.7f, 0.3f } },
            { "twins on the right only", { 0.1f, 0.0f, 0.4f, 0.4f } },
        };

        for (const auto& tc : cases)
        {
            TubeState states[4];
            EngineControls sm;
            sm.tubeMix = 1.0f;
            for (int lane = 0; lane < 4; ++lane)
            {
                TestNoise noise;
                for (int i = 0; i < 300; ++i)
                    tubeStage (states[lane], tc.histories[lane] * noise.next(), 0.6f, sm, 48000.0f);
            }

            // runFourTubes overwrites its argument, so it gets a copy; the warmed-up states are
            // needed again for the solo runs.
            TubeState together[4] = { states[0], states[1], states[2], states[3] };
            const auto out = runFourTubes<Maths> (together);
            for (int lane = 0; lane < 4; ++lane)
            {
                // The stage under test stays in its own lane and so gets the same input and drive
                // as before. Only its neighbours' histories change.
                TubeState alone[4] = { states[lane], states[lane], states[lane], states[lane] };
                const auto single = runFourTubes<Maths> (alone);
                for (size_t i = (size_t) lane; i < out.size(); i += 4)
                    ASSERT_EQ (out[i], single[i]) << tc.name << ", stage " << lane << ", frame " << i / 4;
                // A wrong final state would not show in these 16 frames of output, only in the
                // next run.
                EXPECT_TRUE (sameBits (together[lane], alone[lane])) << tc.name << ", stage " << lane;
            }
        }
    }
}

TEST (Tone, EachTubeStageKeepsItsOwnHistory)
{
    expectStagesKeepTheirOwnHistories<LibraryMaths>();
    expectStagesKeepTheirOwnHistories<FastMaths>();
#if ! defined (__aarch64__)
    // The wide version is compiled in on non-ARM64 builds but may run only where the processor has
    // AVX2; elsewhere its instructions would fault.
    if (__builtin_cpu_supports ("avx2"))
        expectStagesKeepTheirOwnHistories<WideMaths>();
#endif
}

namespace
{
    /** Runs noise through a rig and returns the output; `setup` picks the routing. */
    template <typename Setup>
    std::vector<std::array<float, 2>> render (Setup&& setup, int samples = 3000, EngineRig* keep = nullptr)
    {
        EngineRig rig;
        setup (rig.controls);
        TestNoise noise;
        std::vector<std::array<float, 2>> out;
        for (int i = 0; i < samples; ++i)
        {
            // The right input is the left one negated, so equal output channels cannot simply come
            // from equal inputs.
            const float x = 0.5f * noise.next();
            out.push_back (rig.step (x, -x));
        }
        // Copies the rig after its last sample, letting the caller inspect the filter and tube
        // states.
        if (keep != nullptr)
            *keep = rig;
        return out;
    }
}

TEST (Tone, PathsDecideWhichStagesRunAndWhatIsHeard)
{
    // Without feedback the return path cannot reach the output, so a stage that sits on the
    // return only must leave the output untouched by its settings.
    struct Case { float tubePath, filterPath; bool tubeOnOutput, tubeOnReturn, filterOnOutput; };
    // Path 1 puts a stage on the output only and path 2 on the return only. For the filter, the
    // return path makes no audible difference here, so the table has no column for it.
    const Case cases[] = {
        { 0, 0, true,  true,  true },  { 0, 1, true,  true,  true },  { 0, 2, true,  true,  false },
        { 1, 0, true,  false, true },  { 1, 1, true,  false, true },  { 1, 2, true,  false, false },
        { 2, 0, false, true,  true },  { 2, 1, false, true,  true },  { 2, 2, false, true,  false },
        { 0.5f, 0, true, true, true }, // anything but exactly 1 or 2 acts as Both
    };

    for (const auto& tc : cases)
    {
        auto base = [&] (EngineControls& c)
        {
            c.feedback = 0.0f;
            c.dryWet = 1.0f;
            c.tubePath = tc.tubePath;
            c.filterPath = tc.filterPath;
        };

        EngineRig kept;
        const auto reference = render (base, 3000, &kept);

        for (const auto& ch : kept.engine.channels)
        {
            // The envelope leaves zero only if the stage has processed signal, which shows whether
            // it ran even when it cannot be heard.
            EXPECT_EQ (ch.outputTube.envelope > 0.0f, tc.tubeOnOutput) << tc.tubePath << "/" << tc.filterPath;
            EXPECT_EQ (ch.returnTube.envelope > 0.0f, tc.tubeOnReturn) << tc.tubePath << "/" << tc.filterPath;
            EXPECT_NE (ch.returnColour, 0.0f); // both colour filters always run
            EXPECT_NE (ch.outputColour, 0.0f);
        }

        // tubeMix goes up together with the drive so that the change is plainly audible wherever
        // the tube sits on the output.
        const auto otherDrive = render ([&] (EngineControls& c) { base (c); c.overdrive = 0.9f; c.tubeMix = 1.0f; });
        const auto otherColour = render ([&] (EngineControls& c) { base (c); c.colour = 0.2f; });

        // Tests both directions: the renders must differ when the stage is on the output and match
        // bit for bit when it is not.
        EXPECT_EQ (reference != otherDrive, tc.tubeOnOutput) << tc.tubePath << "/" << tc.filterPath;
        EXPECT_EQ (reference != otherColour, tc.filterOnOutput) << tc.tubePath << "/" << tc.filterPath;
    }
}

TEST (Tone, WidthAndOutOfPhaseChorus)
{
    const auto mono = render ([] (EngineControls& c) { c.width = 0.0f; c.dryWet = 1.0f; });
    for (const auto& frame : mono)
        ASSERT_EQ (frame[0], frame[1]);

    // In the ensemble, the inverted right channel is the only difference phaseInvert makes.
    const auto straight = render ([] (EngineControls& c) { c.effectMode = 2; c.phaseInvert = 0; c.dryWet = 1.0f; c.output = 0.5f; });
    const auto inverted = render ([] (EngineControls& c) { c.effectMode = 2; c.phaseInvert = 1; c.dryWet = 1.0f; c.output = 0.5f; });
    for (size_t i = 0; i < straight.size(); ++i)
    {
        ASSERT_EQ (inverted[i][0], straight[i][0]);
        ASSERT_EQ (inverted[i][1], -straight[i][1]);
    }

    // Outside the ensemble the switch does nothing.
    EXPECT_EQ (render ([] (EngineControls& c) { c.phaseInvert = 0; }), render ([] (EngineControls& c) { c.phaseInvert = 1; }));
}

TEST (Tone, DryOnlyIsTheClampedInputTimesOutput)
{
    EngineRig rig;
    rig.controls.dryWet = 0.0f;
    rig.controls.output = 0.78f;
    for (float x : { 0.0f, 0.1f, -0.7f, 1.0f, 5.0f, 12.0f, -40.0f })
    {
        const auto out = rig.step (x, -x);
        // The clamp comes before the gain: 12 becomes 8, then 8 x 0.78 = 6.24 goes into the
        // limiter.
        const float clamped = std::min (std::max (x, -8.0f), 8.0f);
        EXPECT_EQ (out[0], softLimit (clamped * 0.78f)) << x;
        EXPECT_EQ (out[1], softLimit (-clamped * 0.78f)) << x;
    }
}

TEST (Tone, MixModulationSaturates)
{
    // mixOutput is called directly, so the smoothed values are set by hand. Its arguments are dry,
    // wet and a modulation added to the mix: 0.9 + 0.25 = 1.15 is held at 1, and 0.9 - 2.0 = -1.1
    // at 0.
    BbdEngine e;
    e.smoothed.dryWet = 0.9f;
    e.smoothed.output = 1.0f;
    EXPECT_EQ (e.mixOutput (0.3f, 0.1f, 0.25f), 0.1f);  // the mix is held at 1: wet only
    EXPECT_EQ (e.mixOutput (0.3f, 0.1f, -2.0f), 0.3f);  // and at 0: dry only
    EXPECT_FLOAT_EQ (e.mixOutput (0.3f, 0.1f, -0.4f), 0.5f * 0.3f + 0.5f * 0.1f);
}
