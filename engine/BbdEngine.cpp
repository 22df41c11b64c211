#include "engine/BbdEngine.h"
#include "engine/EngineMaths.h"
#include "engine/FastMaths.h"
#include "engine/WideMaths.h"
#include "engine/ScopeRing.h"

#include <algorithm>
#include <cmath>

using namespace stages;

namespace
{
    /** Everything one frame needs that follows from the controls, the modulation and the input
        alone, not from the line's output: the engine works it out ahead for a run of frames,
        then runs the core (line, tubes, paths, mix) over them. */
    struct FramePlan
    {
        float dry[2];
        float pre[2];        // the input stage's output
        float loopGain[2];
        ClockPlan clock;
        ReadPlan reads;
        float drive[2];
        float colourPole[2];
        float mixMod[2];
        float modValue;
        TubeControls tube;
        MixControls mix;
    };

    /** Frames planned ahead, at most, before the core runs over them. */
    constexpr int planLength = 32;

    /** The controls' smoothing and the frame's settings, first thing in every frame. */
    // The stages below are forced inline so that each build of the block (SSE2, AVX2) holds its
    // own copy of the whole frame.
    #define VESK_FRAME_STAGE __attribute__ ((always_inline)) inline

    template <typename Maths>
    VESK_FRAME_STAGE FrameSettings planFrameSettings (BbdEngine& e, const EngineControls& c, float bpm, const BbdEngine::RateTerms& rt) noexcept
    {
        smoothControls (e, c, rt.controlGlide);
        const FrameSettings frame = frameSettings<Maths> (e, c, bpm);
        e.delayTimeMs = frame.baseMs;
        return frame;
    }

    /** The control side of one frame, in the model's order: oscillators, sines and targets,
        the input stage, the loop gain, the clock, the read positions, the colour. */
    template <typename Maths>
    VESK_FRAME_STAGE void planFrame (FramePlan& plan, BbdEngine& e, float inL, float inR, const EngineControls& c, float bpm,
                    bool cvConnected, float cv, const FrameSettings& frame, const BbdEngine::RateTerms& rt) noexcept
    {
        if (! std::isfinite (inL)) inL = 0.0f;
        if (! std::isfinite (inR)) inR = 0.0f;
        if (! std::isfinite (cv))  cv = 0.0f;

        const float sampleRate = e.sampleRate;
        const EngineControls& sm = e.smoothed;

        const ChannelPhases phases = advanceOscillators<Maths> (e, c, bpm, sampleRate);
        plan.dry[0] = clampf (inL, -8.0f, 8.0f);
        plan.dry[1] = clampf (inR, -8.0f, 8.0f);

        FrameSines sines;
        computeSines<Maths> (sines, e, c, phases, frame, cvConnected);
        ChannelModulation mod[2];
        const TargetLanes targets = modulateChannels (mod, e, c, phases, sines, frame, cvConnected, cv);
        e.modValue = plan.modValue = mod[0].g;

        inputStage<Maths> (plan.pre, e, plan.dry, sm, sampleRate);

        const F4 loopGain = feedbackGains (targets, c, sm, frame.mode);
        plan.loopGain[0] = loopGain[0];
        plan.loopGain[1] = loopGain[1];
        planClock<Maths> (plan.clock, e, mod, c, frame, sampleRate, rt.delayGlide);
        planReads (plan.reads, e, mod, sines, c, frame, cvConnected, sampleRate);

        colourPoles<Maths> (plan.colourPole, e, mod, c, sampleRate);
        for (int ch = 0; ch < 2; ++ch)
        {
            plan.drive[ch] = mod[ch].drive;
            plan.mixMod[ch] = mod[ch].mixMod;
        }
        plan.tube = TubeControls::of (sm);
        plan.mix = MixControls::of (sm);
    }

    /** The core of one planned frame: the returns into the line, the clock filters, the write,
        the reads, the four tube stages, the colour paths, the mix and the statistics. */
    template <typename Maths>
    VESK_FRAME_STAGE void runCore (float (&out)[2], BbdEngine& e, const FramePlan& plan, const EngineControls& c, int mode,
                  const BbdEngine::RateTerms& rt) noexcept
    {
        // Both returns are taken before either channel runs, so a cross return never sees this
        // sample's value of the other channel.
        const float returns[2] = { e.channels[0].feedbackSample, e.channels[1].feedbackSample };

        float x[2], written[2], y[2], wet[2];
        injectReturns (x, plan.pre, returns, plan.loopGain, c);
        clockFilters (written, e.channels, x, plan.clock);
        writeLines<Maths> (e.channels, written);
        readChannels (y, e.channels, plan.reads, mode);

        const F4 tubed = runFrameTubes<Maths> (e.channels, y, plan.drive, c, plan.tube, e.sampleRate, rt.tubeEnvelope);
        colourPaths (wet, e, plan.colourPole, y, tubed, c, mode);
        mixOutputs<Maths> (out, plan.mix, plan.dry, wet, plan.mixMod);
        updateStatistics (e, out[0], out[1], rt.statistics, rt.peakDecay);
    }

