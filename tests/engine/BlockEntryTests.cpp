#include "EngineRig.h"

#include "engine/ControlSmoothing.h"
#include "engine/ScopeRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    struct Setting
    {
        const char* name;
        std::function<void (EngineControls&)> apply;
        bool cv;
        float sampleRate = 48000.0f;
    };

    /** The Flanger at its shortest delay, swept by a fast, deep LFO, with strong feedback. */
    void shortestFlanger (EngineControls& c)
    {
        c.effectMode = 1;
        c.delayTime = 0.0f;
        c.cvLevel = 1.0f;
        c.modFreq = 1.0f;
        c.feedback = 0.9f;
    }

    // Each mode, both ranges, the tube on each path, sample-and-hold and drift sources, a moving
    // colour, crossed returns, and a connected CV input: every branch of the frame's stages. The
    // last two sweep the delay down to a few samples (at 48 kHz) and to one (at 4 kHz), where the
    // block's core takes short stretches and frames whose reads reach their own writes.
    const Setting settings[] = {
        { "delay defaults", [] (EngineControls&) {}, false },
        { "flanger negative resonant", [] (EngineControls& c) { c.effectMode = 1; c.negative = 1; c.resonance = 1; c.feedback = 0.9f; }, false },
        { "ensemble heavy", [] (EngineControls& c) { c.effectMode = 2; c.overdrive = 1; c.modFreq = 1; c.range = 1; }, false },
        { "ensemble triangle, delay target", [] (EngineControls& c) { c.effectMode = 2; c.shape = 1; c.target = 4; c.amount = 0.8f; }, false },
        { "long delay, tube on the return", [] (EngineControls& c) { c.range = 1; c.delayTime = 1; c.tubePath = 2; c.feedback = 0.95f; c.cross = 1; }, false },
        { "hold source, colour moved", [] (EngineControls& c) { c.cvSource = 3; c.shape = 5; c.target = 2; c.amount = 0.6f; c.filterPath = 1; }, false },
        { "drift source, mix moved, hot input", [] (EngineControls& c) { c.cvSource = 2; c.target = 5; c.inLevel = 1; c.imperfection = 1; }, false },
        { "CV connected", [] (EngineControls& c) { c.effectMode = 2; }, true },
        { "shortest flanger delay", shortestFlanger, false },
        { "shortest flanger delay at 4 kHz", shortestFlanger, false, 4000.0f },
    };

    struct Rendered
    {
        std::vector<float> left, right, rings;
    };

    using Entry = std::function<void (BbdEngine&, const EngineBlock&, const EngineControls&, bool, ScopeRing&, ScopeRing&)>;

    /** Half a second of hot noise, in blocks of uneven sizes, through one entry, with one move of
        the continuous controls. */
    Rendered render (const Setting& setting, const Entry& entry)
    {
        EngineRig rig (setting.sampleRate);
        setting.apply (rig.controls);
        ScopeRing outputScope, modScope;
        outputScope.reset (9);
        modScope.reset (375);

        TestNoise noise;
        Rendered r;
        const int sizes[] = { 512, 1, 7, 33, 64, 100, 480 };
        for (int b = 0, done = 0; done < 24000; ++b)
        {
            const int n = sizes[b % 7];
            // A few blocks in, every continuous control moves: the smoothing runs, and comes to
            // rest again well before the end.
            if (b == 4)
                for (auto field : stages::smoothedControls)
                    rig.controls.*field = 0.5f * rig.controls.*field + 0.2f;

            std::vector<float> inL (n), inR (n), cv (n), outL (n), outR (n);
            for (int i = 0; i < n; ++i)
            {
                inL[(size_t) i] = 1.3f * noise.next();
                inR[(size_t) i] = 1.3f * noise.next();
                cv[(size_t) i] = noise.next();
            }
            entry (rig.engine, { inL.data(), inR.data(), cv.data(), outL.data(), outR.data(), n }, rig.controls, setting.cv,
                   outputScope, modScope);
            r.left.insert (r.left.end(), outL.begin(), outL.end());
            r.right.insert (r.right.end(), outR.begin(), outR.end());
            done += n;
        }
        for (const auto* ring : { &outputScope, &modScope })
            for (const auto& entryWord : ring->entries)
                r.rings.push_back ((float) entryWord.load());
        return r;
    }

    enum class Maths { fast, reference };

    /** A frame entry (the fast one or the reference), run frame by frame over the block, pushing
        the rings as a block does. */
    Entry framesOf (Maths maths)
    {
        return [maths] (BbdEngine& e, const EngineBlock& b, const EngineControls& c, bool cv, ScopeRing& outputScope, ScopeRing& modScope)
        {
            for (int i = 0; i < b.numSamples; ++i)
            {
                float out[2];
                const float cvValue = cv ? b.cv[i] : 0.0f;
                if (maths == Maths::fast)
                    e.processSampleFast (out, b.inL[i], b.inR[i], c, 120.0f, cv, cvValue);
                else
                    e.processSample (out, b.inL[i], b.inR[i], c, 120.0f, cv, cvValue);
                b.outL[i] = out[0];
                b.outR[i] = out[1];
                outputScope.push (out[0]);
                modScope.push (e.modValue);
            }
        };
    }

    Entry blockOn (BbdEngine::InstructionSet set)
    {
        return [set] (BbdEngine& e, const EngineBlock& b, const EngineControls& c, bool cv, ScopeRing& o, ScopeRing& m)
        { e.processBlockFastWith (set, b, c, 120.0f, cv, o, m); };
    }

    void expectSameBits (const Rendered& a, const Rendered& b, const std::string& what)
    {
        ASSERT_EQ (a.left.size(), b.left.size());
        for (size_t i = 0; i < a.left.size(); ++i)
        {
            ASSERT_EQ (std::memcmp (&a.left[i], &b.left[i], sizeof (float)), 0) << what << ": left differs at sample " << i;
            ASSERT_EQ (std::memcmp (&a.right[i], &b.right[i], sizeof (float)), 0) << what << ": right differs at sample " << i;
        }
        EXPECT_EQ (a.rings, b.rings) << what << ": rings differ";
    }
}

