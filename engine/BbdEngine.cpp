#include "engine/BbdEngine.h"
#include "engine/EngineMaths.h"
#include "engine/FastMaths.h"
#include "engine/ScopeRing.h"
#if ! defined (__aarch64__)
 #include "engine/WideMaths.h"
#endif

#include <algorithm>
#include <cmath>
#include <new>

using namespace stages;

namespace
{
    /** Everything one frame needs that follows from the controls, the modulation and the input
        alone, not from the line's output: the engine works it out ahead for a run of frames,
        then runs the core (line, tubes, paths, mix) over them. */
    struct FramePlan
    {
        float loopGain[2];
        ClockPlan clock;
        ReadPlan reads;
        float nearestRead;   // the shortest of the frame's reads behind the write, in samples
        float drive[2];
        float colourPole[2];
        float mixMod[2];
        float modValue;
        TubeControls tube;
        MixControls mix;
    };

    /** What the first pass over a run keeps of each frame for the passes after it. */
    struct FrameSources
    {
        FrameSettings frame;
        ChannelPhases phases;
        FrameSines sines;
        HoldValues hold;
        const EngineControls* smoothed; // the smoothed controls as the frame sees them
        float cv;
        float delayTarget[2];           // each channel's target delay, in samples
        float g[2];                     // each channel's modulation value
    };

    /** Room for one frame's copy of the smoothed controls, left unset until a frame needs it:
        the record's defaults would cost a whole record of stores per frame. */
    union SmoothedSlot
    {
        SmoothedSlot() noexcept {}
        EngineControls controls;
    };

    /** A run of planned frames, the input stage's side of them, and what the core gives back. */
    struct Run
    {
        FramePlan plans[planLength];
        FrameSources sources[planLength];
        SmoothedSlot smoothedAt[planLength]; // each frame's smoothed controls, while they move
        InputRun input;
        float out[planLength][2];
    };

    /** A read this many samples or more behind the write at the start of a stretch of frames
        lies behind every write of the stretch's first frame, including the interpolation's
        second sample and the rounding of the position; each frame further in needs one more. */
    constexpr float readsAheadOfWrites = 3.0f;

    /** What a frame starts from: its settings and the oscillators' steps, both following from
        the controls and their smoothed copy. */
    struct FrameStart
    {
        FrameSettings settings;
        OscillatorSteps steps;
    };

    /** The controls' smoothing, then the frame's settings and oscillator steps, first thing in
        every frame. A run whose smoothing is at rest skips it (it would change nothing), and
        then every frame of the run starts the same. */
    template <typename Maths>
    VESK_STAGE FrameStart startFrame (BbdEngine& e, const EngineControls& c, float bpm, const BbdEngine::RateTerms& rt,
                                      bool smoothing) noexcept
    {
        if (smoothing)
            smoothControls (e, c, rt.controlGlide);
        const FrameSettings frame = frameSettings<Maths> (e, c, bpm);
        e.delayTimeMs = frame.baseMs;
        return { frame, oscillatorSteps<Maths> (e, c, bpm, e.sampleRate) };
    }

    /** The shortest read of a planned frame. */
    VESK_STAGE float nearestReadOf (const ReadPlan& reads, int mode) noexcept
    {
        const int count = mode == 2 ? 12 : 2;
        float nearest = reads.delay[0];
        for (int i = 1; i < count; ++i)
            nearest = std::min (nearest, reads.delay[i]);
        return nearest;
    }

