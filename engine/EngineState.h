#pragma once

// The state of the engine: its fields and initial values, the preparation that sizes the lines,
// and the entry points that run one frame.

#include "engine/EngineControls.h"

#include <cstdint>
#include <vector>

/** State of one tube stage: a 4x oversampled drive into tanh and atan with an envelope-driven bias. */
struct TubeState
{
    float envelope = 0.0f;
    float previousInput = 0.0f;
    float smooth1 = 0.0f;
    float smooth2 = 0.0f;
    float dcLevel = 0.0f;
};

/** One channel of the bucket-brigade model: its line, clock filters, paths and input stage. */
struct BbdChannel
{
    std::vector<float> line;
    std::int32_t writeIndex = 0;
    float antiAlias1 = 0.0f;
    float antiAlias2 = 0.0f;
    float reconstruction = 0.0f;
    float clockAccumulator = 0.0f;
    float heldSample = 0.0f;
    float previousAntiAlias = 0.0f;
    float delaySamples = 0.0f;
    float outputColour = 0.0f;
    float returnColour = 0.0f;
    float feedbackSample = 0.0f;
    TubeState outputTube;
    TubeState returnTube;
    float inputLowpass = 0.0f;
    float inputEnvelope = 0.0f;
};

struct ScopeRing;

namespace stages
{
    /** Frames the engine works out ahead at most, from the controls and the input alone, before
        the line's core runs over them. */
    constexpr int planLength = 32;
}

/** One block of audio for the engine. The right input may be the left one (a mono input); the
    CV samples are read only while the CV bus is connected. A null right output folds the stereo
    result to mono into the left output. The outputs may share the inputs' storage: each sample is
    read before it is written. */
struct EngineBlock
{
    const float* inL;
    const float* inR;
    const float* cv;
    float* outL;
    float* outR;
    int numSamples;
};

/** What one block leaves for the editor beside the rings and the engine's own statistics. */
struct BlockAnalysis
{
    float peaks[4] = {};      // the block's peaks: input, CV input, output channel 0, output channel 1
    float meterDecay = 1.0f;  // how far the meters fall over the block
    float tubeGlow = 0.0f;    // tube activity, 0 ... 1
};

/** The whole signal engine of one plug-in instance: two BBD channels, the modulation
    oscillators, the shared random generator and the output statistics.

    prepare() sizes the lines for a sample rate and resets everything; processSample() then
    turns one stereo input frame into one stereo output frame.
*/
struct BbdEngine
{
    float modValue = 0.0f;
    BbdChannel channels[2];
    float sampleRate = 48000.0f;
    float lfoPhase = 0.0f;
    float fastPhase = 0.0f;
    float shValue = 0.0f;
    float shPrevious = 0.0f;
    float delayTimeMs = 0.0f;
    float outputPeak = 0.0f;
    float correlation = 0.0f;
    float stereoSpread = 0.0f;
    std::uint32_t noiseSeed = 101;
    double powerLeft = 0.0;
    double powerRight = 0.0;
    double crossPower = 0.0;
    EngineControls smoothed;
    bool primed = false;
    BlockAnalysis analysis;

    /** A value computed from one input, kept until the input changes. Reusing it gives the very
        same bits as computing it again, so it saves the work without changing the sound. */
    struct KeyedValue
    {
        float key = __builtin_nanf ("");
        float value = 0.0f;

        template <typename Compute>
        float get (float newKey, Compute&& compute) noexcept
        {
            if (! (newKey == key))
            {
                key = newKey;
                value = compute (newKey);
            }
            return value;
        }
    };

    /** Terms that depend on the sample rate alone. */
    struct RateTerms
    {
        float key = __builtin_nanf ("");
        float controlGlide = 0.0f;   // min(100 / rate, 1): the controls' 10 ms smoothing
        float delayGlide = 0.0f;     // min(500 / rate, 1): the delay time's smoothing
        float tubeEnvelope = 0.0f;   // 30 / rate: the tube envelope's coefficient per sub-step
        float peakDecay = 0.0f;      // 1 - 10 / rate: the output peak's decay per sample
        double statistics = 0.0;     // 6.667 / rate: the output power smoothing
    };

    /** Coefficients that depend only on controls or on slowly moving state. */
    struct Coefficients
    {
        RateTerms rate;
        KeyedValue delayCurve, delaySync, freeRate, syncedRate, lfoStep, fastStep;
        KeyedValue inputPole[2], clockPole[2], colourPole[2], modulatedColourPole[2];
    } coefficients;

    /** Resets every field to its initial value and sizes both lines for the rate (300 ms each). */
    void prepare (float newSampleRate);

    /** True once prepare() has given the lines storage; processing needs it. */
    bool isPrepared() const noexcept { return ! channels[0].line.empty() && ! channels[1].line.empty(); }

    /** Processes one stereo frame; writes left and right into result[0] and result[1].
        This is the reference: every function is the C library's. */
    void processSample (float* result, float inL, float inR, const EngineControls& controls,
                        float bpm, bool cvConnected, float cv) noexcept;

    /** The same frame with the fast maths: within a few ulp per function, several times cheaper.
        The plug-in runs the fast block instead. */
    void processSampleFast (float* result, float inL, float inR, const EngineControls& controls,
                            float bpm, bool cvConnected, float cv) noexcept;

    /** Processes a block with the reference maths, giving each frame the values frame-by-frame
        processing gives (the work runs in passes over runs of frames), pushes the output
        (channel 0 as written) and the modulation value of each frame into the two rings, and at
        the end updates the correlation, the spread and `analysis`. */
    void processBlock (const EngineBlock& block, const EngineControls& controls, float bpm, bool cvConnected,
                       ScopeRing& outputScope, ScopeRing& modScope) noexcept;

    /** The same block with the fast maths; the plug-in runs this one, built for the best
        instruction set the processor has. */
    void processBlockFast (const EngineBlock& block, const EngineControls& controls, float bpm, bool cvConnected,
                           ScopeRing& outputScope, ScopeRing& modScope) noexcept;

    /** The instruction sets the fast block is built for: on x86-64 its baseline (SSE2) and AVX2,
        on aarch64 NEON. */
    enum class InstructionSet { sse2, avx2, neon };

    /** On x86-64 AVX2 where the processor has it, else SSE2, decided once; NEON on aarch64. */
    static InstructionSet bestInstructionSet() noexcept;

    /** The fast block built for `set` (the baseline build of this processor's architecture
        when it lacks the set asked for). */
    void processBlockFastWith (InstructionSet set, const EngineBlock& block, const EngineControls& controls, float bpm,
                               bool cvConnected, ScopeRing& outputScope, ScopeRing& modScope) noexcept;

    /** Dry/wet mix, output gain and soft limit of one channel, from the smoothed controls. */
    float mixOutput (float dry, float wet, float mixMod) const noexcept;

    /** Line length for a sample rate: 8 + trunc(0.3 * rate), formed in single precision. */
    static int lineLengthFor (float sampleRate) noexcept;

    /** The largest magnitude of the signal the engine still holds: every sample in both lines
        and every state that carries the signal on (the input stage, the clock filters and their
        hold, the tube stages, the colour paths and the returns). It is 0 once silence has run
        through all of them. It reads every sample of the lines: for a tool deciding between
        blocks whether the effect still sounds, never for the audio path. */
    float heldLevel() const noexcept;
};