// The block entry plans frames ahead of the line's core; the frame entry runs one at a time. Every
// build of the block (on x86-64 SSE2 and, where the processor has it, AVX2; NEON on aarch64) must
// give the frame entry's bits.
TEST (BlockEntry, GivesTheFrameEntrysBitsOnEveryInstructionSet)
{
    using Set = BbdEngine::InstructionSet;
#if defined (__aarch64__)
    const std::pair<Set, const char*> builds[] = { { Set::neon, "NEON" } };
#else
    if (BbdEngine::bestInstructionSet() != Set::avx2)
        std::printf ("this processor has no AVX2: only the SSE2 build is compared\n");
    const std::pair<Set, const char*> builds[] = { { Set::sse2, "SSE2" }, { Set::avx2, "AVX2" } };
#endif

    for (const auto& setting : settings)
    {
        const Rendered frames = render (setting, framesOf (Maths::fast));
        for (const auto& [set, name] : builds)
            expectSameBits (render (setting, blockOn (set)), frames, std::string (setting.name) + " / " + name);
    }
}

// The reference's block entry is its frame entry run over the block.
TEST (BlockEntry, ReferenceBlockIsTheReferenceFrames)
{
    const auto referenceFrames = framesOf (Maths::reference);
    const auto referenceBlock = [] (BbdEngine& e, const EngineBlock& b, const EngineControls& c, bool cv, ScopeRing& o, ScopeRing& m)
    { e.processBlock (b, c, 120.0f, cv, o, m); };

    for (const auto& setting : settings)
        expectSameBits (render (setting, referenceBlock), render (setting, referenceFrames), setting.name);
}