    /** The first pass over frame `f` of a run, in the model's order, for everything that
        carries from frame to frame: the oscillators, the sample-and-hold value and the clock
        noise (one generator serves both, in this order), the sines' angles, the input and the
        smoothed controls. The passes after it work frame by frame on what it keeps.
        `copySmoothed`: the frame keeps its own copy of the smoothed controls, because the later
        frames of the run move them before the passes read them. */
    template <typename Maths>
    VESK_STAGE void planSources (Run& run, int f, BbdEngine& e, float inL, float inR, const EngineControls& c,
                                 bool cvConnected, float cv, const FrameStart& start, bool copySmoothed) noexcept
    {
        if (! std::isfinite (inL)) inL = 0.0f;
        if (! std::isfinite (inR)) inR = 0.0f;
        if (! std::isfinite (cv))  cv = 0.0f;

        FrameSources& src = run.sources[f];
        const FrameSettings& frame = start.settings;
        src.frame = frame;
        src.phases = advanceOscillators (e, c, start.steps);
        src.hold = HoldValues::of (e);
        drawClockNoise (run.plans[f].clock, e, c);
        prepareSines (src.sines, e.fastPhase, c, src.phases, frame, cvConnected);
        src.cv = cv;

        if (copySmoothed)
            src.smoothed = new (&run.smoothedAt[f].controls) EngineControls (e.smoothed);
        else
            src.smoothed = &e.smoothed;

        run.input.dry[f][0] = clampf (inL, -8.0f, 8.0f);
        run.input.dry[f][1] = clampf (inR, -8.0f, 8.0f);
        run.input.inLevel[f] = src.smoothed->inLevel;
    }

    /** The modulation of frame `f`: the blend and the targets, the loop gain, the target delays,
        the colour poles and the controls the core reads. */
    template <typename Maths>
    VESK_STAGE void planModulation (Run& run, int f, BbdEngine& e, const EngineControls& c, bool cvConnected) noexcept
    {
        FramePlan& plan = run.plans[f];
        FrameSources& src = run.sources[f];
        const EngineControls& sm = *src.smoothed;

        ChannelModulation mod[2];
        const TargetLanes targets = modulateChannels (mod, src.hold, sm, c, src.phases, src.sines, src.frame, cvConnected, src.cv);
        plan.modValue = mod[0].g;

        const F4 loopGain = feedbackGains (targets, c, sm, src.frame.mode);
        plan.loopGain[0] = loopGain[0];
        plan.loopGain[1] = loopGain[1];

        for (int ch = 0; ch < 2; ++ch)
        {
            src.delayTarget[ch] = mod[ch].targetMs * 0.001f * e.sampleRate;
            src.g[ch] = mod[ch].g;
            plan.drive[ch] = mod[ch].drive;
            plan.mixMod[ch] = mod[ch].mixMod;
        }

        colourPoles<Maths> (plan.colourPole, e, mod, c, e.sampleRate);
        plan.tube = TubeControls::of (sm);
        plan.mix = MixControls::of (sm);
    }

    /** The line's plan of frame `f`: the delays' glide, the bucket clocks' timing and the reads. */
    template <typename Maths>
    VESK_STAGE void planLine (Run& run, int f, BbdEngine& e, const EngineControls& c, bool cvConnected,
                              const BbdEngine::RateTerms& rt) noexcept
    {
        FramePlan& plan = run.plans[f];
        const FrameSources& src = run.sources[f];
        const float longestRead = (float) ((int) e.channels[0].line.size() - 2);

        float delay[2];
        glideDelays (delay, e.channels, src.delayTarget, rt.delayGlide);
        timeClocks (plan.clock, delay, src.frame.stages, e.sampleRate);

        const ReadSources reads { { delay[0], delay[1] }, { src.g[0], src.g[1] }, src.hold, src.smoothed->cvLevel };
        planReads (plan.reads, reads, src.sines, c, src.frame, cvConnected, e.sampleRate, longestRead);
        plan.nearestRead = nearestReadOf (plan.reads, src.frame.mode);
    }

