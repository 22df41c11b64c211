/*
 * Checks how the engine's control record becomes per-frame settings, how preparation resets the
 * engine, and how the scope ring condenses samples into packed peak entries. The delay tests call
 * deriveFrameSettings directly, while the smoothing tests step an EngineRig, whose first frame
 * after prepare primes the smoothed copy that later frames glide from. The ring tests push samples
 * and read the packed words back, with no engine involved. Many expected numbers are exact, so a
 * change of curve, rounding or field order shows up here.
 */
#include "EngineRig.h"
#include "engine/ScopeRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

TEST (EngineControls, DefaultsAndOrder)
{
    const EngineControls c;
    // Listed in index order, so each value is tied to a position in the record as well as to a
    // name. The six sevenths are the defaults of offset1 to offset6.
    const float expected[EngineControls::numFields] = {
        0.42f, 0.0f, 0.32f, 0.34f, 0.58f, 0.28f, 0.62f, 0.0f, 0.06f, 0.0f, 0.15f, 1.0f, 1.0f, 5.2f,
        1.0f / 7.0f, 2.0f / 7.0f, 3.0f / 7.0f, 4.0f / 7.0f, 5.0f / 7.0f, 6.0f / 7.0f,
        0.12f, 0.35f, 0.68f, 0.78f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f,
        0.68f, 0.52f, 0.78f, 0.0f,
    };

    for (size_t i = 0; i < EngineControls::numFields; ++i)
        EXPECT_EQ (c[i], expected[i]) << engineControlIds[i];

    std::string order;
    for (auto* id : engineControlIds)
        order += std::string (id) + " ";

    // The loop leaves a space after each name, hence the trailing space in the expected string.
    EXPECT_EQ (order, "delayTime range feedback overdrive colour modFreq cvLevel syncTime imperfection "
                      "negative resonance phaseInvert width fast offset1 offset2 offset3 offset4 offset5 "
                      "offset6 bias warmth tubeMix trim cvSource shape sync phase stereo target amount "
                      "tubePath filterPath cross inLevel dryWet output effectMode ");

    // Field access by index reaches the named members.
    EngineControls d;
    // Index 37 is the last of the 38 fields, so this also catches a field added or moved before
    // effectMode.
    d[1] = 1.0f;
    d[37] = 2.0f;
    EXPECT_EQ (d.range, 1.0f);
    EXPECT_EQ (d.effectMode, 2.0f);
}

// A tolerance of 0 makes EXPECT_NEAR demand the exact float, which suits the end points of the
// curve; the points between are rounded to two decimals.
struct BaseDelayCase { float delayTime, range, mode, expectedMs, tolerance; };

TEST (EngineControls, BaseDelayCurve)
{
    // The values fit 0.15 + (max - 0.15) * delayTime^1.35. At 0.42 the power is about 0.310, so a
    // 20 ms maximum gives 0.15 + 19.85 * 0.310 = 6.30 ms, and the Flanger's 10 ms maximum gives
    // 3.20 ms.
    const BaseDelayCase cases[] = {
        { 0.0f,  0.0f, 0.0f, 0.15f,  0.0f },
        { 1.0f,  0.0f, 0.0f, 20.0f,  0.0f },
        { 1.0f,  1.0f, 0.0f, 200.0f, 0.0f },
        { 1.0f,  1.0f, 1.0f, 10.0f,  0.0f },  // the Flanger is limited to 10 ms whatever the range
        { 1.0f,  0.0f, 2.0f, 20.0f,  0.0f },
        { 0.42f, 0.0f, 0.0f, 6.30f,  0.005f },
        { 0.42f, 1.0f, 0.0f, 62.11f, 0.005f },
        { 0.42f, 0.0f, 1.0f, 3.20f,  0.005f },
    };

    for (const auto& tc : cases)
    {
        EngineControls c;
        c.delayTime = tc.delayTime;
        c.range = tc.range;
        c.effectMode = tc.mode;
        // The same record is passed for both control arguments, so the result doesn't depend on
        // which of them a field is read from.
        const auto frame = deriveFrameSettings (c, c, 120.0f);
        EXPECT_NEAR (frame.baseMs, tc.expectedMs, tc.tolerance)
            << "delayTime " << tc.delayTime << " range " << tc.range << " mode " << tc.mode;
    }
}

