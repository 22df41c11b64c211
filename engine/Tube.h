#pragma once

// The tube stage: a drive into tanh and atan, four sub-steps per sample interpolated from the
// previous input, with an envelope that pulls the operating point down, two smoothing poles
// and a tracked DC level that is taken off the output.

#include "engine/EngineState.h"
#include "engine/Lanes.h"

#include <cstddef>

/** One tube stage step (see TubeState); returns the stage's output for input x. */
float tubeStage (TubeState& state, float x, float drive, const EngineControls& smoothed, float sampleRate) noexcept;

namespace stages
{
    /** The smoothed controls the tube stages read. */
    struct TubeControls
    {
        float bias, warmth, tubeMix, trim;

        static TubeControls of (const EngineControls& sm) noexcept { return { sm.bias, sm.warmth, sm.tubeMix, sm.trim }; }
    };

    // The tube's figures. Its small-signal gain is (1 + 2 drive)(1 + 8 drive) before trim.
    constexpr float tubeGainPerDrive = 8.0f;    // input gain 1 + 8 drive
    constexpr float tubeShaperPerDrive = 2.0f;  // the atan's steepness 1 + 2 drive
    constexpr float tubeBiasPerDrive = 0.1f;    // operating point 0.1 drive + bias ...
    constexpr float tubeEnvelopePull = 0.08f;   // ... - 0.08 envelope
    constexpr float tubeWarmthPerEnvelope = 2.0f; // the gain falls by 1 + 2 envelope x warmth
    constexpr float tubeAsymmetry = 0.12f;      // even harmonics: atan x (1 - 0.12 th)
    constexpr float tubeSmooth1 = 0.42f;        // the two smoothing poles per sub-step
    constexpr float tubeSmooth2 = 0.45f;
    constexpr float tubeSubSteps = 4.0f;
    constexpr float tubeDcTrackingHz = 45.0f;   // the DC level follows the output at 45 Hz

    /** The constants of the tube lanes, one aligned group each so the arithmetic reads them
        straight from memory (see inMemory). */
    struct TubeConstants
    {
        LaneConstant gainPerDrive { tubeGainPerDrive };
        LaneConstant one { 1.0f };
        LaneConstant shaperPerDrive { tubeShaperPerDrive };
        LaneConstant biasPerDrive { tubeBiasPerDrive };
        LaneConstant envelopePull { tubeEnvelopePull };
        LaneConstant asymmetry { tubeAsymmetry };
        LaneConstant smooth1 { tubeSmooth1 };
        LaneConstant smooth2 { tubeSmooth2 };
        LaneConstant subStepShare { 1.0f / tubeSubSteps };
        LaneConstant dcTrackingHz { tubeDcTrackingHz };
        LaneConstant warmthPerEnvelope { tubeWarmthPerEnvelope };
        LaneConstant subStepPosition[4] { 0.25f, 0.5f, 0.75f, 1.0f }; // (s + 1) / 4
    };

    inline constexpr TubeConstants tubeConstants {};

    /** Four tube stages side by side, one per lane. They share the smoothed controls and the
        rate; each lane has its own state, input and drive. */
    struct TubeLanes
    {
        F4 envelope, previousInput, smooth1, smooth2, dcLevel;

        static TubeLanes gather (const TubeState* const (&states)[4]) noexcept
        {
            // The first four fields of each state are loaded as one group and turned into lanes.
            static_assert (offsetof (TubeState, smooth2) == 3 * sizeof (float), "the first four fields are consecutive");
            __m128 s0 = _mm_loadu_ps (&states[0]->envelope), s1 = _mm_loadu_ps (&states[1]->envelope);
            __m128 s2 = _mm_loadu_ps (&states[2]->envelope), s3 = _mm_loadu_ps (&states[3]->envelope);
            _MM_TRANSPOSE4_PS (s0, s1, s2, s3);
            return { { s0 }, { s1 }, { s2 }, { s3 },
                     F4::of (states[0]->dcLevel, states[1]->dcLevel, states[2]->dcLevel, states[3]->dcLevel) };
        }

        void scatter (int lane, TubeState& state) const noexcept
        {
            state.envelope = envelope[lane];
            state.previousInput = previousInput[lane];
            state.smooth1 = smooth1[lane];
            state.smooth2 = smooth2[lane];
            state.dcLevel = dcLevel[lane];
        }
    };

