/*
 * Renders identical input through two fresh processors, one with reference maths and one with the
 * fast maths, and requires outputs and analysis values to agree within fixed tolerances. render
 * turns a Case into a Render, compareMaths makes one such pair for noise and one for impulses, and
 * expectClose checks one kind of analysis value. The two tests build the case lists and run at
 * three sample rates. Since seed, layout and controls are the same within a pair, only the maths
 * flag can account for a difference.
 */
#include "plugin/FactoryPrograms.h"
#include "plugin/PluginProcessor.h"
#include "tests/common/ProcessorSetup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct Case
    {
        // The member order matters: the cases are brace lists, and leaving out the last member
        // keeps the CV bus disconnected.
        std::string name;
        EngineControls record;
        bool cvConnected = false; // a constant 0.4 on the CV bus
    };

    struct Render
    {
        // Interleaved left, right, so index / 2 is the frame and index % 2 the channel.
        // compareMaths relies on this when it reports a position.
        std::vector<float> samples;
        std::vector<float> meters, glow, correlation, spread, peak, scopes;
    };

    /** Processes 3 s through one processor, collecting the output and every analysis value per block. */
    Render render (const Case& tc, double rate, bool reference, bool impulse)
    {
        VeskAudioProcessor p;
        p.referenceMaths = reference;
        // The bus layout has to be settled before prepareToPlay, because the blocks passed later
        // must have that channel count.
        p.setBusesLayout (layoutWithCv (tc.cvConnected));
        applyRecord (p, tc.record);
        p.prepareToPlay (rate, 512);

        Render r;
        // A fixed seed gives the exact and the fast render the same noise, sample for sample.
        juce::Random random (42);
        juce::MidiBuffer midi;
        const int channels = tc.cvConnected ? 3 : 2;
        juce::AudioBuffer<float> block (channels, 512);
        // Counted in whole blocks: at 44100 Hz, 17640 / 512 gives 34, so the impulses fall on the
        // first sample of blocks 0, 34, 68 and so on.
        const int impulseSpacing = (int) (0.4 * rate) / 512;

        // A partial last block is dropped: at 44100 Hz, 132300 / 512 gives 258 blocks.
        for (int b = 0; b < (int) (3.0 * rate) / 512; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                // Noise lies within +-0.7. Left and right take separate draws, so the channels
                // differ, while an impulse is the same in both.
                const float x = impulse ? (b % impulseSpacing == 0 && i == 0 ? 0.9f : 0.0f) : 0.7f * (random.nextFloat() * 2.0f - 1.0f);
                block.setSample (0, i, x);
                block.setSample (1, i, impulse ? x : 0.7f * (random.nextFloat() * 2.0f - 1.0f));
                // The block is processed in place, so the CV channel is written again before every
                // call.
                if (tc.cvConnected)
                    block.setSample (2, i, 0.4f);
            }
            p.processBlock (block, midi);

            for (int i = 0; i < 512; ++i)
            {
                r.samples.push_back (block.getSample (0, i));
                r.samples.push_back (block.getSample (1, i));
            }
            for (auto& m : p.meterLevels)
                r.meters.push_back (m.load());
            r.glow.push_back (p.tubeGlow.load());
            r.correlation.push_back (p.correlation.load());
            r.spread.push_back (p.stereoSpread.load());
            r.peak.push_back (p.outputPeak.load());
            // Slots are read by index, every 17th one, and not relative to a write position. The
            // comparison therefore lines up only if both renders wrote their rings in step.
            for (const auto* ring : { &p.outputScope, &p.modScope })
                for (int e = 0; e < ScopeRing::size; e += 17)
                {
                    // One load serves both unpacks, so maximum and minimum belong to the same
                    // entry.
                    const auto entry = ring->entries[e].load();
                    r.scopes.push_back (ScopeRing::unpackMax (entry));
                    r.scopes.push_back (ScopeRing::unpackMin (entry));
                }
        }
        return r;
    }

    void expectClose (const std::vector<float>& fast, const std::vector<float>& exact, float tolerance, const std::string& what)
    {
        // Guards the indexing below. A failure leaves only this helper, and compareMaths goes on
        // to the next value.
        ASSERT_EQ (fast.size(), exact.size());
        float worst = 0.0f;
        for (size_t i = 0; i < fast.size(); ++i)
            worst = std::max (worst, std::abs (fast[i] - exact[i]));
        EXPECT_LE (worst, tolerance) << what;
    }

    /** Renders a case through both maths, noise and impulses, and compares: the difference's
        RMS relative to the signal, the worst single sample where `perSampleBound` is given, and
        every analysis value. */
    void compareMaths (const Case& tc, double rate, float perSampleBound)
    {
        for (bool impulse : { false, true })
        {
            const auto name = tc.name + " at " + std::to_string ((int) rate) + " Hz" + (impulse ? " / impulse" : " / noise");
            const auto exact = render (tc, rate, true, impulse);
            const auto fast = render (tc, rate, false, impulse);

            double signal = 0.0, difference = 0.0;
            float worst = 0.0f;
            size_t worstAt = 0;
            for (size_t i = 0; i < exact.samples.size(); ++i)
            {
                const double d = (double) fast.samples[i] - exact.samples[i];
                signal += (double) exact.samples[i] * exact.samples[i];
                difference += d * d;
                if ((float) std::abs (d) > worst) { worst = (float) std::abs (d); worstAt = i; }
            }

            // Silence would leave nothing to measure against and would make the division below
            // divide by zero.
            ASSERT_GT (signal, 0.0) << name;
            // Both sums are energies, hence the factor 10: -90 dB is an energy ratio of 1e-9, or
            // about 3.2e-5 in amplitude. The floor of 1e-300 keeps the logarithm finite when the
            // renders are identical.
            const double relativeDb = 10.0 * std::log10 (std::max (difference, 1e-300) / signal);
            EXPECT_LE (relativeDb, -90.0) << name;
            if (perSampleBound > 0.0f)
            {
                // For example, worstAt 2001 is reported as sample 1000, right.
                EXPECT_LE (worst, perSampleBound) << name << " at sample " << worstAt / 2 << (worstAt % 2 == 0 ? " left" : " right");
            }

            expectClose (fast.meters, exact.meters, 1e-4f, name + " meters");
            expectClose (fast.glow, exact.glow, 1e-4f, name + " glow");
            expectClose (fast.correlation, exact.correlation, 1e-4f, name + " correlation");
            expectClose (fast.spread, exact.spread, 1e-4f, name + " spread");
            expectClose (fast.peak, exact.peak, 1e-4f, name + " peak");
            expectClose (fast.scopes, exact.scopes, 2.0f / 32767.0f, name + " scopes");
        }
    }

    // The test parameter is the sample rate in Hz.
    struct FastAndReferenceMaths : ::testing::TestWithParam<double> {};
}

