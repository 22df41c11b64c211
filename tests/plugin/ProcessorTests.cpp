/*
 * Drives the processor directly, without a host: a test picks a bus layout or parameter values,
 * prepares the processor, passes it blocks of noise or silence, and then checks the samples and
 * the state it publishes in meters, scope rings and engine fields. Layout and play head are set
 * before prepareToPlay, and blocks follow it, except in the test of an unprepared processor. The
 * noise is seeded, so two processors can be given identical input and compared sample for sample
 * without a tolerance. processBlock works in place, so input needed later is copied first.
 */
#include "plugin/PluginProcessor.h"
#include "../common/FixedTempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
    using Set = juce::AudioChannelSet;

    // The CV bus is added even when it is disabled, because the processor declares two input
    // buses. The order matters: main input first, CV second.
    juce::AudioProcessor::BusesLayout layoutOf (Set in, Set cv, Set out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.inputBuses.add (cv);
        layout.outputBuses.add (out);
        return layout;
    }


    /** Fills a buffer with deterministic noise on `channels` channels. */
    void fillNoise (juce::AudioBuffer<float>& buffer, int channels, juce::uint32 seed)
    {
        // Samples are drawn channel after channel, so for one seed and length channel 0 is the
        // same however many channels are filled. Values lie in [-1, 1), and channels past the
        // count are left untouched.
        juce::Random random ((juce::int64) seed);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    }

    /** Processes `total` samples of noise in blocks of the given sizes (cycled) and returns the output. */
    std::vector<float> renderInBlocks (VeskAudioProcessor& p, int total, const std::vector<int>& sizes)
    {
        // The whole input is made once, before it is split, so the block sizes can't affect what
        // is played.
        juce::AudioBuffer<float> input (2, total);
        fillNoise (input, 2, 77);
        std::vector<float> out;
        juce::MidiBuffer midi;

        int done = 0;
        // Needs at least one size above 0 in the list, or it would never reach the total.
        for (size_t k = 0; done < total; ++k)
        {
            // The last block is cut to what remains: with 9000 samples and sizes 4096, 2, 1000, 64
            // the first round uses 5162, so the second 4096 becomes 3838.
            const int n = std::min (sizes[k % sizes.size()], total - done);
            // Holds at least one sample of storage, so a block of length 0 still has channel
            // pointers to hand on; the view below carries the true length.
            juce::AudioBuffer<float> block (2, std::max (n, 1));
            for (int c = 0; c < 2; ++c)
                if (n > 0)
                    block.copyFrom (c, 0, input, c, done, n);
            // The view owns no memory. It writes into the block, which therefore has to outlive
            // it.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
            p.processBlock (view, midi);
            for (int i = 0; i < n; ++i)
            {
                // Left and right alternate, so the result holds twice as many floats as samples
                // rendered.
                out.push_back (view.getSample (0, i));
                out.push_back (view.getSample (1, i));
            }
            done += n;
        }
        return out;
    }
}

TEST (Processor, AnswersToTheHost)
{
    VeskAudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("VESK DEMO"));
    EXPECT_EQ (p.getTailLengthSeconds(), 2.5);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String ("Default")); // a host program list must not show an empty name
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    // Fatal, because getBus returns null for a bus that doesn't exist and the lines below
    // dereference it.
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p.getBus (true, 1)->getName(), juce::String ("CV In"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
    EXPECT_FALSE (p.getBus (true, 1)->isEnabledByDefault());
    // The bus is off by default, yet its default layout is mono: that is the layout it gets when a
    // host turns it on.
    EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), Set::mono());
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());

    // No prepareToPlay has run, so these are the values from construction.
    EXPECT_EQ (p.cvConnected.load(), false);
    EXPECT_EQ (p.outputScope.decimation, 1);
    EXPECT_EQ (p.engine.sampleRate, 48000.0f);
    EXPECT_EQ (p.engine.noiseSeed, 101u);
}

