#pragma once

// The BBD line of each channel: the input overload stage, the return injected into the line,
// the clock noise, the delay time's glide, the bucket clock with its anti-alias and
// reconstruction filters, the write, and the reads (one per channel, or the Ensemble's taps).

#include "engine/ControlSmoothing.h"
#include "engine/EngineState.h"
#include "engine/Lanes.h"
#include "engine/Modulation.h"
#include "engine/Tube.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

/** The bucket clock for a delay: its rate in Hz, the accumulator step per sample (at most 1),
    the cutoff of the anti-alias and reconstruction poles in cycles per sample, and their
    coefficient. */
struct BucketClock
{
    float frequency;
    float step;
    float cutoff;
    float coefficient;
};

/** The bucket clock for `stages` buckets holding `delaySamples`, with its pole coefficient. */
BucketClock bucketClock (float stages, float sampleRate, float delaySamples) noexcept;

namespace stages
{
    // Input overload stage.
    constexpr float inputGain = 1.6f;             // inLevel x 1.6 into the stage
    constexpr float inputAttackHz = 520.0f;       // envelope rising
    constexpr float inputReleaseHz = 9.0f;        // envelope falling
    constexpr float saturationOnset = 0.65f;      // envelope level where saturation starts
    constexpr float saturationSlope = 1.6f;       // ... and how fast it grows to full
    constexpr float inputCutoffHz = 20000.0f;     // the low-pass at no saturation, falling to
    constexpr float saturationCutoffFall = 4.0f;  // a fifth of it at full saturation
    constexpr float inputCutoffLimit = 0.44f;     // and never above 0.44 x rate
    constexpr float saturationDrive = 1.35f;      // tanh(1.35 x low-passed level)

    // Return injection and clock noise.
    constexpr float loopGainScale = 1.18f;          // feedback 1 makes a loop gain of 1.18
    constexpr float flangerResonance = 0.28f;       // the Flanger's loop gain x (1 + 0.28 resonance)
    constexpr float clockNoiseLevel = 0.0002f;      // imperfection 1: +-0.0002 at full level
    constexpr float clockNoiseFollow = 4.0f;        // the noise follows 4 |x|, up to 1

    // Bucket clock filters.
    constexpr float clockCutoffRatio = 0.21f;       // anti-alias cutoff: 0.21 x clock rate
    constexpr float clockCutoffLimit = 0.43f;       // at most 0.43 x sample rate

    // Ensemble taps: 0.65 ms apart, swung by the fast oscillator and the LFO at each tap.
    constexpr float tapSpacingMs = 0.65f;
    constexpr float tapFastSwing = 0.35f;
    constexpr float tapLfoSwing = 1.7f;

    /** The bucket clock's rate, step and cutoff for a delay (its coefficient is left 0). */
    inline BucketClock clockTiming (float stages, float sampleRate, float delaySamples) noexcept
    {
        BucketClock clock;
        clock.frequency = stages * sampleRate / std::max (1.0f, delaySamples);
        clock.step = std::min (clock.frequency / sampleRate, 1.0f);
        clock.cutoff = std::min (clockCutoffRatio * clock.frequency / sampleRate, clockCutoffLimit);
        clock.coefficient = 0.0f;
        return clock;
    }

