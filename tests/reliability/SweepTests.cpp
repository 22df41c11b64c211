/*
 * Runs the whole processor on broken input, extreme settings and odd tempos, then checks that the
 * output stays finite and bounded, that the engine recovers once its input is clean again, and
 * that a block hands the thread back its floating-point mode. The tests share Instance, which owns
 * a prepared processor and a three-channel buffer: input is written there, processed in place, and
 * read back as output from channels 0 and 1. Random generators get fixed seeds, so a failing case
 * can be repeated. Recovery also reads the engine's stored numbers, because a quiet output can
 * hide a bad value inside.
 */
#include "ReliabilityRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace
{
    constexpr double sampleRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    // Both the size the processor is prepared for and the capacity of Instance's buffer, so no
    // test may run a longer block.
    constexpr int maxBlock = 4096;
    constexpr int mixedBlocks = -1; // a random size from 0 to maxBlock for every block

    /** The kinds of input a host or a broken upstream plug-in can deliver. */
    enum class Input { noise, quietNaN, positiveInfinity, negativeInfinity, sprinkled, huge, denormal, square, silence };
    // The tests step through this table by block number: nine blocks make one full turn.
    constexpr Input hostileInputs[] = { Input::noise, Input::quietNaN, Input::positiveInfinity, Input::negativeInfinity,
                                        Input::sprinkled, Input::huge, Input::denormal, Input::square, Input::silence };

    // `i` is the position within the block, so the patterned kinds restart with every block. Noise
    // and sprinkled are the kinds that draw from `rng`.
    float inputSample (Input kind, std::mt19937& rng, int i)
    {
        std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);

        switch (kind)
        {
            case Input::noise:            return fullScale (rng);
            case Input::quietNaN:         return std::numeric_limits<float>::quiet_NaN();
            case Input::positiveInfinity: return std::numeric_limits<float>::infinity();
            case Input::negativeInfinity: return -std::numeric_limits<float>::infinity();
            case Input::sprinkled:
            {
                // Drawn even when it is then replaced, so the random sequence does not depend on
                // where the bad samples fall.
                const float x = fullScale (rng);
                // NaN is tested first: samples 0, 37 and 74 are NaN, 53 and 106 are minus
                // infinity, and 1961 (37 * 53), which both divide, is NaN.
                return i % 37 == 0 ? std::numeric_limits<float>::quiet_NaN() : i % 53 == 0 ? -std::numeric_limits<float>::infinity() : x;
            }
            // Finite, but so near the largest float (about 3.4e38) that adding two of the same
            // sign overflows to infinity.
            case Input::huge:             return (i & 1) != 0 ? 3.0e38f : -3.0e38f;
            // Below the smallest normal float, about 1.18e-38.
            case Input::denormal:         return (i & 1) != 0 ? 1.0e-40f : -1.0e-40f;
            // Sixteen samples at each level, a period of 32.
            case Input::square:           return (i / 16) % 2 == 0 ? 1.0f : -1.0f;
            case Input::silence:          return 0.0f;
        }

        return 0.0f;
    }

    /** Host tempos, sane and not: the processor clamps or ignores them. */
    constexpr double hostTempos[] = { 120.0, 0.5, 999.0, 5000.0, 1.0, std::numeric_limits<double>::quiet_NaN(), 60.0 };

    /** Runs a stereo processor with the CV bus on. */
    struct Instance
    {
        // The bus layout and the play head are in place before the processor is prepared. In the
        // buffer, channels 0 and 1 are the main pair and channel 2 is the CV.
        explicit Instance (double rate)
        {
            Rig::applyLayout (processor, { 2, 2, true });
            processor.setPlayHead (&tempo);
            Rig::prepare (processor, rate, maxBlock);
            buffer.setSize (3, maxBlock);
        }

        // `tempo` is declared after `processor` and so is destroyed first; detaching it here keeps
        // the processor from holding a pointer to a dead play head.
        ~Instance() { processor.setPlayHead (nullptr); }

        /** Fills main input and CV with `main` and `cv`, runs one block of n samples. */
        void run (int n, Input main, Input cv, std::mt19937& rng)
        {
            // With n at 0 nothing is written, and the processor still gets its empty block.
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, inputSample (main, rng, i));
                // The offset of 5 makes the two channels differ: the first sprinkled NaN after the
                // start is at sample 37 on the left and 32 on the right, and huge and denormal get
                // opposite signs because 5 is odd.
                buffer.setSample (1, i, inputSample (main, rng, i + 5));
                buffer.setSample (2, i, inputSample (cv, rng, i));
            }

            runPrepared (n);
        }

        // Sends the same sine to both main channels with the CV at zero. The position carries over
        // between calls, so the tone runs on without a phase jump from block to block.
        void runSine (int n, float frequency, float amplitude)
        {
            // Radians per sample: 440 Hz at 48000 Hz gives about 0.0576.
            const float step = juce::MathConstants<float>::twoPi * frequency / (float) processor.getSampleRate();

            for (int i = 0; i < n; ++i, ++sinePosition)
            {
                // The wrap keeps the position below 2^24, up to which a float holds every whole
                // number exactly.
                const float x = amplitude * std::sin (step * (float) (sinePosition % 1000000));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                buffer.setSample (2, i, 0.0f);
            }

            runPrepared (n);
        }

        void runPrepared (int n)
        {
            // Refers to the first n samples of `buffer` without copying them, so the output
            // replaces the input and the callers read their results from `buffer`.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 3, n);
            processor.processBlock (block, midi);
        }

        VeskAudioProcessor processor;
        FixedTempo tempo { 120.0 };
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        long sinePosition = 0;
    };

    std::string describe (const Rig::BadSample& bad, int block, int blockSize)
    {
        std::ostringstream s;
        s << "output channel " << bad.channel << " sample " << bad.index << " of block " << block
          << " (" << blockSize << " samples) is " << bad.value;
        return s.str();
    }

    //==========================================================================
    struct SweepCase
    {
        double sampleRate;
        // Samples per block, or mixedBlocks; 0 is a real case in which every block is empty.
        int blockSize;
    };

    class Sweep : public ::testing::TestWithParam<SweepCase> {};

    // Every block gets hostile input on the main and CV buses, a new set of parameter extremes and
    // a new host tempo. Whatever arrives, every output sample must be a finite number within +-1.
    TEST_P (Sweep, HostileInputAndJumpingExtremesGiveFiniteBoundedOutput)
    {
        const auto [rate, blockSize] = GetParam();
        Instance instance (rate);
        // For mixedBlocks the cast of -1 wraps around, so the seed is simply the rate minus 1.
        std::mt19937 rng ((std::uint32_t) rate + (std::uint32_t) blockSize);
        // Seeded by block size alone, so the same series of extremes is met at every sample rate.
        std::mt19937_64 extremes (7 + (std::uint64_t) blockSize);
        std::uniform_int_distribution<int> mixedSize (0, maxBlock);

        // About a third of a second of audio, but no more than 3000 blocks for the tiny sizes.
        const long framesWanted = (long) (rate / 3.0);
        long framesDone = 0;
        float loudest = 0.0f;

        // At 48000 Hz the goal is 16000 frames: 250 blocks of 64. Blocks of 4096 would reach it in
        // 4, so the minimum of 24 makes sure every input kind and tempo comes up at least twice.
        // Blocks of 0 add no frames, and the cap of 3000 is what ends them.
        for (int b = 0; b < 3000 && (framesDone < framesWanted || b < 24); ++b)
        {
            // In the mixed case every fifth block, starting with the first, is forced to be empty.
            const int n = blockSize == mixedBlocks ? (b % 5 == 0 ? 0 : mixedSize (rng)) : blockSize;

            Rig::setExtremes (instance.processor, extremes());
            // There are 7 tempos and 9 input kinds, with no common factor, so a pairing comes back
            // only after 63 blocks.
            instance.tempo.bpm = hostTempos[(size_t) b % std::size (hostTempos)];

            const auto main = hostileInputs[(size_t) b % std::size (hostileInputs)];
            // Three places ahead of the main input, so the two buses get different kinds: block 0
            // pairs noise with minus infinity, block 5 pairs huge with silence.
            const auto cv = hostileInputs[(size_t) (b + 3) % std::size (hostileInputs)];
            instance.run (n, main, cv, rng);
            framesDone += n;

            // Two channels only: the third is the CV input, where NaN and infinity are put on
            // purpose.
            if (const auto bad = Rig::findBadSample (instance.buffer, 2, n))
            {
                ADD_FAILURE() << describe (*bad, b, n);
                return;
            }

            if (n > 0)
                loudest = std::max (loudest, instance.buffer.getMagnitude (0, n));
        }

        // Silence throughout would pass the checks above without having processed anything.
        if (blockSize != 0)
        {
            // Left out for blocks of 0, where `loudest` cannot rise above its start value.
            EXPECT_GT (loudest, 0.01f);
        }
    }

    // 7 rates by 8 sizes, 56 cases.
    std::vector<SweepCase> sweepCases()
    {
        std::vector<SweepCase> cases;
        for (const auto rate : sampleRates)
            for (const int size : { 0, 1, 2, 17, 64, 511, 4096, mixedBlocks })
                cases.push_back ({ rate, size });
        return cases;
    }

    // Test names may hold only letters, digits and underscores, so -1 needs a word of its own. A
    // typical name is Rate44100Block17.
    std::string sweepName (const ::testing::TestParamInfo<SweepCase>& p)
    {
        const auto size = p.param.blockSize;
        return "Rate" + std::to_string ((int) p.param.sampleRate)
             + (size == mixedBlocks ? std::string ("MixedBlocks") : "Block" + std::to_string (size));
    }

    INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, Sweep, ::testing::ValuesIn (sweepCases()), sweepName);

    //==========================================================================
    /** Checks one stored value of the engine: finite and not subnormal. */
    struct StateCheck
    {
        // Stays empty while everything is in order; later problems do not replace the first.
        std::string firstProblem;
        long checked = 0;

        // A template, so that a value is judged in its own type: 1.0e-40 is subnormal as a float
        // but normal as a double.
        template <typename T>
        void operator() (const std::string& name, T value)
        {
            // Counted before the early return, so the count stays complete after a problem.
            ++checked;

            if (! firstProblem.empty())
                return;

            if (! std::isfinite (value))
                firstProblem = name + " is not finite";
            else if (std::fpclassify (value) == FP_SUBNORMAL)
                firstProblem = name + " is subnormal";
        }
    };

    void checkTube (StateCheck& check, const std::string& name, const TubeState& t)
    {
        check (name + ".envelope", t.envelope);
        check (name + ".previousInput", t.previousInput);
        check (name + ".smooth1", t.smooth1);
        check (name + ".smooth2", t.smooth2);
        check (name + ".dcLevel", t.dcLevel);
    }

    /** Reads back every stored number of the engine. */
    void checkEngineState (StateCheck& check, const BbdEngine& e)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto& ch = e.channels[c];
            const auto prefix = "channels[" + std::to_string (c) + "].";

            // The name is built for bad samples alone, which spares a string for every sample of a
            // long line.
            for (size_t i = 0; i < ch.line.size(); ++i)
                if (! std::isfinite (ch.line[i]) || std::fpclassify (ch.line[i]) == FP_SUBNORMAL)
                    check (prefix + "line[" + std::to_string (i) + "]", ch.line[i]);

            // The good samples did not pass through `check`, so the line is counted here as a
            // whole.
            check.checked += (long) ch.line.size();
            check (prefix + "antiAlias1", ch.antiAlias1);
            check (prefix + "antiAlias2", ch.antiAlias2);
            check (prefix + "reconstruction", ch.reconstruction);
            check (prefix + "clockAccumulator", ch.clockAccumulator);
            check (prefix + "heldSample", ch.heldSample);
            check (prefix + "previousAntiAlias", ch.previousAntiAlias);
            check (prefix + "delaySamples", ch.delaySamples);
            check (prefix + "outputColour", ch.outputColour);
            check (prefix + "returnColour", ch.returnColour);
            check (prefix + "feedbackSample", ch.feedbackSample);
            check (prefix + "inputLowpass", ch.inputLowpass);
            check (prefix + "inputEnvelope", ch.inputEnvelope);
            checkTube (check, prefix + "outputTube", ch.outputTube);
            checkTube (check, prefix + "returnTube", ch.returnTube);
        }

        check ("modValue", e.modValue);
        check ("lfoPhase", e.lfoPhase);
        check ("fastPhase", e.fastPhase);
        check ("shValue", e.shValue);
        check ("shPrevious", e.shPrevious);
        check ("delayTimeMs", e.delayTimeMs);
        check ("outputPeak", e.outputPeak);
        check ("correlation", e.correlation);
        check ("stereoSpread", e.stereoSpread);
        check ("powerLeft", e.powerLeft);
        check ("powerRight", e.powerRight);
        check ("crossPower", e.crossPower);

        // `smoothed` and `engineControlIds` share one order, so the index that reads a value also
        // names it.
        for (size_t i = 0; i < EngineControls::numFields; ++i)
            check (std::string ("smoothed.") + engineControlIds[i], e.smoothed[i]);
    }

    // One level over all the channels together. An empty block gives 0, because the divisor is
    // kept at 1 frame or more.
    float rms (const juce::AudioBuffer<float>& buffer, int channels, int n)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
        return (float) std::sqrt (sum / (double) (channels * std::max (1, n)));
    }

    struct RecoveryCase
    {
        double sampleRate;
        // From 0 to 2; recoveryName uses it as an index.
        int effectMode;
    };

    class Recovery : public ::testing::TestWithParam<RecoveryCase> {};

    // After a burst of garbage at jumping extremes, the controls return to their defaults and
    // the input goes silent for longer than the tail: the output dies away, no stored number is
    // NaN, infinite or subnormal, and a clean tone then comes out as loud as from a fresh instance.
    TEST_P (Recovery, CleanInputAfterHostileInputGivesCleanOutput)
    {
        const auto [rate, mode] = GetParam();
        constexpr int block = 512;
        const int second = (int) rate;

        Instance instance (rate);
        std::mt19937 rng ((std::uint32_t) rate + (std::uint32_t) mode);
        std::mt19937_64 extremes (99 + (std::uint64_t) mode);

        // A quarter of a second, rounded up to whole blocks: 24 at 48000 Hz, 4 at 8000 Hz.
        for (int b = 0, done = 0; done < second / 4; ++b, done += block)
        {
            Rig::setExtremes (instance.processor, extremes());
            // Set after the extremes, so that the mode under test holds whatever they chose.
            Rig::setPlain (instance.processor, "effectMode", (float) mode);
            instance.run (block, hostileInputs[(size_t) b % std::size (hostileInputs)],
                          hostileInputs[(size_t) (b + 1) % std::size (hostileInputs)], rng);
        }

        Rig::setDefaults (instance.processor);
        // The defaults cover the mode as well, so it has to be set again after them.
        Rig::setPlain (instance.processor, "effectMode", (float) mode);
        instance.tempo.bpm = 120.0;

        float lastSilencePeak = 0.0f;
        const int silenceFrames = 3 * second; // longer than the 2.5 s tail
        for (int done = 0; done < silenceFrames; done += block)
        {
            instance.run (block, Input::silence, Input::silence, rng);

            if (const auto bad = Rig::findBadSample (instance.buffer, 2, block))
                FAIL() << "during silence: " << describe (*bad, done / block, block);

            // Only the last tenth of a second counts; before that the tail may still sound.
            if (done >= silenceFrames - second / 10)
                lastSilencePeak = std::max (lastSilencePeak, instance.buffer.getMagnitude (0, block));
        }

        EXPECT_LT (lastSilencePeak, 1.0e-3f) << "the output has not died away after the tail";

        StateCheck check;
        // Read before the tone starts, since new signal would overwrite what the garbage left
        // behind.
        checkEngineState (check, instance.processor.engine);
        EXPECT_TRUE (check.firstProblem.empty()) << "after silence: " << check.firstProblem;
        // Without this, an engine with empty delay lines would pass the check above with next to
        // nothing examined.
        EXPECT_GT (check.checked, 2L * BbdEngine::lineLengthFor ((float) rate)) << "the lines were not read back";

        // The same tone into a fresh instance at the same settings gives the reference level.
        Instance fresh (rate);
        // The mode is the one setting changed here; the rest are a new processor's own values,
        // which setDefaults must have matched on `instance`.
        Rig::setPlain (fresh.processor, "effectMode", (float) mode);

        const int toneBlocks = second / 2 / block;
        float recoveredLevel = 0.0f, freshLevel = 0.0f;
        for (int b = 0; b < toneBlocks; ++b)
        {
            instance.runSine (block, 440.0f, 0.5f);
            fresh.runSine (block, 440.0f, 0.5f);

            if (const auto bad = Rig::findBadSample (instance.buffer, 2, block))
                FAIL() << "with a clean tone: " << describe (*bad, b, block);

            // The first half lets both instances settle. At 48000 Hz there are 46 blocks and the
            // last 23 are measured.
            if (b >= toneBlocks / 2)
            {
                // Both sums run over the same number of blocks, so their ratio compares average
                // levels without dividing first.
                recoveredLevel += rms (instance.buffer, 2, block);
                freshLevel += rms (fresh.buffer, 2, block);
            }
        }

        ASSERT_GT (freshLevel, 0.0f);
        // Half to double is about 6 dB either way: the levels must agree, not the samples.
        EXPECT_GT (recoveredLevel / freshLevel, 0.5f);
        EXPECT_LT (recoveredLevel / freshLevel, 2.0f);
    }

    std::vector<RecoveryCase> recoveryCases()
    {
        std::vector<RecoveryCase> cases;
        for (const auto rate : sampleRates)
            for (int mode = 0; mode < 3; ++mode)
                cases.push_back ({ rate, mode });
        return cases;
    }

    std::string recoveryName (const ::testing::TestParamInfo<RecoveryCase>& p)
    {
        // In the order of the effectMode values; recoveryCases must not go past its end.
        static const char* const modeNames[] = { "Delay", "Flanger", "Ensemble" };
        return "Rate" + std::to_string ((int) p.param.sampleRate) + modeNames[p.param.effectMode];
    }

    INSTANTIATE_TEST_SUITE_P (RatesAndModes, Recovery, ::testing::ValuesIn (recoveryCases()), recoveryName);

    //==========================================================================
    bool subnormalArithmeticWorks()
    {
        // The product, 1.0e-40, is subnormal and becomes 0 where results are flushed. Volatile
        // makes the multiplication happen at run time, in the thread's current mode, not in the
        // compiler.
        volatile float a = 1.0e-30f;
        volatile float b = 1.0e-10f;
        const float product = a * b;
        return product != 0.0f;
    }

    // The block flushes denormals for its own work only; the host's thread gets its mode back.
    TEST (FloatingPointMode, ProcessBlockRestoresTheCallersMode)
    {
        ASSERT_TRUE (subnormalArithmeticWorks()) << "the test thread already flushes denormals";

        Instance instance (48000.0);
        std::mt19937 rng (3);
        instance.run (256, Input::noise, Input::silence, rng);
        // An empty block may take a shorter path through the processor, and that path must restore
        // the mode too.
        instance.run (0, Input::noise, Input::silence, rng);

        EXPECT_TRUE (subnormalArithmeticWorks());
    }
}