TEST (EngineControls, StagesFollowRangeEvenInTheFlanger)
{
    EngineControls c;
    c.range = 1.0f;
    c.effectMode = 1.0f;
    const auto flanger = deriveFrameSettings (c, c, 120.0f);
    EXPECT_EQ (flanger.stages, 4096.0f);
    EXPECT_EQ (flanger.maxMs, 10.0f);

    c.range = 0.0f;
    c.effectMode = 0.0f;
    EXPECT_EQ (deriveFrameSettings (c, c, 120.0f).stages, 1024.0f);
    EXPECT_EQ (deriveFrameSettings (c, c, 120.0f).maxMs, 20.0f);
}

TEST (EngineControls, DelaySyncNoteLengths)
{
    // At 120 bpm a beat lasts 500 ms; index 1 is a 64th of it, 7.8125 ms, and each further index
    // doubles the time, up to half a beat at index 6.
    const float at120[] = { 7.8125f, 15.625f, 31.25f, 62.5f, 125.0f, 250.0f };

    struct Setting { float range, mode, maxMs; } settings[] = { { 0, 0, 20 }, { 1, 0, 200 }, { 1, 1, 10 } };

    for (const auto& s : settings)
        for (int index = 1; index <= 6; ++index)
        {
            EngineControls c;
            c.syncTime = (float) index;
            c.range = s.range;
            c.effectMode = s.mode;
            // The range's maximum caps the synced time: with 20 ms, index 2 keeps its 15.625 ms
            // but index 3 falls from 31.25 to 20.
            EXPECT_FLOAT_EQ (deriveFrameSettings (c, c, 120.0f).baseMs, std::min (at120[index - 1], s.maxMs))
                << "index " << index << " range " << s.range << " mode " << s.mode;
        }

    EngineControls c;
    c.syncTime = 1.0f;
    // 60000 / 999 / 64 is about 0.938 ms, well under the cap, so this shows the tempo itself at
    // work.
    EXPECT_NEAR (deriveFrameSettings (c, c, 999.0f).baseMs, 0.938f, 0.0005f);
}

TEST (EngineControls, PrimingTakesTheFirstSnapshotAsIs)
{
    EngineRig rig;
    rig.controls.feedback = 0.9f;
    rig.controls.delayTime = 1.0f;
    rig.step (0.0f, 0.0f);

    // Exact equality after a single frame shows that nothing glided: a smoothed start would still
    // be short of 0.9.
    EXPECT_EQ (rig.engine.smoothed.feedback, 0.9f);
    EXPECT_EQ (rig.engine.smoothed.delayTime, 1.0f);
    EXPECT_EQ (rig.engine.delayTimeMs, 20.0f);
}

TEST (EngineControls, SmoothingTimeConstant)
{
    EngineRig rig;
    rig.controls.feedback = 0.0f;
    // This frame primes the engine at 0. Without it the 1.0 set below would be taken as the first
    // snapshot and there would be no glide to measure.
    rig.step (0.0f, 0.0f);

    rig.controls.feedback = 1.0f;
    // 480 frames at 48 kHz are 10 ms, one time constant.
    for (int i = 0; i < 480; ++i)
        rig.step (0.0f, 0.0f);

    EXPECT_NEAR (rig.engine.smoothed.feedback, 1.0 - std::exp (-1.0), 0.002); // 63 % after 10 ms

    // Switches and choices act at once; only the fifteen continuous fields glide.
    EXPECT_EQ (rig.engine.smoothed.range, 0.0f);
}

