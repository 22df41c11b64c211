#pragma once

// Modulation sources: the main LFO with its six waveforms, the fast oscillator, the drift, the
// sample-and-hold random value, the blend of these (or the CV input), and what the blend does to
// its targets.

#include "engine/EngineState.h"
#include "engine/ControlSmoothing.h"
#include "engine/Lanes.h"

#include <cstddef>
#include <cstdint>

/** LFO rate in Hz, free from modFreq or locked to the tempo, clamped to 0.1 ... 30. */
float lfoRate (const EngineControls& controls, const EngineControls& smoothed, float bpm) noexcept;

/** The LFO waveform `shape` (0 Sine ... 5 S & H; unknown plays the sine) at phase p in 0 ... 1. */
float lfoWaveform (int shape, float p, float shValue, float shPrevious) noexcept;

/** One channel's modulation value and what it does to the targets. */
struct ChannelModulation
{
    float g;             // modulation value, -1 ... 1
    float ph;            // the channel's LFO phase in cycles, before wrapping
    float feedback;      // modulated feedback amount, 0 ... 1
    float drive;         // modulated tube drive, 0 ... 1
    float colourControl; // modulated colour, 0 ... 1
    float mixMod;        // addition to the dry/wet mix
    float targetMs;      // target delay in ms, 0.15 ... maxMs
};

ChannelModulation modulateChannel (const BbdEngine& engine, const EngineControls& controls,
                                   const FrameSettings& frame, int channel, bool cvConnected, float cv) noexcept;

namespace stages
{
    constexpr float twoPi = 6.2831855f; // 2 pi rounded to single precision

    // The shared random generator: a 32-bit linear congruential generator whose output, the
    // seed as an unsigned number times 2^-31, is scaled to -1 ... 1.
    constexpr std::uint32_t seedMultiplier = 1664525u;
    constexpr std::uint32_t seedIncrement = 1013904223u;
    constexpr float seedScale = 4.656612873077393e-10f;

    inline std::uint32_t nextSeed (std::uint32_t seed) noexcept { return seed * seedMultiplier + seedIncrement; }
    inline float seedToUnit (std::uint32_t seed) noexcept { return (float) seed * seedScale - 1.0f; }

    // LFO rates: free 0.1 x 300^modFreq Hz, or 2^(sync - 4) beats per cycle at the tempo.
    constexpr float slowestLfoHz = 0.1f;
    constexpr float fastestLfoHz = 30.0f;
    constexpr float lfoRateSpan = 300.0f;
    constexpr float lfoSyncOctaveOffset = 4.0f;
    constexpr float secondsPerMinute = 60.0f;

    // The blend of the LFO with the other internal sources, by cvSource.
    constexpr float fastShare = 0.2f, lfoShareWithFast = 0.8f;
    constexpr float driftShare = 0.3f, lfoShareWithDrift = 0.7f;
    constexpr float driftRatio = 0.1f; // the drift runs at a tenth of the fast oscillator's phase

    // Delay depth of the modulation value, in ms per unit of cvLevel, by effect mode.
    constexpr float delayDepthMs = 1.2f, flangerDepthMs = 3.0f, ensembleDepthMs = 4.0f;

    template <typename FreeRate, typename SyncedRate>
    float lfoRateWith (const EngineControls& c, float bpm, FreeRate&& freeRate, SyncedRate&& syncedRate) noexcept
    {
        const float rate = c.sync == 0.0f ? slowestLfoHz * freeRate() : syncedRate() * bpm / secondsPerMinute;
        return clampf (rate, slowestLfoHz, fastestLfoHz);
    }

    /** The waveform at phase p, given sin(2 pi p) for the sine, in each lane. */
    inline F4 waveformLanes (int shape, F4 p, F4 sineOfPhase, float shValue, float shPrevious) noexcept
    {
        switch (shape)
        {
            case 1:  return F4::splat (1.0f) - F4::splat (4.0f) * abs (p - F4::splat (0.5f));
            case 2:  return F4::splat (2.0f) * p - F4::splat (1.0f);
            case 3:  return select (lessThan (p, F4::splat (0.5f)), F4::splat (1.0f), F4::splat (-1.0f));
            case 4:  return F4::splat (shPrevious) + F4::splat (shValue - shPrevious) * p;
            case 5:  return F4::splat (shValue);
            default: return sineOfPhase;
        }
    }

    inline bool isSineShape (int shape) noexcept { return shape < 1 || shape > 5; }

    /** The sample-and-hold value and the one before it, as a frame sees them. */
    struct HoldValues
    {
        float value, previous;

        static HoldValues of (const BbdEngine& e) noexcept { return { e.shValue, e.shPrevious }; }
    };