    /** One stereo frame. The two maths share every line. */
    template <typename Maths>
    void runFrame (BbdEngine& e, float* result, float inL, float inR, const EngineControls& c,
                   float bpm, bool cvConnected, float cv) noexcept
    {
        if (! e.isPrepared())
        {
            result[0] = result[1] = 0.0f;
            return;
        }

        const BbdEngine::RateTerms& rt = rateTerms<Maths> (e.coefficients.rate, e.sampleRate);
        const FrameSettings frame = planFrameSettings<Maths> (e, c, bpm, rt);
        FramePlan plan;
        planFrame<Maths> (plan, e, inL, inR, c, bpm, cvConnected, cv, frame, rt);

        float out[2];
        runCore<Maths> (out, e, plan, c, frame.mode, rt);
        result[0] = out[0];
        result[1] = out[1];
    }

    /** A block: frames planned ahead in runs of up to planLength, the core run over each run,
        with the rings' pushes and the block's peaks. */
    template <typename Maths>
    VESK_FRAME_STAGE void runBlock (BbdEngine& e, const EngineBlock& b, const EngineControls& c, float bpm, bool cvConnected,
                   ScopeRing& outputScope, ScopeRing& modScope) noexcept
    {
        BlockPeaks peaks;
        if (! e.isPrepared())
        {
            for (int i = 0; i < b.numSamples; ++i)
            {
                b.outL[i] = 0.0f;
                if (b.outR != nullptr)
                    b.outR[i] = 0.0f;
            }
            finishBlock (e, peaks, b.numSamples, c);
            return;
        }

        const BbdEngine::RateTerms& rt = rateTerms<Maths> (e.coefficients.rate, e.sampleRate);
        FramePlan plans[planLength];

        for (int start = 0; start < b.numSamples; start += planLength)
        {
            const int count = std::min (planLength, b.numSamples - start);
            int mode = 0;
            for (int j = 0; j < count; ++j)
            {
                const int i = start + j;
                const float inL = b.inL[i];
                const float inR = b.inR[i];
                peaks.input = std::max (peaks.input, std::max (std::abs (inL), std::abs (inR)));

                float cv = 0.0f;
                if (cvConnected)
                {
                    cv = b.cv[i];
                    peaks.cv = std::max (peaks.cv, std::abs (cv));
                }

                const FrameSettings frame = planFrameSettings<Maths> (e, c, bpm, rt);
                planFrame<Maths> (plans[j], e, inL, inR, c, bpm, cvConnected, cv, frame, rt);
                mode = frame.mode;
            }

            for (int j = 0; j < count; ++j)
            {
                const int i = start + j;
                float frame[2];
                runCore<Maths> (frame, e, plans[j], c, mode, rt);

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
                modScope.push (plans[j].modValue);
            }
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

// The fast block twice: for the x86-64 baseline (SSE2) and for processors with AVX2, where the very
// same lane operations take the three-operand VEX forms. Neither build enables FMA (AVX2 does not
// imply it), so every multiply and add stays the separate rounding the model defines, and both
// give the same bits.
namespace
{
    void fastBlockSse2 (BbdEngine& e, const EngineBlock& block, const EngineControls& c, float bpm, bool cvConnected,
                        ScopeRing& outputScope, ScopeRing& modScope) noexcept
    {
        runBlock<FastMaths> (e, block, c, bpm, cvConnected, outputScope, modScope);
    }

    // MinGW's GCC does not align the stack for spilled eight-lane values on Windows, so there the
    // AVX2 build keeps to four lanes.
#if defined (_WIN32)
    using Avx2Maths = FastMaths;
#else
    using Avx2Maths = WideMaths;
#endif

    __attribute__ ((target ("avx2")))
    void fastBlockAvx2 (BbdEngine& e, const EngineBlock& block, const EngineControls& c, float bpm, bool cvConnected,
                        ScopeRing& outputScope, ScopeRing& modScope) noexcept
    {
        runBlock<Avx2Maths> (e, block, c, bpm, cvConnected, outputScope, modScope);
    }

    bool cpuHasAvx2() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2");
    }
}

BbdEngine::InstructionSet BbdEngine::bestInstructionSet() noexcept
{
    static const InstructionSet best = cpuHasAvx2() ? InstructionSet::avx2 : InstructionSet::sse2;
    return best;
}

void BbdEngine::processBlockFast (const EngineBlock& block, const EngineControls& c, float bpm, bool cvConnected,
                                  ScopeRing& outputScope, ScopeRing& modScope) noexcept
{
    processBlockFastWith (bestInstructionSet(), block, c, bpm, cvConnected, outputScope, modScope);
}

void BbdEngine::processBlockFastWith (InstructionSet set, const EngineBlock& block, const EngineControls& c, float bpm,
                                      bool cvConnected, ScopeRing& outputScope, ScopeRing& modScope) noexcept
{
    if (set == InstructionSet::avx2 && bestInstructionSet() == InstructionSet::avx2)
        fastBlockAvx2 (*this, block, c, bpm, cvConnected, outputScope, modScope);
    else
        fastBlockSse2 (*this, block, c, bpm, cvConnected, outputScope, modScope);
}