    /** The one-pole coefficients 1 - e^x of both channels over `count` frames, x from each
        frame's keys. The fast engine keeps the last pair while the keys stay; when any frame's
        keys move, the poles of every frame come from one four-lane exp per two frames (the same
        bits as keeping them, frame by frame). */
    template <typename Maths, typename Exponent>
    VESK_STAGE void runPoles (float (*pole)[2], BbdEngine::KeyedValue (&kept)[2], const float (*keys)[2], int count,
                              Exponent&& exponentOf) noexcept
    {
        bool moves = ! Maths::keepsCoefficients;
        for (int f = 0; f < count && ! moves; ++f)
            moves = ! (keys[f][0] == kept[0].key) || ! (keys[f][1] == kept[1].key);

        if (! moves)
        {
            for (int f = 0; f < count; ++f)
                for (int ch = 0; ch < 2; ++ch)
                    pole[f][ch] = kept[ch].value;
            return;
        }

        inFramePairs<planLength> (count, [&] (int f, int ch) { return exponentOf (keys[f][ch]); },
                      [] (const F4* x, F4* decay, int groups) { Maths::exp (x, decay, groups); },
                      [&] (int f, int ch, float decay) { pole[f][ch] = 1.0f - decay; });

        for (int ch = 0; ch < 2; ++ch)
        {
            kept[ch].key = keys[count - 1][ch];
            kept[ch].value = pole[count - 1][ch];
        }
    }

    /** A run of frames for the input stage: what comes in (the clamped input and the smoothed
        input level of each frame) and, once the stage has run, what goes on into the line. */
    struct InputRun
    {
        float dry[planLength][2];
        float inLevel[planLength];
        float pre[planLength][2];
    };