TEST (EngineControls, ControlsActAtOnceAtVeryLowRates)
{
    // At 100 Hz one frame lasts 10 ms, as long as the time constant itself, so the single step
    // after priming must land on the target and not overshoot it.
    EngineRig rig (100.0f);
    rig.step (0.0f, 0.0f);
    rig.controls.output = 0.1f;
    rig.controls.dryWet = 0.9f;
    rig.step (0.0f, 0.0f);
    EXPECT_FLOAT_EQ (rig.engine.smoothed.output, 0.1f);
    EXPECT_FLOAT_EQ (rig.engine.smoothed.dryWet, 0.9f);
}

TEST (EnginePreparation, LineLengthPerRate)
{
    // Each length is 300 ms of samples plus 8: at 48 kHz, 14400 + 8 = 14408.
    const struct { float rate; size_t length; } cases[] = {
        { 8000, 2408 }, { 22050, 6623 }, { 44100, 13238 }, { 48000, 14408 }, { 96000, 28808 }, { 192000, 57608 },
    };

    for (const auto& tc : cases)
    {
        BbdEngine e;
        EXPECT_FALSE (e.isPrepared());
        e.prepare (tc.rate);
        EXPECT_EQ (e.channels[0].line.size(), tc.length) << tc.rate;
        EXPECT_EQ (e.channels[1].line.size(), tc.length) << tc.rate;
        EXPECT_EQ (e.sampleRate, tc.rate);
    }
}

TEST (EnginePreparation, ResetsEverythingAndRepeatsExactly)
{
    EngineRig rig;
    rig.controls.effectMode = 2.0f;
    TestNoise noise;
    std::vector<float> first, second;

    for (int i = 0; i < 4000; ++i)
        first.push_back (rig.step (noise.next(), noise.next())[0]);

    rig.engine.prepare (48000.0f);
    EXPECT_EQ (rig.engine.noiseSeed, 101u);
    EXPECT_FALSE (rig.engine.primed);
    EXPECT_EQ (rig.engine.channels[1].writeIndex, 0);
    EXPECT_EQ (rig.engine.powerLeft, 0.0);

    for (float v : rig.engine.channels[0].line)
        ASSERT_EQ (v, 0.0f);

    // The noise must restart too, or the second run would get different input and the exact
    // comparison would fail whatever prepare did.
    noise = TestNoise {};
    for (int i = 0; i < 4000; ++i)
        second.push_back (rig.step (noise.next(), noise.next())[0]);

    EXPECT_EQ (first, second);
}

TEST (EnginePreparation, UnpreparedEnginePlaysSilence)
{
    BbdEngine e;
    EngineControls c;
    // Starting from 1 proves that the call writes the zeros itself and doesn't merely leave the
    // buffer alone.
    float out[2] = { 1.0f, 1.0f };
    e.processSample (out, 0.5f, 0.5f, c, 120.0f, false, 0.0f);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);
    EXPECT_FALSE (e.primed);
}

//==============================================================================
TEST (ScopeRing, PackingAndPush)
{
    ScopeRing ring;
    ring.reset (4);

    for (float x : { 1.0f, -1.0f, 0.2f, 0.0f })  // a full-scale square inside one entry
        ring.push (x);
    for (int i = 0; i < 4; ++i)
        ring.push (0.5f);
    for (float x : { 2.0f, -3.0f, NAN, INFINITY }) // clamped, and non-finite samples count as 0
        ring.push (x);

    ASSERT_EQ (ring.writeCount.load(), 3);

    // An entry holds the largest sample in its upper 16 bits and the smallest in its lower 16,
    // both scaled by 32767, so -1 becomes -32767 and not -32768.
    const auto e0 = ring.entries[0].load();
    EXPECT_EQ ((std::int16_t) (e0 >> 16), 32767);
    EXPECT_EQ ((std::int16_t) (e0 & 0xffff), -32767);

    const auto e1 = ring.entries[1].load();
    // 0.5 * 32767 is 16383.5, and the fraction is dropped.
    EXPECT_EQ ((std::int16_t) (e1 >> 16), 16383);
    EXPECT_EQ ((std::int16_t) (e1 & 0xffff), 16383);

    const auto e2 = ring.entries[2].load();
    EXPECT_EQ ((std::int16_t) (e2 >> 16), 32767);
    EXPECT_EQ ((std::int16_t) (e2 & 0xffff), -32767);
    EXPECT_FLOAT_EQ (ScopeRing::unpackMax (e2), 1.0f);
    EXPECT_FLOAT_EQ (ScopeRing::unpackMin (e1), 16383.0f / 32767.0f);

    ring.reset (9);
    EXPECT_EQ (ring.writeCount.load(), 0);
    EXPECT_EQ (ring.decimation, 9);
    for (auto& e : ring.entries)
        EXPECT_EQ (e.load(), 0u);
}

