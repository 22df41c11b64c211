#include "plugin/FactoryPrograms.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    void applyRecord (VeskAudioProcessor& p, const EngineControls& record)
    {
        for (size_t i = 0; i < EngineControls::numFields; ++i)
        {
            auto* param = p.parameters.getParameter (engineControlIds[i]);
            param->setValueNotifyingHost (param->convertTo0to1 (record[i]));
        }
    }

    struct Render
    {
        std::vector<float> samples;
        std::vector<float> meters, glow, correlation, spread, peak, scopes;
    };

    /** Processes a few seconds through one processor, collecting the output and every analysis value per block. */
    Render render (const EngineControls& record, bool reference, bool impulse)
    {
        VeskAudioProcessor p;
        p.referenceMaths = reference;
        applyRecord (p, record);
        p.prepareToPlay (48000.0, 512);

        Render r;
        juce::Random random (42);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, 512);

        for (int b = 0; b < 3 * 48000 / 512; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const float x = impulse ? (b % 40 == 0 && i == 0 ? 0.9f : 0.0f) : 0.7f * (random.nextFloat() * 2.0f - 1.0f);
                block.setSample (0, i, x);
                block.setSample (1, i, impulse ? x : 0.7f * (random.nextFloat() * 2.0f - 1.0f));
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
            for (const auto* ring : { &p.outputScope, &p.modScope })
                for (int e = 0; e < ScopeRing::size; e += 17)
                {
                    const auto entry = ring->entries[e].load();
                    r.scopes.push_back (ScopeRing::unpackMax (entry));
                    r.scopes.push_back (ScopeRing::unpackMin (entry));
                }
        }
        return r;
    }

    void expectClose (const std::vector<float>& fast, const std::vector<float>& exact, float tolerance, const std::string& what)
    {
        ASSERT_EQ (fast.size(), exact.size());
        float worst = 0.0f;
        for (size_t i = 0; i < fast.size(); ++i)
            worst = std::max (worst, std::abs (fast[i] - exact[i]));
        EXPECT_LE (worst, tolerance) << what;
    }
}

TEST (FastAndReferenceMaths, SoundTheSame)
{
    struct Case { std::string name; EngineControls record; };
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

    for (const auto& tc : cases)
        for (bool impulse : { false, true })
        {
            const auto name = tc.name + (impulse ? " / impulse" : " / noise");
            const auto exact = render (tc.record, true, impulse);
            const auto fast = render (tc.record, false, impulse);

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


            ASSERT_GT (signal, 0.0) << name;
            const double relativeDb = 10.0 * std::log10 (std::max (difference, 1e-300) / signal);
            EXPECT_LT (relativeDb, -100.0) << name;
            EXPECT_LT (worst, 1e-4f) << name << " at sample " << worstAt;

            expectClose (fast.meters, exact.meters, 1e-4f, name + " meters");
            expectClose (fast.glow, exact.glow, 1e-4f, name + " glow");
            expectClose (fast.correlation, exact.correlation, 1e-4f, name + " correlation");
            expectClose (fast.spread, exact.spread, 1e-4f, name + " spread");
            expectClose (fast.peak, exact.peak, 1e-4f, name + " peak");
            expectClose (fast.scopes, exact.scopes, 2.0f / 32767.0f, name + " scopes");
        }
}