    /** The passes after the first over `count` frames: all the sines, the modulation, the line's
        plan, the clock filters' poles. Each pass runs its frames in order; what a pass computes
        for one frame does not wait for the next pass of the frame before, so the processor
        overlaps the frames. */
    template <typename Maths>
    VESK_STAGE void planPasses (Run& run, int count, BbdEngine& e, const EngineControls& c, bool cvConnected,
                                const BbdEngine::RateTerms& rt) noexcept
    {
        for (int f = 0; f < count; ++f)
            computeSines<Maths> (run.sources[f].sines);
        for (int f = 0; f < count; ++f)
            planModulation<Maths> (run, f, e, c, cvConnected);
        e.modValue = run.plans[count - 1].modValue;
        for (int f = 0; f < count; ++f)
            planLine<Maths> (run, f, e, c, cvConnected, rt);
        clockPoles<Maths> (run.plans, count, e);
    }

    /** The line's side of `count` frames from `first`: the returns into the line (each frame
        takes the one the frame before left), the clock filters, and the writes through the
        line's limit. */
    template <typename Maths>
    VESK_STAGE void feedLines (BbdEngine& e, const Run& run, int first, int count, const float (&returnsBefore)[2],
                    const float (*returns)[2], const EngineControls& c) noexcept
    {
        float written[tubeRunLength][2];
        for (int f = 0; f < count; ++f)
        {
            float x[2];
            const FramePlan& plan = run.plans[first + f];
            injectReturns (x, run.input.pre[first + f], f == 0 ? returnsBefore : returns[f - 1], plan.loopGain, c);
            clockFilters (written[f], e.channels, x, plan.clock);
        }
        writeLines<Maths> (e.channels, written, count);
    }

    /** The core of `count` frames from `first`: the reads, the four tube stages, the colour
        paths, the mix and the statistics, and the line's side of the frames.

        When every read of the stretch lies behind all of its writes, the reads come first and
        the tube stages of all the frames run side by side; the writes follow. A single frame
        whose read may reach its own write (a delay of a couple of samples) is written first,
        as the model orders it. Either way each value is the one frame-by-frame order gives. */
    template <typename Maths>
    VESK_STAGE void runCore (Run& run, int first, int count, bool writeFirst, BbdEngine& e, const EngineControls& c,
                                   int mode, const BbdEngine::RateTerms& rt) noexcept
    {
        // Both returns are taken before either channel runs, so a cross return never sees this
        // sample's value of the other channel.
        const float returnsBefore[2] = { e.channels[0].feedbackSample, e.channels[1].feedbackSample };
        const std::int32_t start = e.channels[0].writeIndex;
        const std::int32_t length = (std::int32_t) e.channels[0].line.size();
        const auto writeAfter = [start, length] (int frames) { return (start + frames) % length; };

        if (writeFirst)
            feedLines<Maths> (e, run, first, 1, returnsBefore, nullptr, c);

        float y[tubeRunLength][2], drive[tubeRunLength][2];
        TubeControls tube[tubeRunLength];
        for (int f = 0; f < count; ++f)
        {
            const FramePlan& plan = run.plans[first + f];
            e.channels[0].writeIndex = e.channels[1].writeIndex = writeAfter (f + 1);
            readChannels (y[f], e.channels, plan.reads, mode);
            drive[f][0] = plan.drive[0];
            drive[f][1] = plan.drive[1];
            tube[f] = plan.tube;
        }
        e.channels[0].writeIndex = e.channels[1].writeIndex = writeFirst ? writeAfter (1) : start;

        F4 tubed[tubeRunLength];
        runFrameTubes<Maths> (tubed, e.channels, y, drive, count, c, tube, e.sampleRate, rt.tubeEnvelope);

        float returns[tubeRunLength][2];
        for (int f = 0; f < count; ++f)
        {
            const FramePlan& plan = run.plans[first + f];
            float wet[2];
            colourPaths (wet, e, plan.colourPole, y[f], tubed[f], c, mode);
            returns[f][0] = e.channels[0].feedbackSample;
            returns[f][1] = e.channels[1].feedbackSample;

            float (&out)[2] = run.out[first + f];
            mixOutputs<Maths> (out, plan.mix, run.input.dry[first + f], wet, plan.mixMod);
            updateStatistics (e, out[0], out[1], rt.statistics, rt.peakDecay);
        }

        if (! writeFirst)
            feedLines<Maths> (e, run, first, count, returnsBefore, returns, c);
    }

