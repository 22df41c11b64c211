#include "engine/BbdEngine.h"
#include "engine/EngineMaths.h"
#include "engine/FastMaths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using namespace stages;

namespace
{
    /** The one-pole coefficients 1 - e^x of both channels, x from each channel's key. The fast
        engine keeps them while both keys stay the same, and when either moves forms both with
        one four-lane exp. */
    template <typename Maths, typename Exponent>
    inline void keepPoles (BbdEngine::KeyedValue (&poles)[2], const float (&keys)[2], Exponent&& exponentOf) noexcept
    {
        if (Maths::keepsCoefficients && keys[0] == poles[0].key && keys[1] == poles[1].key)
            return;

        const F4 decay = Maths::exp (F4::of (exponentOf (keys[0]), exponentOf (keys[1]), 0.0f, 0.0f));
        for (int ch = 0; ch < 2; ++ch)
        {
            poles[ch].key = keys[ch];
            poles[ch].value = 1.0f - decay[ch];
        }
    }

    //==============================================================================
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
        const __m128i writeIndex = _mm_setr_epi32 (lines[0]->writeIndex, lines[1]->writeIndex,
                                                   lines[2]->writeIndex, lines[3]->writeIndex);
        F4 pos = F4 { _mm_cvtepi32_ps (writeIndex) } - delay;
        pos = select (_mm_cmplt_ps (pos.v, _mm_setzero_ps()), pos + F4::splat ((float) length), pos);

        // pos lies in 0 ... length (rounding can land it on length itself), so one conditional
        // subtraction does what a modulo would, without the division.
        const __m128i size = _mm_set1_epi32 (length);
        const __m128i whole = _mm_cvttps_epi32 (pos.v);
        const F4 f = pos - F4 { _mm_cvtepi32_ps (whole) };
        const __m128i i0 = _mm_sub_epi32 (whole, _mm_and_si128 (_mm_cmpgt_epi32 (whole, _mm_sub_epi32 (size, _mm_set1_epi32 (1))), size));
        const __m128i next = _mm_add_epi32 (i0, _mm_set1_epi32 (1));
        const __m128i i1 = _mm_and_si128 (next, _mm_cmplt_epi32 (next, size));

