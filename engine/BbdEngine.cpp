#include "engine/BbdEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float twoPi = 6.2831855f; // 2 pi rounded to single precision

    // The generator's output scaled to -1 ... 1: the seed as an unsigned 32-bit number, times 2^-31.
    constexpr float seedScale = 4.656612873077393e-10f;

    inline float clampf (float v, float lo, float hi) noexcept { return std::min (std::max (v, lo), hi); }

    inline std::uint32_t nextSeed (std::uint32_t seed) noexcept { return seed * 1664525u + 1013904223u; }

    inline float seedToUnit (std::uint32_t seed) noexcept { return (float) seed * seedScale - 1.0f; }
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

//==============================================================================
namespace
{
    /** Reads the line `delay` samples behind the write position, interpolating linearly. */
    inline float readLine (const BbdChannel& ch, int length, float delay) noexcept
    {
        float pos = (float) ch.writeIndex - delay;
        if (pos < 0.0f)
            pos += (float) length;

        const int i0 = (int) pos % length;
        const int i1 = (i0 + 1) % length;
        const float f = pos - std::floor (pos);
        return ch.line[(size_t) i0] + f * (ch.line[(size_t) i1] - ch.line[(size_t) i0]);
    }

    /** Input overload stage: transparent at normal levels, a saturated low-pass when driven hot. */
    inline float inputStage (BbdChannel& ch, float in, const EngineControls& sm, float sampleRate) noexcept
    {
        const float s = in * sm.inLevel * 1.6f;
        const float level = std::fabs (s);
        const float k = level > ch.inputEnvelope ? 520.0f : 9.0f;
        ch.inputEnvelope = ch.inputEnvelope + (level - ch.inputEnvelope) * k / sampleRate;

        const float sat = clampf ((ch.inputEnvelope - 0.65f) * 1.6f, 0.0f, 1.0f);
        const float fc = std::min (20000.0f / (4.0f * sat + 1.0f), 0.44f * sampleRate);
        ch.inputLowpass = ch.inputLowpass + (1.0f - std::exp (-twoPi * fc / sampleRate)) * (s - ch.inputLowpass);

        return s + sat * (std::tanh (1.35f * ch.inputLowpass) - s);
    }

    /** Loop gain of the line, compensated for the tube when it sits in the loop. */
    inline float feedbackGain (const ChannelModulation& mod, const EngineControls& c,
                               const EngineControls& sm, int mode) noexcept
    {
        float fbAmt = mod.feedback * 1.18f;

        if (c.tubePath != 1.0f)
        {
            const float d = mod.drive;
            fbAmt = fbAmt / std::max (((2.0f * d + 1.0f) * (8.0f * d + 1.0f) * sm.trim - 1.0f) * sm.tubeMix + 1.0f, 1.0f);
        }

        if (mode == 1)
            fbAmt = fbAmt * (1.0f + 0.28f * c.resonance) * (c.negative != 0.0f ? -1.0f : 1.0f);

        return fbAmt;
    }
}

//==============================================================================
float lfoWaveform (int shape, float p, float shValue, float shPrevious) noexcept
{
    switch (shape)
    {
        case 1:  return 1.0f - 4.0f * std::fabs (p - 0.5f);
        case 2:  return 2.0f * p - 1.0f;
        case 3:  return p < 0.5f ? 1.0f : -1.0f;
        case 4:  return shPrevious + (shValue - shPrevious) * p;
        case 5:  return shValue;
        default: return std::sin (twoPi * p);
    }
}

FrameSettings deriveFrameSettings (const EngineControls& c, const EngineControls& sm, float bpm) noexcept
{
    FrameSettings frame;
    frame.mode = (int) c.effectMode;
    frame.maxMs = frame.mode == 1 ? 10.0f : (c.range == 0.0f ? 20.0f : 200.0f);
    frame.stages = c.range == 0.0f ? 1024.0f : 4096.0f;

    if (c.syncTime == 0.0f)
        frame.baseMs = 0.15f + (frame.maxMs - 0.15f) * std::pow (sm.delayTime, 1.35f);
    else
        frame.baseMs = clampf (std::exp2 (c.syncTime - 7.0f) * 60000.0f / bpm, 0.15f, frame.maxMs);

    return frame;
}