TEST (ScopeRing, ARunPushedAtOnceWritesWhatSinglePushesWrite)
{
    // A signal with every kind of sample the summary must treat alike: both zeros, values out
    // of range, and the non-finite ones that count as 0, in runs of uneven length.
    std::vector<float> signal;
    // The amplitude grows from 1 to about 3.4, so the later peaks need clamping.
    for (int i = 0; i < 1200; ++i)
        signal.push_back (std::sin (0.037f * (float) i) * (1.0f + 0.002f * (float) i));
    for (size_t i = 0; i < signal.size(); i += 29)
        signal[i] = std::array<float, 6> { NAN, INFINITY, -INFINITY, -0.0f, 0.0f, -5.0f }[(i / 29) % 6];

    for (int decimation : { 1, 4, 9, 375 })
    {
        SCOPED_TRACE (decimation);
        ScopeRing single, runs;
        single.reset (decimation);
        runs.reset (decimation);

        for (float x : signal)
            single.push (x);
        // Run lengths go 1, 4, 7 and so on, wrapping to stay within 39. At decimation 4 one run
        // can complete several entries; at 375 one entry is built from many runs. The min trims
        // the last run to the end of the signal.
        for (size_t start = 0, length = 1; start < signal.size(); start += length, length = length % 37 + 3)
            runs.push (signal.data() + start, (int) std::min (length, signal.size() - start));

        ASSERT_EQ (runs.writeCount.load(), single.writeCount.load());
        for (int i = 0; i < ScopeRing::size; ++i)
            EXPECT_EQ (runs.entries[i].load(), single.entries[i].load()) << "entry " << i;
        // 1200 samples leave 3 over at decimation 9 and 75 at 375; the finished entries can't show
        // these, so the count is compared as well.
        EXPECT_EQ (runs.sampleCount, single.sampleCount);
    }
}

TEST (ScopeRing, EntriesPerBlockCarryTheCount)
{
    ScopeRing ring;
    ring.reset (9);

    int previous = 0;
    std::vector<int> written;
    for (int block = 0; block < 9; ++block)
    {
        for (int i = 0; i < 512; ++i)
            ring.push (0.0f);
        written.push_back (ring.writeCount.load() - previous);
        previous = ring.writeCount.load();
    }

    // 512 / 9 is about 56.9: the first block writes 56 entries and leaves 8 samples for the next.
    for (int w : written)
        EXPECT_TRUE (w == 56 || w == 57) << w;

    // Dropping the remainder at each block's end would give 9 * 56 = 504 entries instead of 512.
    EXPECT_EQ (previous, 9 * 512 / 9);
}

TEST (ScopeRing, DecimationPerRate)
{
    // The values follow rate * 9 / 48000 and rate / 128, rounded to nearest with halves going up:
    // 8000 gives 1.5 and 62.5, hence 2 and 63. The result is at least 1, as at 1000, where 0.19
    // would round to 0.
    const struct { double rate; int output, modulation; } cases[] = {
        { 8000, 2, 63 }, { 22050, 4, 172 }, { 44100, 8, 345 }, { 48000, 9, 375 },
        { 88200, 17, 689 }, { 96000, 18, 750 }, { 192000, 36, 1500 }, { 1000, 1, 8 }, { 100, 1, 1 },
    };

    for (const auto& tc : cases)
    {
        EXPECT_EQ (ScopeRing::outputDecimationFor (tc.rate), tc.output) << tc.rate;
        EXPECT_EQ (ScopeRing::modDecimationFor (tc.rate), tc.modulation) << tc.rate;
    }
}
