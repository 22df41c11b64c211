#pragma once

// Controls and smoothing: the engine's smoothed copy of the controls, the terms that follow from
// the sample rate, and the settings each frame derives from the controls (mode, longest delay,
// bucket stages, base delay).

#include "engine/EngineState.h"
#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

/** Controls derived once per sample: effect mode, longest delay, bucket stages, base delay. */
struct FrameSettings
{
    int mode;      // 0 Delay, 1 Flanger, 2 Ensemble (truncated effectMode)
    float maxMs;   // longest delay: 10 in the Flanger, else 20 or 200 by range
    float stages;  // 1024 or 4096 bucket stages
    float baseMs;  // base delay time in ms, before modulation
};

FrameSettings deriveFrameSettings (const EngineControls& controls, const EngineControls& smoothed, float bpm) noexcept;

namespace stages
{
    // Rates in Hz of the smoothers, per sample each is min(rate / sampleRate, 1) or similar.
    constexpr float controlGlideHz = 100.0f;  // the continuous controls' 10 ms glide
    constexpr float delayGlideHz = 500.0f;    // the delay time's glide
    constexpr float tubeEnvelopeHz = 30.0f;   // the tube envelope, per sub-step
    constexpr float peakDecayHz = 10.0f;      // the output peak's decay
    constexpr double statisticsHz = 6.667;    // the output power smoothing

    // The delay range.
    constexpr float shortestDelayMs = 0.15f;
    constexpr float flangerLongestMs = 10.0f;
    constexpr float shortRangeLongestMs = 20.0f;
    constexpr float longRangeLongestMs = 200.0f;
    constexpr float shortRangeStages = 1024.0f;
    constexpr float longRangeStages = 4096.0f;
    constexpr float delayCurveExponent = 1.35f;  // base delay = shortest + span x delayTime^1.35
    constexpr float delaySyncOctaveOffset = 7.0f; // a synced delay lasts 2^(syncTime - 7) beats
    constexpr float msPerMinute = 60000.0f;

    inline float clampf (float v, float lo, float hi) noexcept { return std::min (std::max (v, lo), hi); }

    /** One step of a smoother s <- s + (target - s) x k. */
    inline float glide (float current, float target, float coefficient) noexcept
    {
        return current + (target - current) * coefficient;
    }

    /** A coefficient that depends only on `key`: the fast engine keeps it until the key
        changes (the same bits either way); the reference evaluates it every sample, as the
        model reads. */
    template <typename Maths, typename Compute>
    inline float keep (BbdEngine::KeyedValue& slot, float key, Compute&& compute) noexcept
    {
        if constexpr (Maths::keepsCoefficients)
            return slot.get (key, compute);
        else
            return compute (key);
    }

    /** The terms that depend on the sample rate alone; the fast engine keeps them until the
        rate changes. */
    template <typename Maths>
    inline const BbdEngine::RateTerms& rateTerms (BbdEngine::RateTerms& terms, float sampleRate) noexcept
    {
        if (! Maths::keepsCoefficients || ! (terms.key == sampleRate))
        {
            terms.key = sampleRate;
            terms.controlGlide = std::min (controlGlideHz / sampleRate, 1.0f);
            terms.delayGlide = std::min (delayGlideHz / sampleRate, 1.0f);
            terms.tubeEnvelope = std::min (tubeEnvelopeHz / sampleRate, 1.0f);
            terms.peakDecay = std::max (1.0f - peakDecayHz / sampleRate, 0.0f);
            terms.statistics = statisticsHz / (double) sampleRate;
        }
        return terms;
    }

    /** The continuous controls, which the smoothed copy follows; choices and switches are read
        unsmoothed. */
    inline constexpr float EngineControls::* smoothedControls[] = {
        &EngineControls::delayTime, &EngineControls::feedback, &EngineControls::overdrive, &EngineControls::colour,
        &EngineControls::modFreq, &EngineControls::cvLevel, &EngineControls::width, &EngineControls::bias,
        &EngineControls::warmth, &EngineControls::tubeMix, &EngineControls::trim, &EngineControls::amount,
        &EngineControls::inLevel, &EngineControls::dryWet, &EngineControls::output
    };

    /** The smoothed copy follows the snapshot's continuous controls; the first sample after
        preparation takes the snapshot as it is. */
    VESK_STAGE void smoothControls (BbdEngine& e, const EngineControls& c, float coefficient) noexcept
    {
        if (! e.primed)
        {
            e.smoothed = c;
            e.primed = true;
        }

        for (auto field : smoothedControls)
            e.smoothed.*field = glide (e.smoothed.*field, c.*field, coefficient);
    }

    /** True when one more smoothing step would change no smoothed control by a bit: the copy has
        come to rest (on its target, or where the step towards it rounds away). With the snapshot
        fixed through a block it then stays at rest, and the block can skip the smoothing. */
    inline bool smoothingAtRest (const BbdEngine& e, const EngineControls& c, float coefficient) noexcept
    {
        if (! e.primed)
            return false;

        bool atRest = true;
        for (auto field : smoothedControls)
        {
            const float now = e.smoothed.*field;
            const float next = glide (now, c.*field, coefficient);
            atRest = atRest && std::memcmp (&now, &next, sizeof (float)) == 0;
        }
        return atRest;
    }

    /** The frame's settings. The two curves are passed in so the engine can keep them between
        samples while deriveFrameSettings computes them directly. */
    template <typename DelayCurve, typename SyncFactor>
    FrameSettings frameSettingsWith (const EngineControls& c, float bpm, DelayCurve&& delayCurve, SyncFactor&& syncFactor) noexcept
    {
        FrameSettings frame;
        frame.mode = (int) c.effectMode;
        frame.maxMs = frame.mode == 1 ? flangerLongestMs : (c.range == 0.0f ? shortRangeLongestMs : longRangeLongestMs);
        frame.stages = c.range == 0.0f ? shortRangeStages : longRangeStages;

        if (c.syncTime == 0.0f)
            frame.baseMs = shortestDelayMs + (frame.maxMs - shortestDelayMs) * delayCurve();
        else
            frame.baseMs = clampf (syncFactor() * msPerMinute / bpm, shortestDelayMs, frame.maxMs);

        return frame;
    }

    /** The frame's settings as the engine derives them, keeping the curves under the fast maths. */
    template <typename Maths>
    FrameSettings frameSettings (BbdEngine& e, const EngineControls& c, float bpm) noexcept
    {
        auto& k = e.coefficients;
        const EngineControls& sm = e.smoothed;
        return frameSettingsWith (c, bpm,
            [&] { return keep<Maths> (k.delayCurve, sm.delayTime, [] (float t) { return std::pow (t, delayCurveExponent); }); },
            [&] { return keep<Maths> (k.delaySync, c.syncTime, [] (float s) { return std::exp2 (s - delaySyncOctaveOffset); }); });
    }
}