float lfoRate (const EngineControls& c, const EngineControls& sm, float bpm) noexcept
{
    const float rate = c.sync == 0.0f ? 0.1f * std::pow (300.0f, sm.modFreq)
                                      : std::exp2 (c.sync - 4.0f) * bpm / 60.0f;
    return clampf (rate, 0.1f, 30.0f);
}

ChannelModulation modulateChannel (const BbdEngine& engine, const EngineControls& c,
                                   const FrameSettings& frame, int channel, bool cvConnected, float cv) noexcept
{
    const EngineControls& sm = engine.smoothed;

    ChannelModulation mod;
    mod.ph = engine.lfoPhase + c.phase + (float) channel * c.stereo;

    float g;
    if (cvConnected)
    {
        // An external control replaces the whole internal blend; the oscillators keep running.
        g = clampf (cv, -1.0f, 1.0f);
    }
    else
    {
        g = lfoWaveform ((int) c.shape, mod.ph - std::floor (mod.ph), engine.shValue, engine.shPrevious);

        if (c.cvSource == 0.0f)
            g = 0.2f * std::sin (twoPi * engine.fastPhase) + 0.8f * g;
        else if (c.cvSource == 2.0f)
            g = 0.3f * std::sin (twoPi * engine.fastPhase * 0.1f) + 0.7f * g;
        else if (c.cvSource == 3.0f)
            g = engine.shValue;
    }

    mod.g = g;

    const int target = (int) c.target;
    const float m = g * sm.amount;
    const float depthScale = frame.mode == 1 ? 3.0f : (frame.mode == 2 ? 4.0f : 1.2f);

    mod.feedback = clampf (sm.feedback + (target == 1 ? m : 0.0f), 0.0f, 1.0f);
    mod.colourControl = clampf (sm.colour + (target == 2 ? m : 0.0f), 0.0f, 1.0f);
    mod.drive = clampf (sm.overdrive + (target == 3 ? m : 0.0f), 0.0f, 1.0f);
    mod.mixMod = target == 5 ? m : 0.0f;
    mod.targetMs = clampf (g * sm.cvLevel * depthScale + (target == 4 ? m : 0.0f) * frame.maxMs + frame.baseMs,
                           0.15f, frame.maxMs);
    return mod;
}

BucketClock bucketClock (float stages, float sampleRate, float delaySamples) noexcept
{
    BucketClock clock;
    clock.frequency = stages * sampleRate / std::max (1.0f, delaySamples);
    clock.step = std::min (clock.frequency / sampleRate, 1.0f);
    clock.coefficient = 1.0f - std::exp (-twoPi * std::min (0.21f * clock.frequency / sampleRate, 0.43f));
    return clock;
}

float colourCoefficient (float colourControl, float sampleRate) noexcept
{
    if (colourControl > 0.995f)
        return 1.0f;

    const float fc = 18.0f * std::pow (1200.0f, colourControl);
    return 1.0f - std::exp (-twoPi * std::min (fc / sampleRate, 0.45f));
}

float tubeStage (TubeState& state, float x, float drive, const EngineControls& sm, float sampleRate) noexcept
{
    const float e = 30.0f / sampleRate;
    const float x0 = state.previousInput;
    const float gain = 8.0f * drive + 1.0f;
    const float shaper = 2.0f * drive + 1.0f;
    float sum = 0.0f;

    // Four sub-steps at four times the sample rate, interpolating from the previous input.
    for (int s = 1; s <= 4; ++s)
    {
        const float o = x0 + (float) s * 0.25f * (x - x0);
        state.envelope = state.envelope + (std::fabs (o) - state.envelope) * e;

        // The envelope pulls the operating point down and the gain with it; subtracting tanh(r)
        // keeps silence silent at any bias.
        const float r = 0.1f * drive + sm.bias - 0.08f * state.envelope;
        const float u = o * gain / (2.0f * state.envelope * sm.warmth + 1.0f) + r;
        const float t = std::tanh (u) - std::tanh (r);
        const float a = std::atan (t * shaper);

        state.smooth1 = state.smooth1 + (a * (1.0f - 0.12f * t) - state.smooth1) * 0.42f;
        state.smooth2 = state.smooth2 + (state.smooth1 - state.smooth2) * 0.45f;
        sum = sum + 0.25f * state.smooth2;
    }

    state.previousInput = x;
    state.dcLevel = state.dcLevel + (sum - state.dcLevel) * 45.0f / sampleRate;

    return x + sm.tubeMix * ((sum - state.dcLevel) * sm.trim - x);
}