    /** The modulation value g of each lane's channel, given the sines of its phase and of the
        fast oscillator and the drift. */
    inline F4 modulationLanes (const HoldValues& hold, const EngineControls& c, F4 p, F4 sineOfPhase,
                               float fastSine, float driftSine, bool cvConnected, float cv) noexcept
    {
        // An external control replaces the whole internal blend; the oscillators keep running.
        if (cvConnected)
            return F4::splat (clampf (cv, -1.0f, 1.0f));

        const F4 g = waveformLanes ((int) c.shape, p, sineOfPhase, hold.value, hold.previous);

        if (c.cvSource == 0.0f)
            return F4::splat (fastShare * fastSine) + F4::splat (lfoShareWithFast) * g;
        if (c.cvSource == 2.0f)
            return F4::splat (driftShare * driftSine) + F4::splat (lfoShareWithDrift) * g;
        if (c.cvSource == 3.0f)
            return F4::splat (hold.value);
        return g;
    }

    /** What the modulation values g do to the targets, for each lane's channel. */
    struct TargetLanes
    {
        F4 g, feedback, drive, colourControl, mixMod, targetMs;

        ChannelModulation channel (int lane, float ph) const noexcept
        {
            return { g[lane], ph, feedback[lane], drive[lane], colourControl[lane], mixMod[lane], targetMs[lane] };
        }
    };

    inline TargetLanes targetsFor (F4 g, const EngineControls& c, const EngineControls& sm, const FrameSettings& frame) noexcept
    {
        const int target = (int) c.target;
        const F4 m = g * F4::splat (sm.amount);
        const F4 none = F4::zero();
        const float depthScale = frame.mode == 1 ? flangerDepthMs : (frame.mode == 2 ? ensembleDepthMs : delayDepthMs);

        TargetLanes mod;
        mod.g = g;
        mod.feedback = clampLanes (F4::splat (sm.feedback) + (target == 1 ? m : none), 0.0f, 1.0f);
        mod.colourControl = clampLanes (F4::splat (sm.colour) + (target == 2 ? m : none), 0.0f, 1.0f);
        mod.drive = clampLanes (F4::splat (sm.overdrive) + (target == 3 ? m : none), 0.0f, 1.0f);
        mod.mixMod = target == 5 ? m : none;
        mod.targetMs = clampLanes (g * F4::splat (sm.cvLevel) * F4::splat (depthScale) + (target == 4 ? m : none) * F4::splat (frame.maxMs)
                                       + F4::splat (frame.baseMs),
                                   shortestDelayMs, frame.maxMs);
        return mod;
    }

    inline float channelPhase (const BbdEngine& e, const EngineControls& c, int channel) noexcept
    {
        return e.lfoPhase + c.phase + (float) channel * c.stereo;
    }

    /** The channels' LFO phases of one frame: before wrapping (ph) and wrapped to 0 ... 1 (p). */
    struct ChannelPhases
    {
        float ph[2];
        float p[2];
    };

    /** How far the LFO and the fast oscillator move in one sample, in cycles. */
    struct OscillatorSteps
    {
        float lfo, fast;
    };

    /** The oscillators' steps for the controls and the smoothed rate. */
    template <typename Maths>
    OscillatorSteps oscillatorSteps (BbdEngine& e, const EngineControls& c, float bpm, float sampleRate) noexcept
    {
        auto& k = e.coefficients;
        const EngineControls& sm = e.smoothed;
        const float rate = lfoRateWith (c, bpm,
            [&] { return keep<Maths> (k.freeRate, sm.modFreq, [] (float f) { return std::pow (lfoRateSpan, f); }); },
            [&] { return keep<Maths> (k.syncedRate, c.sync, [] (float s) { return std::exp2 (s - lfoSyncOctaveOffset); }); });

        return { keep<Maths> (k.lfoStep, rate, [&] (float r) { return r / sampleRate; }),
                 keep<Maths> (k.fastStep, c.fast, [&] (float f) { return f / sampleRate; }) };
    }

    /** Advances the LFO, the sample-and-hold value and the fast oscillator by one sample of
        `steps`. The random value changes once per LFO cycle, at the same moment for both
        channels. */
    inline ChannelPhases advanceOscillators (BbdEngine& e, const EngineControls& c, OscillatorSteps steps) noexcept
    {
        e.lfoPhase = e.lfoPhase + steps.lfo;
        if (e.lfoPhase >= 1.0f)
        {
            e.shPrevious = e.shValue;
            e.lfoPhase = e.lfoPhase - 1.0f;
            e.noiseSeed = nextSeed (e.noiseSeed);
            e.shValue = seedToUnit (e.noiseSeed);
        }

        // The fast oscillator's phase and the channels' LFO phases are wrapped with one floor.
        const float fastPhase = e.fastPhase + steps.fast;
        ChannelPhases phases { { channelPhase (e, c, 0), channelPhase (e, c, 1) }, {} };
        const F4 whole = floorLanes (F4::of (phases.ph[0], phases.ph[1], fastPhase, 0.0f));
        e.fastPhase = fastPhase - whole[2];
        phases.p[0] = phases.ph[0] - whole[0];
        phases.p[1] = phases.ph[1] - whole[1];
        return phases;
    }

