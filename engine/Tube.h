#pragma once

// The tube stage: a drive into tanh and atan, four sub-steps per sample interpolated from the
// previous input, with an envelope that pulls the operating point down, two smoothing poles
// and a tracked DC level that is taken off the output.

#include "engine/EngineState.h"
#include "engine/Lanes.h"

#include <algorithm>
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
            F4 s0 = F4::load (&states[0]->envelope), s1 = F4::load (&states[1]->envelope);
            F4 s2 = F4::load (&states[2]->envelope), s3 = F4::load (&states[3]->envelope);
            transposeLanes (s0, s1, s2, s3);
            return { s0, s1, s2, s3,
                     F4::of (states[0]->dcLevel, states[1]->dcLevel, states[2]->dcLevel, states[3]->dcLevel) };
        }

        /** Whether lanes 0 and 1, and lanes 2 and 3, hold the same state bit for bit. Two such
            stages fed the same input and drive (as a channel's return and output stages are)
            stay twins: every step gives both the same bits. */
        bool twins() const noexcept
        {
            // Bits, not values: +0 and -0 are not twins.
            return neighboursHaveSameBits (envelope) && neighboursHaveSameBits (previousInput)
                && neighboursHaveSameBits (smooth1) && neighboursHaveSameBits (smooth2) && neighboursHaveSameBits (dcLevel);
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

    /** The most frames the tube stages take side by side in one call. */
    constexpr int tubeRunLength = 16;

    /** The end of one tube frame: the two smoothing poles through its four sub-steps, the DC level
        tracked and taken off, and the mix with the dry input x. */
    VESK_STAGE F4 smoothTube (TubeLanes& t, const F4* a, const F4* th, F4 x, const TubeControls& sm, float sampleRate) noexcept
    {
        const TubeConstants& k = *inMemory (&tubeConstants);
        const F4 one = k.one.get();
        F4 sum = F4::zero();
        for (int s = 0; s < 4; ++s)
        {
            t.smooth1 = t.smooth1 + (a[s] * (one - k.asymmetry.get() * th[s]) - t.smooth1) * k.smooth1.get();
            t.smooth2 = t.smooth2 + (t.smooth1 - t.smooth2) * k.smooth2.get();
            sum = sum + k.subStepShare.get() * t.smooth2;
        }

        // Below 45 Hz the tracking step would pass its target: it is limited to one whole step.
        t.dcLevel = sampleRate > tubeDcTrackingHz ? t.dcLevel + (sum - t.dcLevel) * k.dcTrackingHz.get() / F4::splat (sampleRate)
                                                  : sum;

        return x + F4::splat (sm.tubeMix) * ((sum - t.dcLevel) * F4::splat (sm.trim) - x);
    }

    /** The envelope through frame x's four sub-steps, each interpolated from the previous input:
        the sub-step inputs into o and the envelope after each into envelope. The frame's input
        becomes the previous input. */
    VESK_STAGE void envelopeFrame (TubeLanes& t, F4 x, float envelopeCoefficient, F4* o, F4* envelope) noexcept
    {
        const TubeConstants& k = *inMemory (&tubeConstants);
        const F4 e = F4::splat (envelopeCoefficient);
        for (int s = 0; s < 4; ++s)
        {
            o[s] = t.previousInput + k.subStepPosition[s].get() * (x - t.previousInput);
            t.envelope = t.envelope + (abs (o[s]) - t.envelope) * e;
            envelope[s] = t.envelope;
        }
        t.previousInput = x;
    }

    /** The tanh and atan of frames `from` ... `to` - 1, side by side (independent evaluations
        the processor overlaps instead of one long chain): from each group of lanes' sub-step
        input o and envelope, the shaped tanh th and its atan a. A frame has `groups` groups,
        which share its drive and smoothed controls. */
    template <typename Maths, int groups>
    VESK_STAGE void shapeGroups (const F4* o, const F4* envelope, const F4* drive, const TubeControls* sm, int from, int to,
                                 F4* th, F4* a) noexcept
    {
        constexpr int n = 4 * tubeRunLength;
        const TubeConstants& k = *inMemory (&tubeConstants);
        const F4 one = k.one.get();
        const int first = groups * from, count = groups * (to - from);

        // The envelope pulls the operating point down and the gain with it; subtracting
        // tanh(r) keeps silence silent at any bias.
        F4 r[n], u[n], tanhR[n], tanhU[n];
        for (int f = from; f < to; ++f)
            for (int s = 0; s < groups; ++s)
                r[groups * f + s] = k.biasPerDrive.get() * drive[f] + F4::splat (sm[f].bias) - k.envelopePull.get() * envelope[groups * f + s];
        Maths::tanh (r + first, tanhR + first, count);

        for (int f = from; f < to; ++f)
        {
            const F4 gain = k.gainPerDrive.get() * drive[f] + one;
            const F4 warmth = F4::splat (sm[f].warmth);
            for (int s = 0; s < groups; ++s)
            {
                const int i = groups * f + s;
                u[i] = o[i] * gain / (k.warmthPerEnvelope.get() * envelope[i] * warmth + one) + r[i];
            }
        }
        Maths::tanh (u + first, tanhU + first, count);

        F4 shaped[n];
        for (int f = from; f < to; ++f)
        {
            const F4 shaper = k.shaperPerDrive.get() * drive[f] + one;
            for (int s = 0; s < groups; ++s)
            {
                const int i = groups * f + s;
                th[i] = tanhU[i] - tanhR[i];
                shaped[i] = th[i] * shaper;
            }
        }
        Maths::atan (shaped + first, a + first, count);
    }

    /** Lanes 0 and 2 of a and of b: one lane of each twin pair of two groups. */
    VESK_STAGE F4 twinsOf (F4 a, F4 b) noexcept { return shuffleLanes<0, 2, 0, 2> (a, b); }

    /** The two groups that twinsOf packed, each lane given to both twins again. */
    VESK_STAGE F4 firstOfTwins (F4 packed) noexcept  { return shuffleLanes<0, 0, 1, 1> (packed, packed); }
    VESK_STAGE F4 secondOfTwins (F4 packed) noexcept { return shuffleLanes<2, 2, 3, 3> (packed, packed); }

    /** The tanh and atan of frames `from` ... `to` - 1, four sub-steps each. When the stages of
        each pair of lanes are twins (see TubeLanes::twins) a lane of each pair stands for both:
        two sub-steps share one group, and the shaping takes half the work. */
    template <typename Maths>
    VESK_STAGE void shapeFrames (bool twins, const F4* o, const F4* envelope, const F4* drive, const TubeControls* sm, int from,
                                 int to, F4* th, F4* a) noexcept
    {
        if (! twins)
            return shapeGroups<Maths, 4> (o, envelope, drive, sm, from, to, th, a);

        constexpr int n = 2 * tubeRunLength;
        F4 packedO[n], packedEnvelope[n], packedDrive[tubeRunLength], packedTh[n], packedA[n];
        for (int f = from; f < to; ++f)
        {
            packedDrive[f] = twinsOf (drive[f], drive[f]);
            for (int g = 2 * f; g < 2 * f + 2; ++g)
            {
                packedO[g] = twinsOf (o[2 * g], o[2 * g + 1]);
                packedEnvelope[g] = twinsOf (envelope[2 * g], envelope[2 * g + 1]);
            }
        }

        shapeGroups<Maths, 2> (packedO, packedEnvelope, packedDrive, sm, from, to, packedTh, packedA);

        for (int g = 2 * from; g < 2 * to; ++g)
        {
            th[2 * g] = firstOfTwins (packedTh[g]);
            th[2 * g + 1] = secondOfTwins (packedTh[g]);
            a[2 * g] = firstOfTwins (packedA[g]);
            a[2 * g + 1] = secondOfTwins (packedA[g]);
        }
    }

    /** smoothTube of frame f of a run. */
    VESK_STAGE F4 smoothFrame (TubeLanes& t, const F4* a, const F4* th, const F4* x, const TubeControls* sm, int f,
                               float sampleRate) noexcept
    {
        return smoothTube (t, a + 4 * f, th + 4 * f, x[f], sm[f], sampleRate);
    }

    /** The frames a tube run shapes at a time. */
    constexpr int tubePartLength = 4;

    /** Runs four tube stages (one per lane) over `frames` consecutive frames: inputs x, drives and
        smoothed controls of each frame, outputs into `out`.

        Each frame has four sub-steps at four times the sample rate, interpolating from the
        previous input. Only the envelope, the two smoothing filters and the DC level carry from
        one sub-step to the next, so the stage runs in parts of a few frames: the envelope
        through every sub-step of a part, the tanh and atan of the part side by side, then the
        smoothing. The envelope and the smoothing are each one long chain of dependent steps:
        each part's envelope runs in one loop with the smoothing of the part before, so the
        processor works on both chains at once instead of one after the other.

        `twins` says that each pair of lanes (0 and 1, 2 and 3) holds twin stages fed the same
        inputs and drives: then the shaping takes one lane of each pair (see shapeFrames). */
    template <typename Maths>
    VESK_STAGE void runTubes (TubeLanes& t, const F4* x, const F4* drive, const TubeControls* sm, int frames, float sampleRate,
                   float envelopeCoefficient, bool twins, F4* out) noexcept
    {
        constexpr int n = 4 * tubeRunLength;
        F4 o[n], envelope[n], th[n], a[n];

        int enveloped = std::min (tubePartLength, frames), smoothed = 0;
        for (int f = 0; f < enveloped; ++f)
            envelopeFrame (t, x[f], envelopeCoefficient, o + 4 * f, envelope + 4 * f);
        shapeFrames<Maths> (twins, o, envelope, drive, sm, 0, enveloped, th, a);

        while (enveloped < frames)
        {
            const int next = std::min (enveloped + tubePartLength, frames);
            for (int f = enveloped; f < next; ++f, ++smoothed)
            {
                envelopeFrame (t, x[f], envelopeCoefficient, o + 4 * f, envelope + 4 * f);
                out[smoothed] = smoothFrame (t, a, th, x, sm, smoothed, sampleRate);
            }
            for (; smoothed < enveloped; ++smoothed)
                out[smoothed] = smoothFrame (t, a, th, x, sm, smoothed, sampleRate);
            shapeFrames<Maths> (twins, o, envelope, drive, sm, enveloped, next, th, a);
            enveloped = next;
        }
        for (; smoothed < frames; ++smoothed)
            out[smoothed] = smoothFrame (t, a, th, x, sm, smoothed, sampleRate);
    }

    /** The four tube stages of `frames` frames side by side: return and output of each channel,
        each fed the channel's line output y at the channel's drive. A stage that its path leaves
        out keeps its state frozen until it is used again. Gives each frame's stage outputs in the
        order left return, left output, right return, right output. */
    template <typename Maths>
    VESK_STAGE void runFrameTubes (F4* tubed, BbdChannel (&channels)[2], const float (*y)[2], const float (*drive)[2], int frames,
                        const EngineControls& c, const TubeControls* sm, float sampleRate, float envelopeCoefficient) noexcept
    {
        BbdChannel& left = channels[0];
        BbdChannel& right = channels[1];
        const TubeState* const states[4] = { &left.returnTube, &left.outputTube, &right.returnTube, &right.outputTube };

        F4 x[tubeRunLength], drives[tubeRunLength];
        for (int f = 0; f < frames; ++f)
        {
            x[f] = F4::of (y[f][0], y[f][0], y[f][1], y[f][1]);
            drives[f] = F4::of (drive[f][0], drive[f][0], drive[f][1], drive[f][1]);
        }

        // Each channel's two stages take its line output at its drive: while they hold the same
        // state they are twins.
        TubeLanes tubes = TubeLanes::gather (states);
        const bool twins = Maths::shapesTwinsOnce && tubes.twins();
        runTubes<Maths> (tubes, x, drives, sm, frames, sampleRate, envelopeCoefficient, twins, tubed);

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
    }
}