        alignas (16) std::int32_t first[4], second[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (first), i0);
        _mm_store_si128 (reinterpret_cast<__m128i*> (second), i1);
        const F4 a = F4::of (lines[0]->line[(size_t) first[0]], lines[1]->line[(size_t) first[1]],
                             lines[2]->line[(size_t) first[2]], lines[3]->line[(size_t) first[3]]);
        const F4 b = F4::of (lines[0]->line[(size_t) second[0]], lines[1]->line[(size_t) second[1]],
                             lines[2]->line[(size_t) second[2]], lines[3]->line[(size_t) second[3]]);
        return a + f * (b - a);
    }

    /** Loop gain of each lane's line, compensated for the tube when it sits in the loop. */
    inline F4 feedbackGains (const TargetLanes& mod, const EngineControls& c, const EngineControls& sm, int mode) noexcept
    {
        const F4 one = F4::splat (1.0f);
        F4 fbAmt = mod.feedback * F4::splat (1.18f);

        if (c.tubePath != 1.0f)
        {
            const F4 d = mod.drive;
            const F4 tubeGain = ((F4::splat (2.0f) * d + one) * (F4::splat (8.0f) * d + one) * F4::splat (sm.trim) - one) * F4::splat (sm.tubeMix) + one;
            fbAmt = fbAmt / F4 { _mm_max_ps (one.v, tubeGain.v) }; // std::max (tubeGain, 1)
        }

        if (mode == 1)
            fbAmt = fbAmt * F4::splat (1.0f + 0.28f * c.resonance) * F4::splat (c.negative != 0.0f ? -1.0f : 1.0f);

        return fbAmt;
    }

    template <typename Exp>
    float clockPole (float frequency, float sampleRate, Exp&& exp) noexcept
    {
        return 1.0f - exp (-twoPi * std::min (0.21f * frequency / sampleRate, 0.43f));
    }

    template <typename Maths>
    float colourPoleWith (float colourControl, float sampleRate) noexcept
    {
        if (colourControl > 0.995f)
            return 1.0f;

        const float fc = 18.0f * Maths::pow (1200.0f, colourControl);
        return 1.0f - Maths::exp (-twoPi * std::min (fc / sampleRate, 0.45f));
    }

    template <typename Maths>
    float softLimitWith (float v) noexcept
    {
        const float magnitude = std::fabs (v);
        if (magnitude < 0.9f)
            return v;

        return std::copysign (0.9f + 0.1f * Maths::tanh (10.0f * (magnitude - 0.9f)), v);
    }

    template <typename Maths>
    float mixWith (const EngineControls& sm, float dry, float wet, float mixMod) noexcept
    {
        const float m = clampf (mixMod + sm.dryWet, 0.0f, 1.0f);
        const float v = ((1.0f - m) * dry + m * wet) * sm.output;
        return softLimitWith<Maths> (v);
    }

    //==============================================================================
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
    F4 runTubes (TubeLanes& t, F4 x, F4 drive, const EngineControls& sm, float sampleRate, float envelopeCoefficient) noexcept
    {
        static constexpr LaneConstant constants[] = { 8.0f, 1.0f, 2.0f, 0.1f, 0.08f, 0.12f, 0.42f, 0.45f, 0.25f, 45.0f,
                                                      0.25f, 0.5f, 0.75f, 1.0f };
        const LaneConstant* k = inMemory (constants);
        const F4 one = k[1].get(), two = k[2].get(), quarter = k[8].get();

        const F4 e = F4::splat (envelopeCoefficient);
        const F4 x0 = t.previousInput;
        const F4 gain = k[0].get() * drive + one;
        const F4 shaper = two * drive + one;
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
            o[s] = x0 + k[10 + s].get() * (x - x0); // (s + 1) * 0.25
            env = env + (abs (o[s]) - env) * e;
            envelope[s] = env;
        }
        t.envelope = env;

        // The envelope pulls the operating point down and the gain with it; subtracting
        // tanh(r) keeps silence silent at any bias.
        F4 r[4], u[4], tanhR[4], tanhU[4], th[4];
        for (int s = 0; s < 4; ++s)
            r[s] = k[3].get() * drive + bias - k[4].get() * envelope[s];
        Maths::tanh (r, tanhR);

        for (int s = 0; s < 4; ++s)
            u[s] = o[s] * gain / (two * envelope[s] * warmth + one) + r[s];
        Maths::tanh (u, tanhU);

        for (int s = 0; s < 4; ++s)
            th[s] = tanhU[s] - tanhR[s];

        F4 a[4];
        for (int s = 0; s < 4; ++s)
            a[s] = Maths::atan (th[s] * shaper);

        for (int s = 0; s < 4; ++s)
        {
            t.smooth1 = t.smooth1 + (a[s] * (one - k[5].get() * th[s]) - t.smooth1) * k[6].get();
            t.smooth2 = t.smooth2 + (t.smooth1 - t.smooth2) * k[7].get();
            sum = sum + quarter * t.smooth2;
        }

        t.previousInput = x;
        t.dcLevel = t.dcLevel + (sum - t.dcLevel) * k[9].get() / F4::splat (sampleRate);

        return x + F4::splat (sm.tubeMix) * ((sum - t.dcLevel) * F4::splat (sm.trim) - x);
    }

    //==============================================================================
    template <typename Maths>
    void runFrame (BbdEngine& e, float* result, float inL, float inR, const EngineControls& c,
                   float bpm, bool cvConnected, float cv) noexcept
    {
        if (! e.isPrepared())
        {
            result[0] = result[1] = 0.0f;
            return;
        }

        if (! std::isfinite (inL)) inL = 0.0f;
        if (! std::isfinite (inR)) inR = 0.0f;
        if (! std::isfinite (cv))  cv = 0.0f;

        const float sampleRate = e.sampleRate;
        auto& k = e.coefficients;
        const BbdEngine::RateTerms& rt = rateTerms<Maths> (k.rate, sampleRate);

        smoothControls (e, c, rt.controlGlide);
        const EngineControls& sm = e.smoothed;
        const FrameSettings frame = frameSettings<Maths> (e, c, bpm);
        e.delayTimeMs = frame.baseMs;

        const ChannelPhases phases = advanceOscillators<Maths> (e, c, bpm, sampleRate);
        const float dry[2] = { clampf (inL, -8.0f, 8.0f), clampf (inR, -8.0f, 8.0f) };

        // Both returns are taken before either channel runs, so a cross return never sees this
        // sample's value of the other channel.
        const float returns[2] = { e.channels[0].feedbackSample, e.channels[1].feedbackSample };

        FrameSines frameSines;
        computeSines<Maths> (frameSines, e, c, phases, frame, cvConnected);
        ChannelModulation mod[2];
        const TargetLanes targets = modulateChannels (mod, e, c, phases, frameSines, frame, cvConnected, cv);
        e.modValue = mod[0].g;
        const int shape = (int) c.shape;
        const float* const sines = frameSines.sines;
        const float* const tapPhase = frameSines.tapPhase;

        //--- input overload stage: transparent at normal levels, a saturated low-pass when hot
        float level[2], sat[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            BbdChannel& line = e.channels[ch];
            level[ch] = dry[ch] * sm.inLevel * 1.6f;
            const float magnitude = std::fabs (level[ch]);
            const float attackOrRelease = magnitude > line.inputEnvelope ? 520.0f : 9.0f;
            line.inputEnvelope = line.inputEnvelope + (magnitude - line.inputEnvelope) * attackOrRelease / sampleRate;

            sat[ch] = clampf ((line.inputEnvelope - 0.65f) * 1.6f, 0.0f, 1.0f);
        }

        // The low-pass pole follows from the saturation amount alone, which is 0 at normal levels.
        keepPoles<Maths> (k.inputPole, sat, [&] (float amount)
        {
            const float fc = std::min (20000.0f / (4.0f * amount + 1.0f), 0.44f * sampleRate);
            return -twoPi * fc / sampleRate;
        });

        for (int ch = 0; ch < 2; ++ch)
        {
            BbdChannel& line = e.channels[ch];
            line.inputLowpass = line.inputLowpass + k.inputPole[ch].value * (level[ch] - line.inputLowpass);
        }

        float pre[2] = { level[0], level[1] };
        if (sat[0] != 0.0f || sat[1] != 0.0f)
        {
            const F4 saturated = Maths::tanh (F4::of (1.35f * e.channels[0].inputLowpass, 1.35f * e.channels[1].inputLowpass, 0.0f, 0.0f));
            for (int ch = 0; ch < 2; ++ch)
                pre[ch] = level[ch] + sat[ch] * (saturated[ch] - level[ch]);
        }

        //--- return injection, clock noise, delay glide, bucket clock, hold and reconstruction
        const float delayGlide = rt.delayGlide;
        const F4 loopGain = feedbackGains (targets, c, sm, frame.mode);
        float x[2], noise[2], step[2], cutoff[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            BbdChannel& line = e.channels[ch];
            const float fbIn = c.cross != 0.0f ? returns[1 - ch] : returns[ch];
            x[ch] = pre[ch] + loopGain[ch] * fbIn;

            e.noiseSeed = nextSeed (e.noiseSeed);
            noise[ch] = seedToUnit (e.noiseSeed) * c.imperfection * 0.0002f * std::min (4.0f * std::fabs (x[ch]), 1.0f);

            const float tgt = mod[ch].targetMs * 0.001f * sampleRate;
            if (line.delaySamples == 0.0f)
                line.delaySamples = tgt;
            line.delaySamples = glide (line.delaySamples, tgt, delayGlide);

            const float clock = frame.stages * sampleRate / std::max (1.0f, line.delaySamples);
            step[ch] = std::min (clock / sampleRate, 1.0f);
            cutoff[ch] = std::min (0.21f * clock / sampleRate, 0.43f);
        }

        // The clock filters' pole follows the clock's cutoff.
        keepPoles<Maths> (k.clockPole, cutoff, [] (float clockCutoff) { return -twoPi * clockCutoff; });

        float written[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            BbdChannel& line = e.channels[ch];
            const float Y = k.clockPole[ch].value;

            line.antiAlias1 = glide (line.antiAlias1, x[ch], Y);
            line.antiAlias2 = glide (line.antiAlias2, line.antiAlias1, Y);

            // On a tick, hold the anti-aliased signal at the instant of the tick, between this
            // sample and the last. Both outcomes are formed and one is picked: the ticks come at
            // an irregular rhythm that a branch would mispredict.
            const float advanced = line.clockAccumulator + step[ch];
            const bool tick = advanced >= 1.0f;
            const float wrapped = advanced - 1.0f;
            const float held = line.antiAlias2 + (line.previousAntiAlias - line.antiAlias2) * wrapped / step[ch];
            line.clockAccumulator = tick ? wrapped : advanced;
            line.heldSample = tick ? held : line.heldSample;
            line.previousAntiAlias = line.antiAlias2;

            line.reconstruction = glide (line.reconstruction, line.heldSample, Y);
            written[ch] = line.reconstruction + (line.clockAccumulator - 0.5f) * noise[ch];
        }

        //--- write, then read behind the advanced write position
        const int length = (int) e.channels[0].line.size();
        const float longestRead = (float) (length - 2);
        const F4 limited = Maths::tanh (F4::of (written[0], written[1], 0.0f, 0.0f));
        float y[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            BbdChannel& line = e.channels[ch];
            line.line[(size_t) line.writeIndex] = limited[ch];
            line.writeIndex = line.writeIndex + 1 < length ? line.writeIndex + 1 : 0;
        }

        if (frame.mode == 2)
        {
            // Six taps per channel, each swung by the LFO waveform at its own phase and by the
            // fast oscillator; the fast oscillator's part is the same for both channels.
            alignas (16) float u[2][6];
            float v[6];

            if (cvConnected)
            {
                for (int t = 0; t < 6; ++t)
                {
                    u[0][t] = mod[0].g;
                    u[1][t] = mod[1].g;
                    v[t] = 0.0f;
                }
            }
            else
            {
                for (int t = 0; t < 6; ++t)
                    v[t] = sines[4 + t];

                // The tap sines exist only for the sine shape; the other shapes do not use them.
                const bool sineShape = isSineShape (shape);
                for (int group = 0; group < 12; group += 4)
                    waveformLanes (shape, F4 { _mm_load_ps (tapPhase + group) },
                                   sineShape ? F4 { _mm_loadu_ps (sines + 12 + group) } : F4::zero(),
                                   e.shValue, e.shPrevious).store (&u[0][0] + group);
            }

            // The twelve taps, channel by channel, read four at a time.
            const float msToSamples = sampleRate * 0.001f;
            alignas (16) float tap[12], tapValue[12];
            for (int ch = 0; ch < 2; ++ch)
                for (int t = 0; t < 6; ++t)
                    tap[6 * ch + t] = e.channels[ch].delaySamples
                                    + msToSamples * (sm.cvLevel * (0.35f * v[t] + 1.7f * u[ch][t]) + 0.65f * (float) t);

            const BbdChannel* const left = &e.channels[0];
            const BbdChannel* const right = &e.channels[1];
            const BbdChannel* const tapLines[3][4] = { { left, left, left, left }, { left, left, right, right },
                                                       { right, right, right, right } };
            for (int group = 0; group < 3; ++group)
            {
                const F4 delay = clampLanes (F4 { _mm_load_ps (tap + 4 * group) }, 1.0f, longestRead);
                readLines (tapLines[group], length, delay).store (tapValue + 4 * group);
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                float sum = 0.0f;
                for (int t = 0; t < 6; ++t)
                    sum = sum + tapValue[6 * ch + t];
                y[ch] = sum / 6.0f;
            }
        }
        else
        {
            for (int ch = 0; ch < 2; ++ch)
                y[ch] = readLine (e.channels[ch], length, clampf (e.channels[ch].delaySamples, 1.0f, longestRead));
        }

        //--- the four tube stages side by side: return and output of each channel
        const bool tubeOnReturn = c.tubePath != 1.0f;
        const bool tubeOnOutput = c.tubePath != 2.0f;
        BbdChannel& left = e.channels[0];
        BbdChannel& right = e.channels[1];
        const TubeState* const states[4] = { &left.returnTube, &left.outputTube, &right.returnTube, &right.outputTube };

        TubeLanes tubes = TubeLanes::gather (states);
        const F4 tubed = runTubes<Maths> (tubes, F4::of (y[0], y[0], y[1], y[1]),
                                          F4::of (mod[0].drive, mod[0].drive, mod[1].drive, mod[1].drive), sm, sampleRate,
                                          rt.tubeEnvelope);

        // A stage that its path leaves out keeps its state frozen until it is used again.
        if (tubeOnReturn)
        {
            tubes.scatter (0, left.returnTube);
            tubes.scatter (2, right.returnTube);
        }
        if (tubeOnOutput)
        {
            tubes.scatter (1, left.outputTube);
            tubes.scatter (3, right.outputTube);
        }

        //--- return and output paths with their colour filters
        float wet[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            BbdChannel& line = e.channels[ch];
            const float colour = mod[ch].colourControl;

            // A colour that the modulation moves changes every sample; otherwise it is a control.
            const float wc = (int) c.target == 2
                ? keep<Maths> (k.modulatedColourPole[ch], colour, [&] (float cc) { return colourPoleWith<Maths> (cc, sampleRate); })
                : keep<Maths> (k.colourPole[ch], colour, [&] (float cc) { return colourPoleWith<LibraryMaths> (cc, sampleRate); });

            const float ret = tubeOnReturn ? tubed[2 * ch] : y[ch];
            line.returnColour = glide (line.returnColour, ret, wc);
            line.feedbackSample = clampf (c.filterPath == 1.0f ? ret : line.returnColour, -1.0f, 1.0f);

            const float out = tubeOnOutput ? tubed[2 * ch + 1] : y[ch];
            line.outputColour = glide (line.outputColour, out, wc);
            float w = c.filterPath == 2.0f ? out : line.outputColour;

            if (ch == 1 && frame.mode == 2 && c.phaseInvert != 0.0f)
                w = -w;

            wet[ch] = w;
        }

        //--- width, mix, gain and soft limit
        const float mid = (wet[0] + wet[1]) * 0.5f;
        const float side = (wet[0] - wet[1]) * 0.5f * sm.width;
        const float outL = mixWith<Maths> (sm, dry[0], mid + side, mod[0].mixMod);
        const float outR = mixWith<Maths> (sm, dry[1], mid - side, mod[1].mixMod);

        //--- output statistics
        const double kStats = rt.statistics;
        e.powerLeft += ((double) (outL * outL) - e.powerLeft) * kStats;
        e.powerRight += ((double) (outR * outR) - e.powerRight) * kStats;
        e.crossPower += ((double) (outL * outR) - e.crossPower) * kStats;
        e.outputPeak = std::max (std::max (std::fabs (outL), std::fabs (outR)), rt.peakDecay * e.outputPeak);

        result[0] = outL;
        result[1] = outR;
    }
}