TEST (Processor, BusLayouts)
{
    const auto off = Set::disabled();
    // Main input and output may each be mono or stereo in any combination, and neither may be off.
    // The CV input may be off or mono, nothing wider.
    const struct { const char* name; Set in, cv, out; bool accepted; } cases[] = {
        { "stereo in/out", Set::stereo(), off, Set::stereo(), true },
        { "mono in, stereo out", Set::mono(), off, Set::stereo(), true },
        { "stereo in, mono out", Set::stereo(), off, Set::mono(), true },
        { "mono in/out", Set::mono(), off, Set::mono(), true },
        { "CV mono", Set::stereo(), Set::mono(), Set::stereo(), true },
        { "CV stereo", Set::stereo(), Set::stereo(), Set::stereo(), false },
        { "six outputs", Set::stereo(), off, Set::create5point1(), false },
        { "output disabled", Set::stereo(), off, off, false },
        { "input disabled", off, off, Set::stereo(), false },
        { "quad input", Set::quadraphonic(), off, Set::stereo(), false },
    };

    VeskAudioProcessor p;
    for (const auto& tc : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (tc.in, tc.cv, tc.out)), tc.accepted) << tc.name;

    // A layout without the second input bus at all is fine too.
    juce::AudioProcessor::BusesLayout twoBuses;
    twoBuses.inputBuses.add (Set::stereo());
    twoBuses.outputBuses.add (Set::stereo());
    // Asks isBusesLayoutSupported directly, because checkBusesLayoutSupported first compares the
    // number of buses and would refuse a layout with a single input bus.
    EXPECT_TRUE (p.isBusesLayoutSupported (twoBuses));
}

TEST (Processor, BlockBeforePrepareIsSilentAndChangesNothing)
{
    VeskAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, 256);
    // Starts from noise, so the silence checked below can only come from the processor clearing
    // the buffer.
    fillNoise (buffer, 2, 3);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_FALSE (p.engine.primed);
    EXPECT_EQ (p.outputScope.writeCount.load(), 0);
    EXPECT_EQ (p.meterLevels[0].load(), 0.0f);
}

TEST (Processor, BlockSizesDoNotChangeTheSound)
{
    const int total = 9000;
    std::vector<std::vector<float>> renders;

    // The patterns cover one single block, lone samples, an odd size, empty blocks between others,
    // and blocks far longer than the 512 announced to prepareToPlay.
    for (const auto& sizes : std::vector<std::vector<int>> { { total }, { 1 }, { 17 }, { 0, 511, 0, 3 }, { 4096, 2, 1000, 64 } })
    {
        // A new processor for each pattern, since the engine's state carries over from block to
        // block.
        VeskAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        renders.push_back (renderInBlocks (p, total, sizes));
    }

    // The comparison is exact: any state advanced per block instead of per sample would show up
    // here.
    for (size_t r = 1; r < renders.size(); ++r)
        EXPECT_EQ (renders[r], renders[0]) << "block pattern " << r;
}

TEST (Processor, MonoBusesAndTheScope)
{
    // A mono input feeds both channels.
    VeskAudioProcessor monoIn, stereoIn;
    ASSERT_TRUE (monoIn.setBusesLayout (layoutOf (Set::mono(), Set::disabled(), Set::stereo())));
    monoIn.prepareToPlay (48000.0, 512);
    stereoIn.prepareToPlay (48000.0, 512);

    // Two channels even for the mono input, because the same buffer also receives the stereo
    // output.
    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    fillNoise (a, 1, 9);
    // The second channel is output space only for the mono processor. With silence there, reading
    // it as input would give a result different from the stereo one.
    a.clear (1, 0, 512);
    b.copyFrom (0, 0, a, 0, 0, 512);
    b.copyFrom (1, 0, a, 0, 0, 512);
    juce::MidiBuffer midi;
    monoIn.processBlock (a, midi);
    stereoIn.processBlock (b, midi);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
        ASSERT_EQ (a.getSample (1, i), b.getSample (1, i));
    }

    // A mono output receives the average, and the output ring records that average.
    VeskAudioProcessor monoOut, reference;
    ASSERT_TRUE (monoOut.setBusesLayout (layoutOf (Set::stereo(), Set::disabled(), Set::mono())));
    monoOut.prepareToPlay (48000.0, 512);
    reference.prepareToPlay (48000.0, 512);
    // Has to follow prepareToPlay, which sets the decimation for the rate. The loop below expects
    // entry i to belong to sample i.
    monoOut.outputScope.reset (1);

    juce::AudioBuffer<float> c (2, 200), d (2, 200);
    fillNoise (c, 2, 11);
    // Copied before either call, because processBlock overwrites its input.
    d.makeCopyOf (c);
    monoOut.processBlock (c, midi);
    reference.processBlock (d, midi);

    for (int i = 0; i < 200; ++i)
    {
        const float average = (d.getSample (0, i) + d.getSample (1, i)) * 0.5f;
        ASSERT_EQ (c.getSample (0, i), average);
        const auto entry = monoOut.outputScope.entries[i].load();
        ASSERT_EQ (entry, ScopeRing::pack (average, average));
    }
    EXPECT_EQ (monoOut.meterLevels[3].load(), 0.0f); // no second output channel to meter
}