// Every factory program and each mode: a modulated read moves by the fast sines' last ulp times
// the signal's slope, so these are held to the difference's RMS only.
TEST_P (FastAndReferenceMaths, EveryProgramAndModeSoundsTheSame)
{
    std::vector<Case> cases;
    for (int i = 0; i < numFactoryPrograms; ++i)
        cases.push_back ({ factoryProgramNames[(size_t) i], buildFactoryProgram (i) });
    for (float mode : { 0.0f, 1.0f, 2.0f })
    {
        EngineControls c;
        c.effectMode = mode;
        cases.push_back ({ "mode " + std::to_string ((int) mode), c });
    }
    EngineControls modulatedColour;
    modulatedColour.target = 2.0f;
    modulatedColour.amount = 0.6f;
    modulatedColour.effectMode = 2.0f;
    cases.push_back ({ "colour modulated", modulatedColour });

    // A bound of 0 switches the per-sample check off, leaving the RMS and analysis checks.
    for (const auto& tc : cases)
        compareMaths (tc, GetParam(), 0.0f);
}

// With the delay held still (no modulation depth, or a constant CV), nothing amplifies the fast
// maths' few ulp, at any feedback: every sample must agree closely.
TEST_P (FastAndReferenceMaths, UnmodulatedDelaysAgreeAtEverySample)
{
    std::vector<Case> cases;
    for (float mode : { 0.0f, 1.0f, 2.0f })
        for (float feedback : { 0.0f, 0.6f, 0.98f })
        {
            EngineControls c;
            c.effectMode = mode;
            c.feedback = feedback;
            c.cvLevel = 0.0f;
            c.overdrive = 0.7f;
            cases.push_back ({ "mode " + std::to_string ((int) mode) + " depth 0, feedback " + std::to_string (feedback), c });
        }
    // The third member connects the CV bus, so render feeds three channels with the last one held
    // at 0.4.
    for (float mode : { 1.0f, 2.0f })
    {
        EngineControls c;
        c.effectMode = mode;
        c.feedback = 0.9f;
        c.cvLevel = 0.9f;
        c.target = 3.0f;
        cases.push_back ({ "mode " + std::to_string ((int) mode) + " constant CV", c, true });
    }

    for (const auto& tc : cases)
        compareMaths (tc, GetParam(), 1e-5f);
}

// Test names may not contain a decimal point, so the rate is cast to int first: 44100.0 becomes
// 44100Hz.
INSTANTIATE_TEST_SUITE_P (Rates, FastAndReferenceMaths, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const ::testing::TestParamInfo<double>& rate) { return std::to_string ((int) rate.param) + "Hz"; });