//==============================================================================
int BbdEngine::lineLengthFor (float rate) noexcept
{
    return 8 + (int) (0.3f * rate);
}

void BbdEngine::prepare (float newSampleRate)
{
    *this = BbdEngine {}; // releases the old lines too
    sampleRate = newSampleRate;

    const auto length = (size_t) std::max (lineLengthFor (newSampleRate), 8);
    for (auto& ch : channels)
        ch.line.assign (length, 0.0f);
}

void BbdEngine::processSample (float* result, float inL, float inR, const EngineControls& c,
                               float bpm, bool cvConnected, float cv) noexcept
{
    runFrame<LibraryMaths> (*this, result, inL, inR, c, bpm, cvConnected, cv);
}

void BbdEngine::processSampleFast (float* result, float inL, float inR, const EngineControls& c,
                                   float bpm, bool cvConnected, float cv) noexcept
{
    runFrame<FastMaths> (*this, result, inL, inR, c, bpm, cvConnected, cv);
}

float BbdEngine::mixOutput (float dry, float wet, float mixMod) const noexcept
{
    return mixWith<LibraryMaths> (smoothed, dry, wet, mixMod);
}

//==============================================================================
BucketClock bucketClock (float stages, float sampleRate, float delaySamples) noexcept
{
    BucketClock clock;
    clock.frequency = stages * sampleRate / std::max (1.0f, delaySamples);
    clock.step = std::min (clock.frequency / sampleRate, 1.0f);
    clock.coefficient = clockPole (clock.frequency, sampleRate, [] (float x) { return std::exp (x); });
    return clock;
}

float colourCoefficient (float colourControl, float sampleRate) noexcept
{
    return colourPoleWith<LibraryMaths> (colourControl, sampleRate);
}

float tubeStage (TubeState& state, float x, float drive, const EngineControls& sm, float sampleRate) noexcept
{
    const TubeState* const states[4] = { &state, &state, &state, &state };
    TubeLanes lanes = TubeLanes::gather (states);
    const F4 out = runTubes<LibraryMaths> (lanes, F4::splat (x), F4::splat (drive), sm, sampleRate, 30.0f / sampleRate);
    lanes.scatter (0, state);
    return out[0];
}

float softLimit (float v) noexcept
{
    return softLimitWith<LibraryMaths> (v);
}