TEST (Processor, CvBusReplacesTheInternalModulation)
{
    VeskAudioProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layoutOf (Set::stereo(), Set::mono(), Set::stereo())));
    p.prepareToPlay (48000.0, 512);

    // Channels 0 and 1 are the main input, and the CV bus follows as channel 2.
    juce::AudioBuffer<float> buffer (3, 256);
    fillNoise (buffer, 2, 5);
    // Only the last sample differs, and it is out of range, so a modulation of 1.0 shows both that
    // the last value counts and that it is limited. An average would stay near 0.3.
    for (int i = 0; i < 256; ++i)
        buffer.setSample (2, i, i < 255 ? 0.3f : 2.0f);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_TRUE (p.cvConnected.load());
    EXPECT_EQ (p.engine.modValue, 1.0f);    // the last CV sample, clamped
    EXPECT_EQ (p.modValue.load(), 1.0f);
    // The meter shows the CV peak before clamping, hence 2.0 and not 1.0.
    EXPECT_EQ (p.meterLevels[1].load(), 2.0f);

    // The counterpart: the same noise without a CV bus must leave the CV meter at 0 and the
    // modulation to the internal source.
    VeskAudioProcessor off;
    off.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> two (2, 256);
    fillNoise (two, 2, 5);
    off.processBlock (two, midi);
    EXPECT_FALSE (off.cvConnected.load());
    EXPECT_EQ (off.meterLevels[1].load(), 0.0f);
    EXPECT_NE (off.engine.modValue, 1.0f);
}

TEST (Processor, TempoFromThePlayHead)
{
    // A 1/64 beat lasts 60000 / bpm / 64 ms: 7.8125 at 120 bpm and 6.25 at 150. Infinity counts as
    // no tempo and gives 120, whereas a finite 2000 is limited to 999.
    const struct { std::optional<double> bpm; float expectedMs; } cases[] = {
        { std::nullopt, 7.8125f },             // no tempo: 120 bpm
        { 120.0, 7.8125f },
        { 150.0, 6.25f },
        { 2000.0, 60000.0f / 64.0f / 999.0f }, // limited to 999
        { std::numeric_limits<double>::quiet_NaN(), 7.8125f },
        { std::numeric_limits<double>::infinity(), 7.8125f },
    };

    for (const auto& tc : cases)
    {
        VeskAudioProcessor p;
        // The range runs from 0 to 6, so 1/6 selects position 1.
        p.parameters.getParameter ("syncTime")->setValueNotifyingHost (1.0f / 6.0f); // 1/64 beat
        p.parameters.getParameter ("range")->setValueNotifyingHost (1.0f);
        FixedTempo tempo;
        tempo.bpm = tc.bpm;
        p.setPlayHead (&tempo);
        p.prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        // The message prints -1 for the case without a tempo.
        EXPECT_FLOAT_EQ (p.delayTimeMs.load(), tc.expectedMs) << (tc.bpm ? *tc.bpm : -1.0);
    }
}

