#include "engine/BbdEngine.h"
#include "engine/EngineMaths.h"
#include "engine/FastMaths.h"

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