    /** The input overload stage of both channels over `count` frames of `run`: transparent at
        normal levels, a saturated low-pass when hot. The envelope and the low-pass step frame by
        frame; the poles' exp and the saturation's tanh of the whole run go side by side. */
    template <typename Maths>
    VESK_STAGE void inputStage (InputRun& run, int count, BbdEngine& e, float sampleRate) noexcept
    {
        float level[planLength][2], sat[planLength][2];
        bool saturated[planLength];
        bool anySaturated = false;
        for (int f = 0; f < count; ++f)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                BbdChannel& line = e.channels[ch];
                level[f][ch] = run.dry[f][ch] * run.inLevel[f] * inputGain;
                const float magnitude = std::fabs (level[f][ch]);
                const float attackOrRelease = magnitude > line.inputEnvelope ? inputAttackHz : inputReleaseHz;
                // At rates below the attack the step would pass its target: it is limited to one whole step.
                line.inputEnvelope = attackOrRelease <= sampleRate
                                         ? line.inputEnvelope + (magnitude - line.inputEnvelope) * attackOrRelease / sampleRate
                                         : magnitude;

                sat[f][ch] = clampf ((line.inputEnvelope - saturationOnset) * saturationSlope, 0.0f, 1.0f);
            }
            saturated[f] = sat[f][0] != 0.0f || sat[f][1] != 0.0f;
            anySaturated = anySaturated || saturated[f];
        }

        // The low-pass pole follows from the saturation amount alone, which is 0 at normal levels.
        float pole[planLength][2];
        runPoles<Maths> (pole, e.coefficients.inputPole, sat, count, [sampleRate] (float amount)
        {
            const float fc = std::min (inputCutoffHz / (saturationCutoffFall * amount + 1.0f), inputCutoffLimit * sampleRate);
            return -twoPi * fc / sampleRate;
        });

        float lowpass[planLength][2];
        for (int f = 0; f < count; ++f)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                BbdChannel& line = e.channels[ch];
                line.inputLowpass = line.inputLowpass + pole[f][ch] * (level[f][ch] - line.inputLowpass);
                lowpass[f][ch] = saturationDrive * line.inputLowpass;
                run.pre[f][ch] = level[f][ch];
            }
        }

        if (! anySaturated)
            return;

        inFramePairs<planLength> (count, [&] (int f, int ch) { return lowpass[f][ch]; },
                      [] (const F4* x, F4* result, int groups) { Maths::tanh (x, result, groups); },
                      [&] (int f, int ch, float saturatedLowpass)
                      {
                          if (saturated[f])
                              run.pre[f][ch] = level[f][ch] + sat[f][ch] * (saturatedLowpass - level[f][ch]);
                      });
    }

    /** Loop gain of each lane's line, compensated for the tube when it sits in the loop. */
    inline F4 feedbackGains (const TargetLanes& mod, const EngineControls& c, const EngineControls& sm, int mode) noexcept
    {
        const F4 one = F4::splat (1.0f);
        F4 fbAmt = mod.feedback * F4::splat (loopGainScale);

        if (c.tubePath != 1.0f)
        {
            const F4 d = mod.drive;
            const F4 tubeGain = ((F4::splat (tubeShaperPerDrive) * d + one) * (F4::splat (tubeGainPerDrive) * d + one) * F4::splat (sm.trim) - one)
                                    * F4::splat (sm.tubeMix) + one;
            fbAmt = fbAmt / higherOf (one, tubeGain); // std::max (tubeGain, 1)
        }

        if (mode == 1)
            fbAmt = fbAmt * F4::splat (1.0f + flangerResonance * c.resonance) * F4::splat (c.negative != 0.0f ? -1.0f : 1.0f);

        return fbAmt;
    }

    /** What the bucket clocks of both channels do in one sample, worked out ahead from the
        controls and the modulation alone. */
    struct ClockPlan
    {
        float noise[2]; // the clock noise's draw, scaled by imperfection; the signal level scales it further
        float step[2];   // the accumulator step
        float cutoff[2]; // the cutoff of the anti-alias and reconstruction poles, in cycles per sample
        float pole[2];   // ... and their coefficient
    };

    /** Draws both channels' clock noise for a frame from the shared generator, scaled by
        imperfection. */
    inline void drawClockNoise (ClockPlan& plan, BbdEngine& e, const EngineControls& c) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            e.noiseSeed = nextSeed (e.noiseSeed);
            plan.noise[ch] = seedToUnit (e.noiseSeed) * c.imperfection * clockNoiseLevel;
        }
    }

    /** Glides each channel's delay (in samples) towards its target; a line that has no delay
        yet takes the target as it is. Gives the delays. */
    inline void glideDelays (float (&delay)[2], BbdChannel (&channels)[2], const float (&target)[2], float delayGlide) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            BbdChannel& line = channels[ch];
            if (line.delaySamples == 0.0f)
                line.delaySamples = target[ch];
            line.delaySamples = glide (line.delaySamples, target[ch], delayGlide);
            delay[ch] = line.delaySamples;
        }
    }

    /** Times both bucket clocks for their delays: the accumulator steps and the clock filters'
        cutoffs (their poles follow from these in clockPoles). */
    inline void timeClocks (ClockPlan& plan, const float (&delay)[2], float stages, float sampleRate) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const BucketClock clock = clockTiming (stages, sampleRate, delay[ch]);
            plan.step[ch] = clock.step;
            plan.cutoff[ch] = clock.cutoff;
        }
    }

    /** The clock filters' poles of `count` frames' clock plans, from their cutoffs. */
    template <typename Maths, typename Plan>
    VESK_STAGE void clockPoles (Plan* plans, int count, BbdEngine& e) noexcept
    {
        float cutoff[planLength][2], pole[planLength][2];
        for (int f = 0; f < count; ++f)
            for (int ch = 0; ch < 2; ++ch)
                cutoff[f][ch] = plans[f].clock.cutoff[ch];

        runPoles<Maths> (pole, e.coefficients.clockPole, cutoff, count, [] (float clockCutoff) { return -twoPi * clockCutoff; });

        for (int f = 0; f < count; ++f)
            for (int ch = 0; ch < 2; ++ch)
                plans[f].clock.pole[ch] = pole[f][ch];
    }

    /** The line's input of both channels: the overload stage's output plus the return, the
        other channel's when the returns cross. */
    inline void injectReturns (float (&x)[2], const float (&pre)[2], const float (&returns)[2], const float (&loopGain)[2],
                               const EngineControls& c) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float fbIn = c.cross != 0.0f ? returns[1 - ch] : returns[ch];
            x[ch] = pre[ch] + loopGain[ch] * fbIn;
        }
    }

    /** The anti-alias pair, the bucket clock's hold and the reconstruction filter of both
        channels for the line inputs x; returns in `written` what goes into each line, clock
        noise included. */
    inline void clockFilters (float (&written)[2], BbdChannel (&channels)[2], const float (&x)[2], const ClockPlan& plan) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            BbdChannel& line = channels[ch];
            const float Y = plan.pole[ch];
            const float step = plan.step[ch];
            const float noise = plan.noise[ch] * std::min (clockNoiseFollow * std::fabs (x[ch]), 1.0f);

            line.antiAlias1 = glide (line.antiAlias1, x[ch], Y);
            line.antiAlias2 = glide (line.antiAlias2, line.antiAlias1, Y);

            // On a tick, hold the anti-aliased signal at the instant of the tick, between this
            // sample and the last. Both outcomes are formed and one is picked: the ticks come at
            // an irregular rhythm that a branch would mispredict.
            const float advanced = line.clockAccumulator + step;
            const bool tick = advanced >= 1.0f;
            const float wrapped = advanced - 1.0f;
            const float held = line.antiAlias2 + (line.previousAntiAlias - line.antiAlias2) * wrapped / step;
            line.clockAccumulator = tick ? wrapped : advanced;
            line.heldSample = tick ? held : line.heldSample;
            line.previousAntiAlias = line.antiAlias2;

            line.reconstruction = glide (line.reconstruction, line.heldSample, Y);
            written[ch] = line.reconstruction + (line.clockAccumulator - 0.5f) * noise;
        }
    }

    /** Writes `count` frames of both channels through the line's own limit, advancing the
        writes; the limit's tanh takes two frames at a time. */
    template <typename Maths>
    VESK_STAGE void writeLines (BbdChannel (&channels)[2], const float (*written)[2], int count) noexcept
    {
        const int length = (int) channels[0].line.size();
        for (int f = 0; f < count; f += 2)
        {
            const bool pair = f + 1 < count;
            const F4 limited = Maths::tanh (F4::of (written[f][0], written[f][1], pair ? written[f + 1][0] : 0.0f,
                                                    pair ? written[f + 1][1] : 0.0f));
            for (int g = 0; g < (pair ? 2 : 1); ++g)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    BbdChannel& line = channels[ch];
                    line.line[(size_t) line.writeIndex] = limited[2 * g + ch];
                    line.writeIndex = line.writeIndex + 1 < length ? line.writeIndex + 1 : 0;
                }
            }
        }
    }

    /** Reads the line `delay` samples behind the write position, interpolating linearly. */
    inline float readLine (const BbdChannel& ch, int length, float delay) noexcept
    {
        float pos = (float) ch.writeIndex - delay;
        if (pos < 0.0f)
            pos += (float) length;

        // pos lies in 0 ... length (rounding can land it on length itself), so one conditional
        // subtraction does what a modulo would, without the division; and truncating it is
        // flooring it.
        const int whole = (int) pos;
        const float f = pos - (float) whole;
        const int i0 = whole >= length ? whole - length : whole;
        const int i1 = i0 + 1 < length ? i0 + 1 : 0;
        return ch.line[(size_t) i0] + f * (ch.line[(size_t) i1] - ch.line[(size_t) i0]);
    }

    /** Four reads at once for the Ensemble's twelve taps, lane by lane the same as readLine:
        lane i reads the line of `lines[i]` `delay[i]` samples behind its write position,
        interpolating linearly between the two samples around that point. */
    inline F4 readLines (const BbdChannel* const (&lines)[4], int length, F4 delay) noexcept
    {
        const I4 writeIndex = I4::of (lines[0]->writeIndex, lines[1]->writeIndex, lines[2]->writeIndex, lines[3]->writeIndex);
        F4 pos = toFloat (writeIndex) - delay;
        pos = select (lessThan (pos, F4::zero()), pos + F4::splat ((float) length), pos);

        // pos lies in 0 ... length (rounding can land it on length itself), so one conditional
        // subtraction does what a modulo would, without the division.
        const I4 size = I4::splat (length), one = I4::splat (1);
        const I4 whole = truncateToWhole (pos);
        const F4 f = pos - toFloat (whole);
        const I4 i0 = whole - (greaterThan (whole, size - one) & size);
        const I4 next = i0 + one;
        const I4 i1 = next & lessThan (next, size);

        alignas (16) std::int32_t first[4], second[4];
        i0.storeAligned (first);
        i1.storeAligned (second);
        const F4 a = F4::of (lines[0]->line[(size_t) first[0]], lines[1]->line[(size_t) first[1]],
                             lines[2]->line[(size_t) first[2]], lines[3]->line[(size_t) first[3]]);
        const F4 b = F4::of (lines[0]->line[(size_t) second[0]], lines[1]->line[(size_t) second[1]],
                             lines[2]->line[(size_t) second[2]], lines[3]->line[(size_t) second[3]]);
        return a + f * (b - a);
    }

    /** What a frame's reads follow from: each channel's delay and modulation value, the
        sample-and-hold values and the smoothed depth at the frame. */
    struct ReadSources
    {
        float delay[2];
        float g[2];
        HoldValues hold;
        float depth;
    };

    /** The taps' constants as lanes of the twelve taps (channel x 6 + tap): the swings, and each
        tap's spacing 0.65 ms x tap. */
    struct TapConstants
    {
        LaneConstant fastSwing { tapFastSwing };
        LaneConstant lfoSwing { tapLfoSwing };
        struct Spacing
        {
            alignas (16) float lanes[4];
            F4 get() const noexcept { return F4::loadAligned (lanes); }
        } spacing[3] {
            { { tapSpacingMs * 0.0f, tapSpacingMs * 1.0f, tapSpacingMs * 2.0f, tapSpacingMs * 3.0f } },
            { { tapSpacingMs * 4.0f, tapSpacingMs * 5.0f, tapSpacingMs * 0.0f, tapSpacingMs * 1.0f } },
            { { tapSpacingMs * 2.0f, tapSpacingMs * 3.0f, tapSpacingMs * 4.0f, tapSpacingMs * 5.0f } },
        };
    };

    inline constexpr TapConstants tapConstants {};

    /** How far behind the write each read lies: the Ensemble's twelve taps (channel x 6 +
        tap), or one read per channel in the first two. Worked out ahead of the core, since it
        depends on the delay and the modulation alone. */
    struct ReadPlan
    {
        alignas (16) float delay[12];
    };

    /** The Ensemble's taps: six per channel, each swung by the LFO waveform at its own phase
        and by the fast oscillator (whose part is the same for both channels), 0.65 ms apart. */
    inline void planEnsembleTaps (ReadPlan& plan, const ReadSources& src, const FrameSines& s, const EngineControls& c,
                                  bool cvConnected, float sampleRate, float longestRead) noexcept
    {
        constexpr int taps = FrameSines::taps;
        const int shape = (int) c.shape;
        alignas (16) float u[2][taps];

        // The fast oscillator's part at each tap, for the twelve taps in the order
        // channel x 6 + tap (the same six for both channels); none under CV.
        F4 v[3] = { F4::zero(), F4::zero(), F4::zero() };
        if (cvConnected)
        {
            for (int t = 0; t < taps; ++t)
            {
                u[0][t] = src.g[0];
                u[1][t] = src.g[1];
            }
        }
        else
        {
            const float* fast = s.sines + FrameSines::fastAtTaps;
            const F4 first = F4::load (fast), last = F4::load (fast + 2);
            v[0] = first;
            v[1] = lowerHalves (F4::load (fast + 4), first);
            v[2] = last;

            // The tap sines exist only for the sine shape; the other shapes do not use them.
            const bool sineShape = isSineShape (shape);
            for (int group = 0; group < 12; group += 4)
                waveformLanes (shape, F4::loadAligned (s.tapPhase + group),
                               sineShape ? F4::load (s.sines + FrameSines::lfoAtTaps + group) : F4::zero(),
                               src.hold.value, src.hold.previous).store (&u[0][0] + group);
        }

        const float d0 = src.delay[0], d1 = src.delay[1];
        const F4 delay[3] = { F4::splat (d0), F4::of (d0, d0, d1, d1), F4::splat (d1) };
        const F4 msToSamples = F4::splat (sampleRate * 0.001f), depth = F4::splat (src.depth);
        const TapConstants& k = *inMemory (&tapConstants);
        for (int group = 0; group < 3; ++group)
        {
            const F4 swing = k.fastSwing.get() * v[group] + k.lfoSwing.get() * F4::loadAligned (&u[0][0] + 4 * group);
            const F4 tap = delay[group] + msToSamples * (depth * swing + k.spacing[group].get());
            clampLanes (tap, 1.0f, longestRead).store (plan.delay + 4 * group);
        }
    }

    /** The frame's reads: the Ensemble's taps, or one read per channel at its delay. */
    inline void planReads (ReadPlan& plan, const ReadSources& src, const FrameSines& s, const EngineControls& c,
                           const FrameSettings& frame, bool cvConnected, float sampleRate, float longestRead) noexcept
    {
        if (frame.mode == 2)
        {
            planEnsembleTaps (plan, src, s, c, cvConnected, sampleRate, longestRead);
            return;
        }

        for (int ch = 0; ch < 2; ++ch)
            plan.delay[ch] = clampf (src.delay[ch], 1.0f, longestRead);
    }

    /** The Ensemble's output: its twelve taps read four at a time, each channel's six averaged. */
    inline void readEnsembleTaps (float (&y)[2], const BbdChannel (&channels)[2], const ReadPlan& plan) noexcept
    {
        const int length = (int) channels[0].line.size();
        const BbdChannel* const left = &channels[0];
        const BbdChannel* const right = &channels[1];
        const BbdChannel* const tapLines[3][4] = { { left, left, left, left }, { left, left, right, right },
                                                   { right, right, right, right } };
        F4 tap[3];
        for (int group = 0; group < 3; ++group)
            tap[group] = readLines (tapLines[group], length, F4::loadAligned (plan.delay + 4 * group));

        // Both channels' sums side by side, tap after tap in order: the taps paired as
        // (left t, left t + 1, right t, right t + 1), then one tap of each channel at a time into
        // lanes 0 and 2.
        const F4 pairs[3] = { shuffleLanes<0, 1, 2, 3> (tap[0], tap[1]), shuffleLanes<2, 3, 0, 1> (tap[0], tap[2]),
                              shuffleLanes<0, 1, 2, 3> (tap[1], tap[2]) };
        F4 sum = F4::zero();
        for (const F4 pair : pairs)
        {
            sum = sum + shuffleLanes<0, 0, 2, 2> (pair, pair);
            sum = sum + shuffleLanes<1, 1, 3, 3> (pair, pair);
        }

        const F4 average = sum / F4::splat ((float) FrameSines::taps);
        y[0] = average[0];
        y[1] = average[2];
    }

    /** Both channels' line outputs: the Ensemble's taps, or one read at the delay. */
    inline void readChannels (float (&y)[2], const BbdChannel (&channels)[2], const ReadPlan& plan, int mode) noexcept
    {
        if (mode == 2)
        {
            readEnsembleTaps (y, channels, plan);
            return;
        }

        const int length = (int) channels[0].line.size();
        for (int ch = 0; ch < 2; ++ch)
            y[ch] = readLine (channels[ch], length, plan.delay[ch]);
    }
}