    /** Every sine of one frame, computed in one batch: always both channels' LFO, the fast
        oscillator and the drift; in the Ensemble (without CV) also the fast oscillator at the
        six tap offsets and the LFO at the twelve tap phases. */
    struct FrameSines
    {
        static constexpr int taps = 6;
        static constexpr int fastAtTaps = 4;  // where the fast oscillator at the six taps starts
        static constexpr int lfoAtTaps = 12;  // where the LFO at the twelve tap phases starts

        alignas (16) float angles[24];   // 2 pi times each phase below
        alignas (16) float sines[24];    // 0, 1 LFO; 2 fast; 3 drift; 4 ... 9 fast at the taps; 12 ... 23 LFO at the taps
        alignas (16) float tapPhase[12]; // channel x 6 + tap: the taps' wrapped LFO phases
        int groups;                      // groups of four sines in use

        float fast() const noexcept { return sines[2]; }
        float drift() const noexcept { return sines[3]; }
    };

    /** The angles of every sine of one frame, for the fast oscillator's phase `fastPhase`: always
        both channels' LFO, the fast oscillator and the drift; in the Ensemble (without CV) also
        the fast oscillator at the six tap offsets and the LFO at the twelve tap phases. */
    inline void prepareSines (FrameSines& s, float fastPhase, const EngineControls& c, const ChannelPhases& phases,
                              const FrameSettings& frame, bool cvConnected) noexcept
    {
        const int shape = (int) c.shape;

        float* angles = s.angles;
        angles[0] = twoPi * phases.p[0];
        angles[1] = twoPi * phases.p[1];
        angles[2] = twoPi * fastPhase;
        angles[3] = twoPi * fastPhase * driftRatio;
        s.groups = 1;

        if (frame.mode == 2 && ! cvConnected)
        {
            // The six tap offsets are consecutive controls: the first four and the last four.
            static_assert (offsetof (EngineControls, offset6) == offsetof (EngineControls, offset1) + 5 * sizeof (float),
                           "the tap offsets are consecutive");
            const F4 first = F4::load (&c.offset1), last = F4::load (&c.offset3);
            const F4 fifthAndSixth = upperHalf (last);
            const F4 angle = F4::splat (twoPi), fast = F4::splat (fastPhase);

            // The fast oscillator at the six offsets.
            (angle * (first + fast)).store (angles + FrameSines::fastAtTaps);
            (angle * (fifthAndSixth + fast)).store (angles + FrameSines::fastAtTaps + 4);
            angles[FrameSines::fastAtTaps + 6] = angles[FrameSines::fastAtTaps + 7] = 0.0f;
            s.groups = 3;

            // The LFO at the twelve taps (channel x 6 + tap), wrapped.
            const F4 tapPhases[3] = { F4::splat (phases.ph[0]) + first,
                                      F4::of (phases.ph[0], phases.ph[0], phases.ph[1], phases.ph[1])
                                          + lowerHalves (fifthAndSixth, first),
                                      F4::splat (phases.ph[1]) + last };
            for (int group = 0; group < 3; ++group)
                (tapPhases[group] - floorLanes (tapPhases[group])).store (s.tapPhase + 4 * group);

            if (isSineShape (shape))
            {
                for (int group = 0; group < 12; group += 4)
                    (angle * F4::loadAligned (s.tapPhase + group)).store (angles + FrameSines::lfoAtTaps + group);
                s.groups = 6;
            }
        }
    }

    /** The sines of the angles prepareSines set. */
    template <typename Maths>
    VESK_STAGE void computeSines (FrameSines& s) noexcept
    {
        Maths::sin (s.angles, s.sines, s.groups);
    }

    /** Both channels' modulation values and targets for the frame, in `mod` and as lanes. */
    inline TargetLanes modulateChannels (ChannelModulation (&mod)[2], const HoldValues& hold, const EngineControls& sm,
                                  const EngineControls& c, const ChannelPhases& phases, const FrameSines& s,
                                  const FrameSettings& frame, bool cvConnected, float cv) noexcept
    {
        const F4 g = modulationLanes (hold, c, F4::of (phases.p[0], phases.p[1], 0.0f, 0.0f), F4::load (s.sines),
                                      s.fast(), s.drift(), cvConnected, cv);
        const TargetLanes targets = targetsFor (g, c, sm, frame);
        mod[0] = targets.channel (0, phases.ph[0]);
        mod[1] = targets.channel (1, phases.ph[1]);
        return targets;
    }
}