    template <typename Maths>
    F4 runTubes (TubeLanes& t, F4 x, F4 drive, const TubeControls& sm, float sampleRate, float envelopeCoefficient) noexcept
    {
        const TubeConstants& k = *inMemory (&tubeConstants);
        const F4 one = k.one.get();

        const F4 e = F4::splat (envelopeCoefficient);
        const F4 x0 = t.previousInput;
        const F4 gain = k.gainPerDrive.get() * drive + one;
        const F4 shaper = k.shaperPerDrive.get() * drive + one;
        const F4 bias = F4::splat (sm.bias), warmth = F4::splat (sm.warmth);
        F4 sum = F4::zero();

        // Four sub-steps at four times the sample rate, interpolating from the previous input.
        // Only the envelope and the two smoothing filters carry from one sub-step to the next,
        // so the four sub-steps' shaping runs stage by stage: the processor then works on four
        // independent tanh and atan evaluations at once instead of one long chain.
        F4 o[4], envelope[4];
        F4 env = t.envelope;
        for (int s = 0; s < 4; ++s)
        {
            o[s] = x0 + k.subStepPosition[s].get() * (x - x0);
            env = env + (abs (o[s]) - env) * e;
            envelope[s] = env;
        }
        t.envelope = env;

        // The envelope pulls the operating point down and the gain with it; subtracting
        // tanh(r) keeps silence silent at any bias.
        F4 r[4], u[4], tanhR[4], tanhU[4], th[4];
        for (int s = 0; s < 4; ++s)
            r[s] = k.biasPerDrive.get() * drive + bias - k.envelopePull.get() * envelope[s];
        Maths::tanh (r, tanhR);

        for (int s = 0; s < 4; ++s)
            u[s] = o[s] * gain / (k.warmthPerEnvelope.get() * envelope[s] * warmth + one) + r[s];
        Maths::tanh (u, tanhU);

        for (int s = 0; s < 4; ++s)
            th[s] = tanhU[s] - tanhR[s];

        F4 shaped[4], a[4];
        for (int s = 0; s < 4; ++s)
            shaped[s] = th[s] * shaper;
        Maths::atan (shaped, a);

        for (int s = 0; s < 4; ++s)
        {
            t.smooth1 = t.smooth1 + (a[s] * (one - k.asymmetry.get() * th[s]) - t.smooth1) * k.smooth1.get();
            t.smooth2 = t.smooth2 + (t.smooth1 - t.smooth2) * k.smooth2.get();
            sum = sum + k.subStepShare.get() * t.smooth2;
        }

        t.previousInput = x;
        // Below 45 Hz the tracking step would pass its target: it is limited to one whole step.
        t.dcLevel = sampleRate > tubeDcTrackingHz ? t.dcLevel + (sum - t.dcLevel) * k.dcTrackingHz.get() / F4::splat (sampleRate)
                                                  : sum;

        return x + F4::splat (sm.tubeMix) * ((sum - t.dcLevel) * F4::splat (sm.trim) - x);
    }

    /** The four tube stages of a frame side by side: return and output of each channel, each
        fed the channel's line output y at the channel's drive. A stage that its path leaves out
        keeps its state frozen until it is used again. Returns the stages' outputs in the order
        left return, left output, right return, right output. */
    template <typename Maths>
    F4 runFrameTubes (BbdChannel (&channels)[2], const float (&y)[2], const float (&drive)[2], const EngineControls& c,
                      const TubeControls& sm, float sampleRate, float envelopeCoefficient) noexcept
    {
        BbdChannel& left = channels[0];
        BbdChannel& right = channels[1];
        const TubeState* const states[4] = { &left.returnTube, &left.outputTube, &right.returnTube, &right.outputTube };

        TubeLanes tubes = TubeLanes::gather (states);
        const F4 tubed = runTubes<Maths> (tubes, F4::of (y[0], y[0], y[1], y[1]),
                                          F4::of (drive[0], drive[0], drive[1], drive[1]), sm, sampleRate,
                                          envelopeCoefficient);

        if (c.tubePath != 1.0f)
        {
            tubes.scatter (0, left.returnTube);
            tubes.scatter (2, right.returnTube);
        }
        if (c.tubePath != 2.0f)
        {
            tubes.scatter (1, left.outputTube);
            tubes.scatter (3, right.outputTube);
        }
        return tubed;
    }
}
