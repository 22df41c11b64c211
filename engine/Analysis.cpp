/*
 * Boils the engine's state down to a few figures without touching the audio. heldLevel() finds the
 * largest magnitude left in the delay lines, tubes and filters of the channels. finishBlock() runs
 * after a block's frames, because it reads the powers and tube envelopes they updated.
 */
#include "engine/Analysis.h"

#include <initializer_list>

float nextMeterLevel (float previous, float decay, float blockPeak) noexcept
{
    return std::max (previous * decay, blockPeak);
}

namespace
{
    float largestMagnitude (std::initializer_list<float> values) noexcept
    {
        float largest = 0.0f;
        for (const float v : values)
            largest = std::max (largest, std::fabs (v));
        return largest;
    }

    /** A tube stage at rest holds 0 everywhere: its shaping is offset so that silence stays
        silent at any bias, and its DC level follows what the smoothing gives. */
    float heldByTube (const TubeState& t) noexcept
    {
        return largestMagnitude ({ t.envelope, t.previousInput, t.smooth1, t.smooth2, t.dcLevel });
    }
}

float BbdEngine::heldLevel() const noexcept
{
    float held = 0.0f;
    for (const auto& ch : channels)
    {
        // The whole line counts, wherever the write index stands: 14408 samples per channel at 48
        // kHz.
        for (const float sample : ch.line)
            held = std::max (held, std::fabs (sample));

        held = std::max ({ held, heldByTube (ch.outputTube), heldByTube (ch.returnTube),
                           largestMagnitude ({ ch.antiAlias1, ch.antiAlias2, ch.reconstruction, ch.heldSample,
                                               ch.previousAntiAlias, ch.outputColour, ch.returnColour, ch.feedbackSample,
                                               ch.inputLowpass, ch.inputEnvelope }) });
    }
    return held;
}

namespace stages
{
    void finishBlock (BbdEngine& e, const BlockPeaks& peaks, int numSamples, const EngineControls& controls) noexcept
    {
        BlockAnalysis& a = e.analysis;
        a.peaks[0] = peaks.input;
        a.peaks[1] = peaks.cv;
        a.peaks[2] = peaks.output[0];
        a.peaks[3] = peaks.output[1];
        // The decay covers the whole block, so the fall per second does not depend on block size:
        // 480 samples at 48 kHz give e^-0.12, about 0.89.
        a.meterDecay = std::exp (-meterFallPerSecond * (float) numSamples / e.sampleRate);

        float envelopes = 0.0f;
        for (const auto& ch : e.channels)
        {
            // Path 2 leaves out the output tube and path 1 the return tube; any other value counts
            // both.
            if (controls.tubePath != 2.0f)
                envelopes += ch.outputTube.envelope;
            if (controls.tubePath != 1.0f)
                envelopes += ch.returnTube.envelope;
        }
        a.tubeGlow = std::tanh (controls.tubeMix * envelopes * (controls.overdrive * glowDrivePerOverdrive + 1.0f));

        const double u = std::sqrt (e.powerLeft * e.powerRight);
        e.correlation = u > silentPower ? (float) std::clamp (e.crossPower / u, -1.0, 1.0) : 0.0f;

        const double powerSum = e.powerLeft + e.powerRight;
        // Identical channels give 0.5 - 0.5 = 0, equal but opposite ones 1, and a single sounding
        // channel 0.5.
        e.stereoSpread = powerSum > silentPower ? (float) std::clamp (0.5 - e.crossPower / powerSum, 0.0, 1.0) : 0.0f;
    }
}