    /** The input stage over the planned run, then the core over it in stretches whose reads
        lie behind their writes. */
    template <typename Maths>
    VESK_STAGE void runPlanned (Run& run, int count, BbdEngine& e, const EngineControls& c, int mode,
                                      const BbdEngine::RateTerms& rt) noexcept
    {
        inputStage<Maths> (run.input, count, e, e.sampleRate);

        for (int first = 0; first < count;)
        {
            const bool ahead = run.plans[first].nearestRead >= readsAheadOfWrites;
            int frames = 1;
            while (ahead && first + frames < count && frames < tubeRunLength
                   && run.plans[first + frames].nearestRead >= readsAheadOfWrites + (float) frames)
                ++frames;

            runCore<Maths> (run, first, frames, ! ahead, e, c, mode, rt);
            first += frames;
        }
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
        const FrameStart start = startFrame<Maths> (e, c, bpm, rt, true);
        Run run;
        // A run of one frame: nothing moves the smoothed controls before its passes read them.
        planSources<Maths> (run, 0, e, inL, inR, c, cvConnected, cv, start, false);
        planPasses<Maths> (run, 1, e, c, cvConnected, rt);
        runPlanned<Maths> (run, 1, e, c, start.settings.mode, rt);
        result[0] = run.out[0][0];
        result[1] = run.out[0][1];
    }

    /** A block: frames planned ahead in runs of up to planLength, the core run over each run,
        with the rings' pushes and the block's peaks. */
    template <typename Maths>
    VESK_STAGE void runBlock (BbdEngine& e, const EngineBlock& b, const EngineControls& c, float bpm, bool cvConnected,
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
        Run run;

        for (int start = 0; start < b.numSamples; start += planLength)
        {
            const int count = std::min (planLength, b.numSamples - start);
            // The reference smooths every frame as the model reads; the fast engine skips a
            // smoothing at rest.
            const bool smoothing = ! (Maths::keepsCoefficients && smoothingAtRest (e, c, rt.controlGlide));
            // At rest, every frame of the run starts the same: work that out once.
            FrameStart frameStart {};
            if (! smoothing)
                frameStart = startFrame<Maths> (e, c, bpm, rt, false);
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

                if (smoothing)
                    frameStart = startFrame<Maths> (e, c, bpm, rt, true);
                planSources<Maths> (run, j, e, inL, inR, c, cvConnected, cv, frameStart, smoothing);
                mode = frameStart.settings.mode;
            }

            planPasses<Maths> (run, count, e, c, cvConnected, rt);

            runPlanned<Maths> (run, count, e, c, mode, rt);

            float modValues[planLength];
            for (int j = 0; j < count; ++j)
            {
                const int i = start + j;
                const float (&frame)[2] = run.out[j];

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

                modValues[j] = run.plans[j].modValue;
            }

            outputScope.push (b.outL + start, count);
            modScope.push (modValues, count);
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

#if defined (__aarch64__)
// NEON is part of the aarch64 architecture: the fast block has one build there.
BbdEngine::InstructionSet BbdEngine::bestInstructionSet() noexcept
{
    return InstructionSet::neon;
}

void BbdEngine::processBlockFast (const EngineBlock& block, const EngineControls& c, float bpm, bool cvConnected,
                                  ScopeRing& outputScope, ScopeRing& modScope) noexcept
{
    runBlock<FastMaths> (*this, block, c, bpm, cvConnected, outputScope, modScope);
}

void BbdEngine::processBlockFastWith (InstructionSet, const EngineBlock& block, const EngineControls& c, float bpm,
                                      bool cvConnected, ScopeRing& outputScope, ScopeRing& modScope) noexcept
{
    processBlockFast (block, c, bpm, cvConnected, outputScope, modScope);
}
#else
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
#endif