float softLimit (float v) noexcept
{
    const float magnitude = std::fabs (v);
    if (magnitude < 0.9f)
        return v;

    return std::copysign (0.9f + 0.1f * std::tanh (10.0f * (magnitude - 0.9f)), v);
}

float BbdEngine::mixOutput (float dry, float wet, float mixMod) const noexcept
{
    const float m = clampf (mixMod + smoothed.dryWet, 0.0f, 1.0f);
    const float v = ((1.0f - m) * dry + m * wet) * smoothed.output;
    return softLimit (v);
}

//==============================================================================
void BbdEngine::processSample (float* result, float inL, float inR, const EngineControls& c,
                               float bpm, bool cvConnected, float cv) noexcept
{
    if (! isPrepared())
    {
        result[0] = result[1] = 0.0f;
        return;
    }

    if (! std::isfinite (inL)) inL = 0.0f;
    if (! std::isfinite (inR)) inR = 0.0f;
    if (! std::isfinite (cv))  cv = 0.0f;

    // Controls: the first sample after preparation takes the snapshot as it is.
    if (! primed)
    {
        smoothed = c;
        primed = true;
    }

    const float E = std::min (100.0f / sampleRate, 1.0f);
    for (auto field : smoothedFields)
        smoothed.*field = smoothed.*field + (c.*field - smoothed.*field) * E;

    const EngineControls& sm = smoothed;
    const FrameSettings frame = deriveFrameSettings (c, sm, bpm);
    delayTimeMs = frame.baseMs;

    // Oscillators, once per sample for both channels. The random value changes once per LFO
    // cycle, at the same moment for both channels.
    lfoPhase = lfoPhase + lfoRate (c, sm, bpm) / sampleRate;
    if (lfoPhase >= 1.0f)
    {
        shPrevious = shValue;
        lfoPhase = lfoPhase - 1.0f;
        noiseSeed = nextSeed (noiseSeed);
        shValue = seedToUnit (noiseSeed);
    }

    fastPhase = fastPhase + c.fast / sampleRate;
    fastPhase = fastPhase - std::floor (fastPhase);

    const float dry[2] = { clampf (inL, -8.0f, 8.0f), clampf (inR, -8.0f, 8.0f) };

    // Both returns are taken before either channel runs, so a cross return never sees this
    // sample's value of the other channel.
    const float returns[2] = { channels[0].feedbackSample, channels[1].feedbackSample };

    const int shapeIndex = (int) c.shape;
    const int length = (int) channels[0].line.size();
    const float longestRead = (float) (length - 2);

    float wet[2];
    float mixMods[2];

    for (int chIndex = 0; chIndex < 2; ++chIndex)
    {
        BbdChannel& ch = channels[chIndex];

        //--- modulation value and targets
        const ChannelModulation mod = modulateChannel (*this, c, frame, chIndex, cvConnected, cv);
        if (chIndex == 0)
            modValue = mod.g;

        //--- input stage, return injection and clock noise
        const float pre = inputStage (ch, dry[chIndex], sm, sampleRate);
        const float fbIn = c.cross != 0.0f ? returns[1 - chIndex] : returns[chIndex];
        const float x = pre + feedbackGain (mod, c, sm, frame.mode) * fbIn;

        noiseSeed = nextSeed (noiseSeed);
        const float noise = seedToUnit (noiseSeed) * c.imperfection * 0.0002f * std::min (4.0f * std::fabs (x), 1.0f);

        //--- delay glide and bucket clock
        const float tgt = mod.targetMs * 0.001f * sampleRate;
        if (ch.delaySamples == 0.0f)
            ch.delaySamples = tgt;
        ch.delaySamples = ch.delaySamples + (tgt - ch.delaySamples) * std::min (500.0f / sampleRate, 1.0f);

        const BucketClock clock = bucketClock (frame.stages, sampleRate, ch.delaySamples);
        const float Y = clock.coefficient;

        ch.antiAlias1 = ch.antiAlias1 + (x - ch.antiAlias1) * Y;
        ch.antiAlias2 = ch.antiAlias2 + (ch.antiAlias1 - ch.antiAlias2) * Y;

        ch.clockAccumulator = ch.clockAccumulator + clock.step;
        if (ch.clockAccumulator >= 1.0f)
        {
            // Hold the anti-aliased signal at the instant of the tick, between this sample and the last.
            ch.clockAccumulator = ch.clockAccumulator - 1.0f;
            ch.heldSample = ch.antiAlias2 + (ch.previousAntiAlias - ch.antiAlias2) * ch.clockAccumulator / clock.step;
        }
        ch.previousAntiAlias = ch.antiAlias2;

        ch.reconstruction = ch.reconstruction + (ch.heldSample - ch.reconstruction) * Y;

        //--- write, then read behind the advanced write position
        ch.line[(size_t) ch.writeIndex] = std::tanh (ch.reconstruction + (ch.clockAccumulator - 0.5f) * noise);
        ch.writeIndex = (ch.writeIndex + 1) % length;

        float y;
        if (frame.mode == 2)
        {
            const float offsets[6] = { c.offset1, c.offset2, c.offset3, c.offset4, c.offset5, c.offset6 };
            const float msToSamples = sampleRate * 0.001f;
            float sum = 0.0f;

            for (int k = 0; k < 6; ++k)
            {
                float u = mod.g, v = 0.0f;
                if (! cvConnected)
                {
                    const float tapPhase = mod.ph + offsets[k];
                    u = lfoWaveform (shapeIndex, tapPhase - std::floor (tapPhase), shValue, shPrevious);
                    v = std::sin (twoPi * (offsets[k] + fastPhase));
                }

                const float tap = ch.delaySamples + msToSamples * (sm.cvLevel * (0.35f * v + 1.7f * u) + 0.65f * (float) k);
                sum = sum + readLine (ch, length, clampf (tap, 1.0f, longestRead));
            }

            y = sum / 6.0f;
        }
        else
        {
            y = readLine (ch, length, clampf (ch.delaySamples, 1.0f, longestRead));
        }

        //--- return and output paths
        const float wc = colourCoefficient (mod.colourControl, sampleRate);

        const float ret = c.tubePath == 1.0f ? y : tubeStage (ch.returnTube, y, mod.drive, sm, sampleRate);
        ch.returnColour = ch.returnColour + (ret - ch.returnColour) * wc;
        ch.feedbackSample = clampf (c.filterPath == 1.0f ? ret : ch.returnColour, -1.0f, 1.0f);

        const float out = c.tubePath == 2.0f ? y : tubeStage (ch.outputTube, y, mod.drive, sm, sampleRate);
        ch.outputColour = ch.outputColour + (out - ch.outputColour) * wc;
        float w = c.filterPath == 2.0f ? out : ch.outputColour;

        if (chIndex == 1 && frame.mode == 2 && c.phaseInvert != 0.0f)
            w = -w;

        wet[chIndex] = w;
        mixMods[chIndex] = mod.mixMod;
    }

    //--- width, mix, gain and soft limit
    const float mid = (wet[0] + wet[1]) * 0.5f;
    const float side = (wet[0] - wet[1]) * 0.5f * sm.width;
    const float left = mixOutput (dry[0], mid + side, mixMods[0]);
    const float right = mixOutput (dry[1], mid - side, mixMods[1]);

    //--- output statistics
    const double k = 6.667 / (double) sampleRate;
    powerLeft += ((double) (left * left) - powerLeft) * k;
    powerRight += ((double) (right * right) - powerRight) * k;
    crossPower += ((double) (left * right) - crossPower) * k;
    outputPeak = std::max (std::max (std::fabs (left), std::fabs (right)), (1.0f - 10.0f / sampleRate) * outputPeak);

    result[0] = left;
    result[1] = right;
}
