#include "engine/BbdEngine.h"
#include "engine/EngineMaths.h"
#include "engine/FastMaths.h"
#include "engine/ScopeRing.h"

#include <algorithm>
#include <cmath>

using namespace stages;

namespace
{
    /** One stereo frame, the parts in the model's order. The two maths share every line. */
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
        const BbdEngine::RateTerms& rt = rateTerms<Maths> (e.coefficients.rate, sampleRate);

        smoothControls (e, c, rt.controlGlide);
        const EngineControls& sm = e.smoothed;
        const FrameSettings frame = frameSettings<Maths> (e, c, bpm);
        e.delayTimeMs = frame.baseMs;

        const ChannelPhases phases = advanceOscillators<Maths> (e, c, bpm, sampleRate);
        const float dry[2] = { clampf (inL, -8.0f, 8.0f), clampf (inR, -8.0f, 8.0f) };

        // Both returns are taken before either channel runs, so a cross return never sees this
        // sample's value of the other channel.
        const float returns[2] = { e.channels[0].feedbackSample, e.channels[1].feedbackSample };

        FrameSines sines;
        computeSines<Maths> (sines, e, c, phases, frame, cvConnected);
        ChannelModulation mod[2];
        const TargetLanes targets = modulateChannels (mod, e, c, phases, sines, frame, cvConnected, cv);
        e.modValue = mod[0].g;

        float pre[2];
        inputStage<Maths> (pre, e, dry, sm, sampleRate);

        const ClockInput clockIn = injectAndClock (e, pre, returns, feedbackGains (targets, c, sm, frame.mode), mod, c, frame,
                                                   sampleRate, rt.delayGlide);
        float written[2];
        clockFilters<Maths> (written, e, clockIn);
        writeLines<Maths> (e.channels, written);

        float y[2];
        readChannels (y, e, mod, sines, c, frame, cvConnected, sampleRate);

        const float drive[2] = { mod[0].drive, mod[1].drive };
        const F4 tubed = runFrameTubes<Maths> (e.channels, y, drive, c, sm, sampleRate, rt.tubeEnvelope);

        float wet[2], out[2];
        colourPaths<Maths> (wet, e, mod, y, tubed, c, frame, sampleRate);
        mixOutputs<Maths> (out, sm, dry, wet, mod);
        updateStatistics (e, out[0], out[1], rt.statistics, rt.peakDecay);

        result[0] = out[0];
        result[1] = out[1];
    }

    /** A block, frame by frame, with the rings' pushes and the block's peaks. */
    template <typename Maths>
    void runBlock (BbdEngine& e, const EngineBlock& b, const EngineControls& c, float bpm, bool cvConnected,
                   ScopeRing& outputScope, ScopeRing& modScope) noexcept
    {
        BlockPeaks peaks;
        float frame[2];

        for (int i = 0; i < b.numSamples; ++i)
        {
            const float inL = b.inL[i];
            const float inR = b.inR[i];
            peaks.input = std::max (peaks.input, std::max (std::abs (inL), std::abs (inR)));

            float cv = 0.0f;
            if (cvConnected)
            {
                cv = b.cv[i];
                peaks.cv = std::max (peaks.cv, std::abs (cv));
            }

            runFrame<Maths> (e, frame, inL, inR, c, bpm, cvConnected, cv);

            if (b.outR == nullptr)
            {
                b.outL[i] = (frame[0] + frame[1]) * 0.5f;
            }
            else
            {
                b.outL[i] = frame[0];
                b.outR[i] = frame[1];
                peaks.output[1] = std::max (peaks.output[1], std::abs (b.outR[i]));
            }

            peaks.output[0] = std::max (peaks.output[0], std::abs (b.outL[i]));

            outputScope.push (b.outL[i]);
            modScope.push (e.modValue);
        }

        finishBlock (e, peaks, b.numSamples, c);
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


void BbdEngine::processBlock (const EngineBlock& block, const EngineControls& c, float bpm, bool cvConnected,
                              ScopeRing& outputScope, ScopeRing& modScope) noexcept
{
    runBlock<LibraryMaths> (*this, block, c, bpm, cvConnected, outputScope, modScope);
}

void BbdEngine::processBlockFast (const EngineBlock& block, const EngineControls& c, float bpm, bool cvConnected,
                                  ScopeRing& outputScope, ScopeRing& modScope) noexcept
{
    runBlock<FastMaths> (*this, block, c, bpm, cvConnected, outputScope, modScope);
}