TEST (Processor, MetersGlowAndStatistics)
{
    VeskAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> loud (2, 512);
    loud.clear();
    // Single peaks in an otherwise silent block: a reading of 0.8 shows that the meter takes the
    // peak at once, as an average over 512 samples would be far lower.
    loud.setSample (0, 100, 0.8f);
    loud.setSample (1, 200, -0.6f);
    p.processBlock (loud, midi);
    EXPECT_EQ (p.meterLevels[0].load(), 0.8f);
    EXPECT_GT (p.meterLevels[2].load(), 0.0f);

    // Silence: every meter decays by exp(-12 N / rate), whatever the block size.
    const float before[4] = { p.meterLevels[0].load(), p.meterLevels[1].load(), p.meterLevels[2].load(), p.meterLevels[3].load() };
    juce::AudioBuffer<float> quiet (2, 300);
    quiet.clear();
    p.processBlock (quiet, midi);
    // The exponent is -12 * 300 / 48000 = -0.075, a factor of about 0.928, so 0.8 falls to about
    // 0.742.
    EXPECT_FLOAT_EQ (p.meterLevels[0].load(), before[0] * std::exp (-12.0f * 300.0f / 48000.0f));

    // A block of no samples keeps the meters and the rings.
    const auto written = p.outputScope.writeCount.load();
    const float level = p.meterLevels[0].load();
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    EXPECT_EQ (p.meterLevels[0].load(), level);
    EXPECT_EQ (p.outputScope.writeCount.load(), written);

    // The glow follows the tube envelopes of the paths in use.
    const auto& ch = p.engine.channels;
    const float sum = ch[0].outputTube.envelope + ch[0].returnTube.envelope + ch[1].outputTube.envelope + ch[1].returnTube.envelope;
    // The constants are written out, so this holds for the default controls only: 0.34 is the
    // default of "overdrive" and gives a drive factor of 0.34 * 4 + 1 = 2.36. The tanh bounds the
    // glow at 1.
    EXPECT_FLOAT_EQ (p.tubeGlow.load(), std::tanh (0.68f * sum * (0.34f * 4.0f + 1.0f)));

    // Identical channels: correlation 1, spread 0.
    VeskAudioProcessor same;
    same.parameters.getParameter ("dryWet")->setValueNotifyingHost (0.0f); // output = input
    same.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> noise (2, 4800);
    fillNoise (noise, 1, 21);
    noise.copyFrom (1, 0, noise, 0, 0, 4800);
    same.processBlock (noise, midi);
    EXPECT_NEAR (same.correlation.load(), 1.0f, 1e-6f);
    EXPECT_NEAR (same.stereoSpread.load(), 0.0f, 1e-6f);
    // The processor's atomics have to match the engine's own values once the block is done.
    EXPECT_EQ (same.outputPeak.load(), same.engine.outputPeak);
    EXPECT_EQ (same.lfoPhase.load(), same.engine.lfoPhase);
}

TEST (Processor, PrepareResetsRingsForTheRate)
{
    VeskAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.outputScope.decimation, 8);
    // Both expected values fit the rate divided by 128 and rounded: 44100 / 128 = 344.5 gives 345,
    // and 96000 / 128 gives 750.
    EXPECT_EQ (p.modScope.decimation, 345);
    // At 44.1 kHz this many samples hold about 300 ms.
    EXPECT_EQ (p.engine.channels[0].line.size(), 13238u);

    juce::AudioBuffer<float> buffer (2, 1000);
    fillNoise (buffer, 2, 1);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // Makes sure the ring has been written to, as the zero count after the second prepareToPlay
    // would prove nothing otherwise.
    EXPECT_GT (p.outputScope.writeCount.load(), 0);

    // Prepares the same processor again at another rate, with no release in between: earlier
    // entries must go and the decimation must follow the new rate.
    p.prepareToPlay (96000.0, 512);
    EXPECT_EQ (p.outputScope.writeCount.load(), 0);
    EXPECT_EQ (p.outputScope.decimation, 18);
    EXPECT_EQ (p.modScope.decimation, 750);
    EXPECT_FALSE (p.engine.primed);
}
