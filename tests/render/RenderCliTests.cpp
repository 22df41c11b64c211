// vesk-render spawned as a process, as a user runs it. Its output files are compared with the
// processor driven directly here, block by block, with the same settings: whatever the engine
// does, the command line must give exactly what a host would get.

#include "plugin/FactoryPrograms.h"
#include "plugin/PluginProcessor.h"
#include "../common/FixedTempo.h"
#include "../common/TestFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <FLAC/stream_decoder.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace
{
    //==============================================================================
    struct RunResult
    {
        // Remains -1 when the process could not be started, so a test that expects 0, 1 or 2 fails
        // instead of passing by accident.
        int exitCode = -1;
        juce::String text; // the streams asked for
    };

    /** Runs vesk-render with the arguments; with `prependProgram` false the arguments are the
        whole command (a shell that limits the run, then the program). */
    RunResult runRender (const juce::StringArray& arguments, int streams = juce::ChildProcess::wantStdErr,
                         bool prependProgram = true)
    {
        // The command is passed as a list, not as one string, so paths with spaces need no quoting
        // here.
        juce::StringArray command;
        if (prependProgram)
            command.add (VESK_RENDER_PATH);
        command.addArray (arguments);

        juce::ChildProcess process;
        if (! process.start (command, streams))
            return {};

        RunResult result;
        // Reading comes before waiting: the read lasts until the child closes its stream, so a
        // child that writes more than the pipe holds is drained. Waiting first would leave both
        // sides stuck on a full pipe.
        result.text = process.readAllProcessOutput();
        // The -1 sets no time limit. The exit code is read only after the process has ended.
        process.waitForProcessToFinish (-1);
        result.exitCode = (int) process.getExitCode();
        return result;
    }

    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        // Tells whether the file was decoded or read. An invalid Audio may hold no samples at all,
        // so assert this before indexing `samples`.
        bool valid = false;
    };

    /** A FLAC file decoded by libFLAC itself. The framework's FLAC reader scales samples with
        left shifts of negative numbers, which the sanitizers rightly report. */
    Audio readFlac (const juce::File& file)
    {
        // libFLAC hands its callbacks a bare pointer, so all they gather lives in this local,
        // which outlives the decoder. The callbacks themselves capture nothing, as a capturing
        // lambda would not convert to the C function pointers libFLAC takes.
        struct Decoded { Audio audio; std::vector<std::vector<float>> channels; int bits = 0; bool failed = false; } decoded;

        // Called once per decoded frame: it appends the frame's samples to the end of each
        // channel, so the total length need not be known beforehand. Sample rate, channel count
        // and word length come from the frame's own header.
        const auto onFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* data)
        {
            auto& d = *static_cast<Decoded*> (data);
            d.bits = (int) frame->header.bits_per_sample;
            d.channels.resize (frame->header.channels);
            // Scales by 2^(1 - bits), which puts full scale at 1.0: at 16 bits 16384 becomes 0.5
            // and -32768 becomes -1.0. ldexp works on the signed value directly, without shifting
            // it.
            for (size_t ch = 0; ch < d.channels.size(); ++ch)
                for (unsigned i = 0; i < frame->header.blocksize; ++i)
                    d.channels[ch].push_back ((float) std::ldexp ((double) buffer[ch][i], 1 - d.bits));
            d.audio.sampleRate = frame->header.sample_rate;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };
        // libFLAC can report a damaged frame here and still carry on to the end of the stream with
        // success, so the flag is kept apart from `decodedAll` and checked as well.
        const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
        {
            static_cast<Decoded*> (data)->failed = true;
        };

        auto* decoder = FLAC__stream_decoder_new();
        // Decoding runs only if the file was opened, since && stops at the first failure. The null
        // argument is the metadata callback, which is not needed because the frame headers supply
        // the format.
        const bool decodedAll = FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), onFrame, nullptr,
                                                                onError, &decoded) == FLAC__STREAM_DECODER_INIT_STATUS_OK
                             && FLAC__stream_decoder_process_until_end_of_stream (decoder);
        // Deleted before the early return below, so that a failed decode releases the decoder and
        // its file too.
        FLAC__stream_decoder_delete (decoder);

        auto& audio = decoded.audio;
        if (! decodedAll || decoded.failed || decoded.channels.empty())
            return audio;

        // The length of the first channel serves for all of them, because every frame adds the
        // same number of samples to each channel it carries.
        audio.samples.setSize ((int) decoded.channels.size(), (int) decoded.channels[0].size());
        for (int ch = 0; ch < audio.samples.getNumChannels(); ++ch)
            audio.samples.copyFrom (ch, 0, decoded.channels[(size_t) ch].data(), audio.samples.getNumSamples());
        audio.valid = true;
        return audio;
    }

    // Chooses by file extension: FLAC goes through readFlac, everything else through the
    // framework's basic formats. A file no reader accepts comes back with `valid` false and an
    // empty buffer.
    Audio readAudio (const juce::File& file)
    {
        if (file.hasFileExtension ("flac"))
            return readFlac (file);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        Audio audio;
        if (reader == nullptr)
            return audio;

        audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        audio.valid = reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
        audio.sampleRate = reader->sampleRate;
        return audio;
    }

    /** 32-bit float WAV by default, so the program reads back exactly these samples. */
    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits = 32)
    {
        // A JUCE output stream on an existing file starts at its end, so without this a second
        // write to the same name would append to the old WAV instead of replacing it.
        file.deleteFile();
        auto stream = file.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream from the moment it exists. Releasing only after the null
        // check means that a failed creation still leaves the stream to its unique_ptr, and a
        // successful one does not delete it twice.
        stream.release();
        // The file is complete only when `writer` is destroyed at the end of this function, which
        // finishes the WAV header; callers can start vesk-render on it straight after the call.
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    /** A rising sweep with a few noise bursts; the right channel is a quieter, delayed copy, so
        the two sides differ. */
    juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, double sampleRate, juce::int64 seed = 7)
    {
        juce::AudioBuffer<float> signal (numChannels, numSamples);
        // A fixed seed makes the signal the same on every run. The CV file uses another seed, so
        // its noise is not that of the input.
        juce::Random random (seed);
        double phase = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            // The phase is summed step by step because the frequency moves: 100 Hz at the start,
            // 1300 Hz after 0.3 s. Each step adds only the present frequency's share, so the sweep
            // has no jumps.
            phase += 2.0 * juce::MathConstants<double>::pi * (100.0 + 4000.0 * t) / sampleRate;
            // Blocks of 2000 samples, one in three with noise: samples 0 to 1999, 6000 to 7999,
            // 12000 to 13999 and so on. The noise stays within 0.15 either way, so the sum with
            // the 0.5 sine never reaches full scale.
            const bool burst = (i / 2000) % 3 == 0;
            const float value = (float) (0.5 * std::sin (phase)) + (burst ? 0.3f * (random.nextFloat() - 0.5f) : 0.0f);

            signal.setSample (0, i, value);
            // The first 300 samples on the right have no source yet and are silent. From there the
            // left channel is read back from the buffer, so channel 0 must be written first, as it
            // is just above.
            if (numChannels > 1)
                signal.setSample (1, i, i >= 300 ? 0.25f * signal.getSample (0, i - 300) : 0.0f);
        }

        return signal;
    }

    //==============================================================================
    void setPlain (VeskAudioProcessor& processor, const char* id, float value)
    {
        // `value` is in the parameter's plain units, the same that --set takes, and is converted
        // to the 0 to 1 range that hosts use. An unknown ID is a fatal failure, but it ends only
        // this helper, not the test that called it.
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A factory program as the panel's list and the LV2 presets load it. */
    void applyProgram (VeskAudioProcessor& processor, int number)
    {
        // Programs count from 1, as --program does: number 13 is factoryProgramNames[12].
        processor.loadFactoryProgram (number);
    }


    /** How the reference render drives the processor. */
    struct Direct
    {
        // Called on a new processor before its buses are laid out and before it is prepared. The
        // default leaves every parameter where the constructor put it.
        std::function<void (VeskAudioProcessor&)> configure = [] (VeskAudioProcessor&) {};
        // The size used against runs without --block; a case that passes --block must set the same
        // number through withBlock.
        int block = 512;
        // vesk-render ends its own tail automatically unless told otherwise, so cases that rely on
        // this length pass "--tail 2.5" to get outputs of equal length.
        double tail = 2.5; // seconds of silence after the input
        bool monoOut = false;
        // Switches the CV bus on; the samples for it are a separate argument of renderDirect. With
        // the bus on and no samples given, it carries silence.
        bool cv = false;
        std::optional<double> tempo;

        // These return a changed copy and leave the original alone, so they can be chained on a
        // temporary, as in program (11).withMonoOut().withoutTail().
        Direct withBlock (int size) const   { auto d = *this; d.block = size; return d; }
        Direct withoutTail() const          { auto d = *this; d.tail = 0.0; return d; }
        Direct withTail (double s) const    { auto d = *this; d.tail = s; return d; }
        Direct withMonoOut() const          { auto d = *this; d.monoOut = true; return d; }
        Direct withCv() const               { auto d = *this; d.cv = true; return d; }
        Direct withTempo (double bpm) const { auto d = *this; d.tempo = bpm; return d; }
    };

    // Only the settings step is replaced; block size, tail, buses and tempo keep the defaults of
    // Direct until a with... call changes them.
    Direct configured (std::function<void (VeskAudioProcessor&)> configure)
    {
        Direct direct;
        direct.configure = std::move (configure);
        return direct;
    }

    Direct program (int number)
    {
        // The number is captured by value because the lambda runs later, inside renderDirect, when
        // this function has long returned.
        return configured ([number] (VeskAudioProcessor& p) { applyProgram (p, number); });
    }

    /** The processor driven as a host drives it: stereo input (a mono file on both sides), the
        CV bus mono or off, blocks of the block size, then 2.5 s of silence for the tail. */
    juce::AudioBuffer<float> renderDirect (const juce::AudioBuffer<float>& input, double sampleRate, const Direct& direct,
                                           const juce::AudioBuffer<float>* cv = nullptr)
    {
        // A new processor for every render, so no delay line content or parameter value carries
        // over from one case to the next. Settings, buses and play head are all in place before
        // prepareToPlay.
        VeskAudioProcessor processor;
        direct.configure (processor);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        // The CV bus is listed even when it is off: a disabled bus keeps its place in the layout
        // but adds no channel to the block.
        layout.inputBuses.add (direct.cv ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::disabled());
        layout.outputBuses.add (direct.monoOut ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        EXPECT_TRUE (processor.setBusesLayout (layout));

        FixedTempo playHead (direct.tempo);
        // Without a tempo there is no play head at all. The case without --tempo is compared with
        // a direct render at 120 bpm, and so checks that the effect falls back to that tempo.
        if (direct.tempo)
            processor.setPlayHead (&playHead);

        processor.prepareToPlay (sampleRate, direct.block);

        const int inputLength = input.getNumSamples();
        // The tail is rounded up to whole samples: 14400 samples of input at 48 kHz with a 2.5 s
        // tail give 14400 + 120000 = 134400.
        const int total = inputLength + (int) std::ceil (direct.tail * sampleRate);
        const int numOut = direct.monoOut ? 1 : 2;
        juce::AudioBuffer<float> result (numOut, total);
        juce::AudioBuffer<float> block;
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += direct.block)
        {
            // The last block may be shorter than the rest: 134400 samples in blocks of 512 are 262
            // full blocks and one of 256.
            const int n = std::min (direct.block, total - start);
            // How much of this block the input still covers. With 14400 samples and blocks of 512,
            // the block at 14336 gets 64 samples and 448 of silence; the next one would get -448,
            // which the limit turns into 0.
            const int available = juce::jlimit (0, n, inputLength - start);

            // Channels 0 and 1 are the main input, channel 2 the CV bus when it is on.
            block.setSize (direct.cv ? 3 : 2, n, false, true, true);
            // Processing is in place, so the buffer still holds the previous block's output.
            // Uncleared, that output would be fed back in as input during the tail, and the CV,
            // which is added rather than copied, would land on top of it.
            block.clear();

            // The source channel is limited to the last one the input has, so a mono input is
            // copied to both sides.
            for (int ch = 0; ch < 2 && available > 0; ++ch)
                block.copyFrom (ch, 0, input, std::min (ch, input.getNumChannels() - 1), start, available);

            // Channel 2 exists only when `direct.cv` is set, so a caller may pass `cv` only
            // together with withCv().
            if (cv != nullptr)
            {
                // The CV is measured against its own length, not the input's, so it can go on
                // after the input ends. Its channels are averaged into the mono bus: 0.4 and 0.2
                // give 0.3.
                const int cvAvailable = juce::jlimit (0, n, cv->getNumSamples() - start);
                for (int ch = 0; ch < cv->getNumChannels() && cvAvailable > 0; ++ch)
                    block.addFrom (2, 0, *cv, ch, start, cvAvailable, 1.0f / (float) cv->getNumChannels());
            }

            processor.processBlock (block, midi);

            // The output has replaced the input in `block`; with a mono output only channel 0 is
            // taken.
            for (int ch = 0; ch < numOut; ++ch)
                result.copyFrom (ch, start, block, ch, 0, n);
        }

        // `playHead` was declared after `processor` and is therefore destroyed first; clearing the
        // pointer keeps the processor from holding a dangling one in between.
        processor.setPlayHead (nullptr);
        return result;
    }

    // The loops follow the shape of `a`, so `b` must have at least as many channels and samples;
    // expectSameAudio asserts equal shapes before it calls this.
    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    }

    /** Largest error of a sample stored with this many bits, with room for rounding: one step
        (the writer truncates), or a step and a half where the words are dithered. */
    float quantisation (int bits)
    {
        // One step at a given word length is 2^(1 - bits) of full scale. At 16 bits the limit is
        // 1.51 / 32768 + 0.000001, about 0.000047; at 24 bits it is about 0.0000011, most of which
        // is the fixed allowance for float rounding.
        const float steps = bits <= 16 ? 1.51f : 1.01f;
        return bits >= 32 ? 1.0e-6f : steps * std::ldexp (1.0f, 1 - bits) + 1.0e-6f;
    }

    // The shape is asserted before the samples are compared, since maxDifference indexes both
    // buffers with the same numbers. A fatal failure here returns to the calling test, which then
    // goes on.
    void expectSameAudio (const Audio& rendered, const juce::AudioBuffer<float>& expected, double sampleRate, float tolerance)
    {
        ASSERT_TRUE (rendered.valid);
        EXPECT_EQ (rendered.sampleRate, sampleRate);
        ASSERT_EQ (rendered.samples.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (rendered.samples.getNumSamples(), expected.getNumSamples());
        EXPECT_LE (maxDifference (rendered.samples, expected), tolerance);
    }

    //==============================================================================
    class RenderCli : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = freshFolderForThisTest ("render");
            ASSERT_TRUE (folder.isDirectory());
        }

        // GoogleTest calls this even after a fatal failure in the test body, so a failed test
        // leaves no folder behind either.
        void TearDown() override { folder.deleteRecursively(); }

        // Only names a place below the test's folder and creates nothing; the name may contain a
        // subfolder, as in "demo/00-dry.wav".
        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

        /** A preset as the panel's SAVE button writes it, with a few values away from default. */
        juce::File writePreset (const juce::String& name)
        {
            // Its own processor, separate from any that renders, so the values can reach a render
            // only through the file.
            VeskAudioProcessor source;
            applyProgram (source, 12);
            setPlain (source, "feedback", 0.66f);
            setPlain (source, "shape", 3.0f);
            source.parameters.state.setProperty ("factoryProgram", 12, nullptr);
            // copyState first brings the state tree up to date with the parameters. The tree
            // itself may lag behind values that were set a moment ago.
            const auto xml = source.parameters.copyState().createXml();
            EXPECT_TRUE (xml->writeTo (file (name)));
            return file (name);
        }

        juce::File folder;
    };

    //==============================================================================
    struct MatchCase
    {
        const char* what;
        int channels;
        double sampleRate;
        juce::StringArray arguments; // after IN and OUT; "{cv}" and "{preset}" name the fixture's files
        // The extension decides twice: it selects the format vesk-render writes, and the decoder
        // readAudio uses to read it back.
        const char* outName;
        // Sets only the tolerance of the comparison and is not passed on. Rows that give 24
        // without a --bits argument thus check the default word length: a 16-bit file could be off
        // by far more than the 24-bit tolerance allows.
        int bits;
        // Must describe the same settings as `arguments`. When a row changes, both sides have to
        // change together, or the comparison fails for a reason that is not in the program.
        Direct direct;
    };
}

TEST_F (RenderCli, OutputMatchesTheProcessorDrivenDirectly)
{
    // Every row states one setup twice, as command-line arguments and as calls on the processor.
    // The lambdas run only when renderDirect calls them, so a row may refer to a file that is
    // written after the table is built.
    const MatchCase cases[] {
        { "defaults, stereo, float WAV", 2, 48000.0, { "--bits", "32f", "--tail", "2.5" }, "out.wav", 32, {} },
        { "mono file at 44.1 kHz, odd block size, program by number, 24-bit", 1, 44100.0,
          { "--program", "9", "--block", "100", "--tail", "2.5" }, "out.wav", 24, program (9).withBlock (100) },
        { "program by name, mono output, no tail", 2, 48000.0,
          { "--program", "warm CHORUS", "--mono-out", "--no-tail", "--bits", "32f" }, "out.wav", 32,
          program (11).withMonoOut().withoutTail() },
        { "--set given before --program still lands after it", 2, 48000.0,
          { "--set", "feedback=0.9", "--set", "delayTime=0.3", "--program", "1", "--bits", "32f", "--tail", "2.5" }, "out.wav", 32,
          configured ([] (VeskAudioProcessor& p) { applyProgram (p, 1); setPlain (p, "feedback", 0.9f); setPlain (p, "delayTime", 0.3f); }) },
        { "no host tempo: the effect runs at 120 bpm", 2, 48000.0,
          { "--set", "sync=3", "--set", "syncTime=4", "--bits", "32f", "--no-tail" }, "out.wav", 32,
          configured ([] (VeskAudioProcessor& p) { setPlain (p, "sync", 3.0f); setPlain (p, "syncTime", 4.0f); }).withTempo (120.0).withoutTail() },
        { "host tempo with the LFO and the delay synced", 2, 48000.0,
          { "--tempo", "90", "--set", "sync=3", "--set", "syncTime=4", "--bits", "32f", "--tail", "2.5" }, "out.wav", 32,
          configured ([] (VeskAudioProcessor& p) { setPlain (p, "sync", 3.0f); setPlain (p, "syncTime", 4.0f); }).withTempo (90.0) },
        { "stereo CV file on the CV In bus", 2, 48000.0,
          { "--cv", "{cv}", "--set", "cvLevel=1", "--bits", "32f", "--tail", "2.5" }, "out.wav", 32,
          configured ([] (VeskAudioProcessor& p) { setPlain (p, "cvLevel", 1.0f); }).withCv() },
        { "preset file", 2, 48000.0, { "--preset", "{preset}", "--bits", "32f", "--tail", "2.5" }, "out.wav", 32,
          configured ([this] (VeskAudioProcessor& p) { p.restoreStateFromXml (*juce::parseXML (file ("preset.xml"))); }) },
        { "FLAC, 16-bit", 2, 48000.0, { "--program", "13", "--bits", "16", "--tail", "2.5" }, "out.flac", 16, program (13) },
        { "AIFF, 24-bit", 1, 48000.0, { "--program", "5", "--no-tail" }, "out.aif", 24, program (5).withoutTail() },
        { "value names for a choice and a stepped knob, any case", 2, 48000.0,
          { "--set", "effectMode=Flanger", "--set", "tubePath=return", "--set", "shape=S & H", "--set", "phaseInvert=off",
            "--bits", "32f", "--tail", "2.5" }, "out.wav", 32,
          configured ([] (VeskAudioProcessor& p) { setPlain (p, "effectMode", 1.0f); setPlain (p, "tubePath", 2.0f);
                                                   // Plain values are the positions of the names in
                                                   // their lists, counted from 0: "S & H" is the sixth
                                                   // shape and so 5, and "off" is 0.
                                                   setPlain (p, "shape", 5.0f); setPlain (p, "phaseInvert", 0.0f); }) },
        { "the panel's short names of choices, one of them a number", 2, 48000.0,
          { "--set", "effectMode=ensemble", "--set", "range=4096", "--bits", "32f", "--tail", "2.5" }, "out.wav", 32,
          configured ([] (VeskAudioProcessor& p) { setPlain (p, "effectMode", 2.0f); setPlain (p, "range", 1.0f); }) },
        { "a fixed tail of 1.25 s", 2, 48000.0, { "--program", "6", "--tail", "1.25", "--bits", "32f" }, "out.wav", 32,
          program (6).withTail (1.25) },
    };

    // Has to exist before the loop starts: the preset row reads it both through vesk-render and
    // through its own lambda.
    writePreset ("preset.xml");
    // Two channels with different content, so this row also checks how a stereo file is mixed down
    // to the mono bus.
    const auto cv = testSignal (2, 20000, 48000.0, 99); // longer than IN: it runs on into the tail
    writeWav (file ("cv.wav"), cv, 48000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = testSignal (c.channels, (int) (0.3 * c.sampleRate), c.sampleRate);
        writeWav (file ("in.wav"), input, c.sampleRate);
        // Most rows share the name out.wav. Without this, a run that wrote nothing could be
        // compared with the file of the row before it.
        file (c.outName).deleteFile();

        juce::StringArray arguments { path ("in.wav"), path (c.outName) };
        // The table cannot hold real paths, as the folder is new for each test; the placeholders
        // are filled in on a copy of each argument.
        for (auto argument : c.arguments)
            arguments.add (argument.replace ("{cv}", path ("cv.wav")).replace ("{preset}", path ("preset.xml")));

        const auto run = runRender (arguments);
        // Fatal, so a run that fails ends the whole test: there would be no output to compare, and
        // the rows after it are not tried.
        ASSERT_EQ (run.exitCode, 0) << run.text;

        // The CV samples are passed only for rows that switch the bus on; otherwise the block has
        // no channel 2 to add them to.
        const auto expected = renderDirect (input, c.sampleRate, c.direct, c.direct.cv ? &cv : nullptr);
        expectSameAudio (readAudio (file (c.outName)), expected, c.sampleRate, quantisation (c.bits));
    }
}

TEST_F (RenderCli, VerboseReportsTheValuesAndBusesTheEffectRanWith)
{
    writeWav (file ("in.wav"), testSignal (2, 4000, 48000.0), 48000.0);
    writeWav (file ("cv.wav"), testSignal (1, 4000, 48000.0), 48000.0);
    writeWav (file ("short-cv.wav"), testSignal (1, 1000, 48000.0), 48000.0);

    // Parameter texts are given with a space on both sides, as in " range=1 ", so that a longer
    // value such as range=10 or an ID that merely ends the same way does not count as a match.
    struct Case { juce::StringArray options; juce::StringArray expected; juce::StringArray absent = {}; };
    // The expected delay notes follow from the beat. At 120 bpm a beat lasts 500 ms, so 1/2 beat
    // is 250 ms and over the 200 ms limit, while 1/4 beat is 125 ms and gives no note. At 60 bpm
    // 1/4 beat is 250 ms and over it; at 240 bpm 1/2 beat is 125 ms and fits.
    const Case cases[] {
        // --set wins over the program wherever it stands; the program sets everything else.
        { { "--set", "feedback=0.9", "--program", "1" }, { " feedback=0.9 ", " delayTime=0.76 ", " range=1 ", "CV In off", "CV In connected: no" } },
        { { "--program", "1", "--set", "feedback=0.9" }, { " feedback=0.9 ", " delayTime=0.76 ", " range=1 " } },
        { { "--cv", "{cv}" }, { "CV In mono", "CV In connected: yes" } },
        { { "--tempo", "133" }, { "tempo 133 bpm" } },
        { { "--tempo", "2000" }, { "note: --tempo 2000 is held as 999 bpm", "tempo 999 bpm" } },
        { { "--tempo", "0.5" }, { "note: --tempo 0.5 is held as 1 bpm", "tempo 1 bpm" } },
        { { "--cv", "{shortcv}" }, { "warning: CV file ", "is shorter than IN (1000 against 4000 samples)" } },
        { {}, { "tempo none (no play head: the effect runs at 120 bpm)", " feedback=0.32 " } },

        // A synced delay longer than the line holds plays the longest it holds, and says so.
        { { "--set", "range=1", "--set", "syncTime=6" },
          { "note: syncTime=6 (1/2 beat) at 120 bpm asks for a 250 ms delay; the line holds at most 200 ms with 4096 stages, "
            "so it plays 200 ms" } },
        { { "--tempo", "60", "--set", "range=1", "--set", "syncTime=5" }, { "(1/4 beat) at 60 bpm asks for a 250 ms delay" } },
        { { "--set", "syncTime=3" }, { "(1/16 beat) at 120 bpm asks for a 31.25 ms delay; the line holds at most 20 ms with 1024 stages" } },
        { { "--set", "effectMode=Flanger", "--set", "syncTime=2" }, { "the Flanger's line holds at most 10 ms, so it plays 10 ms" } },
        { { "--set", "range=1", "--set", "syncTime=5" }, {}, { "asks for" } },
        { { "--tempo", "240", "--set", "range=1", "--set", "syncTime=6" }, {}, { "asks for" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        juce::StringArray arguments { path ("in.wav"), path ("out.wav"), "--verbose", "--no-tail" };
        for (auto option : c.options)
            arguments.add (option.replace ("{cv}", path ("cv.wav")).replace ("{shortcv}", path ("short-cv.wav")));

        const auto run = runRender (arguments);
        // Notes and warnings are not errors: a tempo held at its limit, a short CV file or a
        // shortened delay still ends with exit code 0.
        ASSERT_EQ (run.exitCode, 0) << run.text;

        for (const auto& text : c.expected)
            EXPECT_TRUE (run.text.contains (text)) << text << " missing in:\n" << run.text;
        for (const auto& text : c.absent)
            EXPECT_FALSE (run.text.contains (text)) << text << " unexpected in:\n" << run.text;
    }
}

TEST_F (RenderCli, DemoWritesTheDrySignalAndOneFilePerProgram)
{
    const auto run = runRender ({ "--demo", path ("demo") });
    ASSERT_EQ (run.exitCode, 0) << run.text;

    const auto names = filesIn (file ("demo"));
    // One file for each of the 16 programs, and the dry signal.
    EXPECT_EQ (names.size(), 17) << names.joinIntoString (" ");
    EXPECT_TRUE (names.contains ("00-dry.wav"));
    EXPECT_TRUE (names.contains ("01-tape-drift.wav"));
    EXPECT_TRUE (names.contains ("14-industrial-comb-wide.wav"));
    EXPECT_TRUE (names.contains ("16-valve-bus-wide.wav"));

    const auto dry = readAudio (file ("demo/00-dry.wav"));
    ASSERT_TRUE (dry.valid);
    EXPECT_EQ (dry.sampleRate, 48000.0);
    EXPECT_EQ (dry.samples.getNumChannels(), 2);
    EXPECT_GT (dry.samples.getNumSamples(), 2 * 48000);
    EXPECT_GT (dry.samples.getMagnitude (0, dry.samples.getNumSamples()), 0.1f);

    // It fades out: the chord still sounds half a second before the end, the last 5 ms are
    // below -60 dBFS, and no step appears between the two.
    const int length = dry.samples.getNumSamples();
    // At 48 kHz 24000 samples are half a second. The level is the peak over 50 ms from there, so a
    // zero crossing at one sample cannot make the chord look silent.
    EXPECT_GT (dry.samples.getMagnitude (length - 24000, 2400), 0.01f);
    EXPECT_LT (dry.samples.getMagnitude (length - 240, 240), 0.001f);

    // Each program rings out for as long as it sounds, within the automatic tail's limit.
    std::map<juce::String, int> lengths;
    for (const auto& name : names)
    {
        if (name == "00-dry.wav")
            continue;

        SCOPED_TRACE (name.toStdString());
        const auto rendered = readAudio (file ("demo").getChildFile (name));
        ASSERT_TRUE (rendered.valid);
        EXPECT_EQ (rendered.samples.getNumChannels(), 2);
        // Longer than the dry signal means that a tail was added; shorter than 60 s beyond it
        // means that the tail ended by itself and did not run into the limit.
        EXPECT_GT (rendered.samples.getNumSamples(), dry.samples.getNumSamples());
        EXPECT_LT (rendered.samples.getNumSamples(), dry.samples.getNumSamples() + 60 * 48000);
        // Kept for the comparison below, where the direct render needs to know how long a tail the
        // automatic rule chose.
        lengths[name] = rendered.samples.getNumSamples();
    }

    // Each file holds the program its name says, from the dry signal beside it.
    for (const int number : { 2, 13 })
    {
        const auto name = factoryProgramNames[(size_t) number - 1];
        // Rebuilds the file name from the program's name. " / " has to be replaced before single
        // spaces, or the slash would remain between two hyphens and act as a folder separator.
        const auto fileName = juce::String (number).paddedLeft ('0', 2) + "-"
                              + juce::String (name).toLowerCase().replace (" / ", "-").replace (" ", "-") + ".wav";
        SCOPED_TRACE (fileName.toStdString());

        // The tail is taken from the rendered file itself, so this compares the sound, not the
        // choice of the end. Where an automatic tail must end is checked by
        // TheDefaultTailLastsAsLongAsTheEffectStillSounds.
        const double tail = (double) (lengths[fileName] - dry.samples.getNumSamples()) / 48000.0;
        const auto expected = renderDirect (dry.samples, 48000.0, program (number).withTail (tail));
        expectSameAudio (readAudio (file ("demo").getChildFile (fileName)), expected, 48000.0, quantisation (24));
    }
}

TEST_F (RenderCli, BadInputExitsWithTwoAndWritesNothing)
{
    writeWav (file ("in.wav"), testSignal (2, 2000, 48000.0), 48000.0);
    // Valid audio at another rate than in.wav: it serves the rate mismatch row and, as both CV and
    // OUT, one of the rows on overwriting an input.
    writeWav (file ("cv44.wav"), testSignal (1, 2000, 44100.0), 44100.0);
    file ("garbage.wav").replaceWithText ("this is not audio at all, just text with a .wav name\n");
    // Well-formed XML with a real parameter in it; only the case of the root's name is wrong, so
    // it is refused for the root alone and not for its syntax.
    file ("wrong-root.xml").replaceWithText ("<?xml version=\"1.0\"?>\n<parameters><PARAM id=\"feedback\" value=\"0.5\"/></parameters>\n");
    file ("not-xml.xml").replaceWithText ("feedback = 0.5\n");
    // Stands in for a file in three ways: as IN, as a preset, and as a detour in "sub/../in.wav",
    // which names the input by another spelling.
    ASSERT_TRUE (file ("sub").createDirectory().wasOk());

    struct Case { juce::StringArray arguments; const char* message; };
    // The message is the part of the error that identifies the cause. In the row with both
    // --program and a broken preset, the expected complaint is the conflict of the two options,
    // not the preset's content.
    const Case cases[] {
        { { "{dir}/missing.wav", "{dir}/out.wav" },                       "does not exist" },
        { { "{dir}/garbage.wav", "{dir}/out.wav" },                       "is not an audio file" },
        { { "{dir}/sub", "{dir}/out.wav" },                               "is not a file" },
        { { "{dir}/in.wav", "{dir}/out.mp3" },                            "unknown output format '.mp3'" },
        { { "{dir}/in.wav", "{dir}/out" },                                "unknown output format" },
        { { "{dir}/in.wav", "{dir}/in.wav" },                             "never overwrites its input" },
        { { "{dir}/in.wav", "{dir}/sub/../in.wav" },                      "never overwrites its input" },
        { { "{dir}/in.wav", "{dir}/cv44.wav", "--cv", "{dir}/cv44.wav" }, "never overwrites its input" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--set", "feedbak=0.5" },    "unknown parameter ID 'feedbak'; valid IDs: delayTime, effectMode," },
        { { "{dir}/in.wav", "{dir}/out.wav", "--set", "feedback=lots" },  "value 'lots' for feedback is not a number" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--set", "feedback=nan" },   "is not a number" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--set", "effectMode=Chorus" }, "value 'Chorus' for effectMode is not a number nor one of: BBD Delay, Flanger, Vintage Ensemble" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--tail", "forever" },       "--tail takes seconds from 0 to 3600 or 'auto'" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--tail", "-1" },            "--tail takes seconds" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--set", "feedback" },       "--set needs ID=VALUE" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--program", "17" },         "program 17 is out of range" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--program", "0" },          "program 0 is out of range" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--program", "Tape" },       "no factory program is named 'Tape'" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--preset", "{dir}/wrong-root.xml" }, "is not a valid preset" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--preset", "{dir}/not-xml.xml" },    "is not a valid preset" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--preset", "{dir}/none.xml" },       "does not exist" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--preset", "{dir}/sub" },            "preset {dir}/sub is a folder, not a preset file" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--cv", "{dir}/cv44.wav" },  "is at 44100 Hz but IN is at 48000 Hz" },
        { { "{dir}/in.wav", "{dir}/out.flac", "--bits", "32f" },          "32f is for WAV only" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--bits", "20" },            "--bits must be 8, 16, 24 or 32f" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--tempo", "fast" },         "tempo 'fast' is not a positive number" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--block", "0" },            "block size '0' is not a whole number" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--plot", "{dir}/plot.jpg" }, "--plot writes PNG" },
        { { "{dir}/in.wav", "{dir}/nowhere/out.wav" },                    "does not exist" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--program", "1", "--preset", "{dir}/wrong-root.xml" }, "give only one" },
        { { "{dir}/in.wav", "{dir}/out.wav", "--loud" },                  "unknown option --loud" },
        { { "{dir}/in.wav" },                                             "need IN and OUT" },
    };

    // Taken once all input files exist, so any later difference comes from vesk-render.
    const auto before = filesIn (folder);
    const auto contents = [] (const juce::File& f) { juce::MemoryBlock data; f.loadFileAsData (data); return data; };
    // The folder listing holds names only and would not show an input overwritten in place, so its
    // bytes are kept for comparison as well.
    const auto inputBytes = contents (file ("in.wav"));

    for (const auto& c : cases)
    {
        juce::StringArray arguments;
        for (auto argument : c.arguments)
            arguments.add (argument.replace ("{dir}", folder.getFullPathName()));

        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto run = runRender (arguments);

        // Exit code 2 stands for input or options that were refused; a write that fails while
        // rendering gives 1.
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.text.contains (juce::String (c.message).replace ("{dir}", folder.getFullPathName()))) << run.text;
        EXPECT_TRUE (run.text.startsWith ("vesk-render: error: ")) << run.text;
        // The first newline must also be the last character, which makes the text exactly one
        // line. Empty text would pass here, with -1 on both sides, but fails the check of the
        // prefix just above.
        EXPECT_EQ (run.text.indexOfChar ('\n'), run.text.length() - 1) << "one line: " << run.text;

        // Nothing new in the folder, not even a temporary, and the input untouched.
        EXPECT_EQ (filesIn (folder), before);
        EXPECT_TRUE (contents (file ("in.wav")) == inputBytes);
    }
}

TEST_F (RenderCli, ListingsNameEveryProgramAndParameter)
{
    // The listings are expected on standard output; the other tests read the error stream.
    const auto programs = runRender ({ "--list-programs" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (programs.exitCode, 0);
    // The final newline is cut off first, as it would otherwise count as one more, empty line.
    const auto programLines = juce::StringArray::fromLines (programs.text.trimEnd());
    ASSERT_EQ (programLines.size(), numFactoryPrograms);
    // What follows the first space must be the program's name, in the order of
    // factoryProgramNames. A line therefore has to start with its number column and must not be
    // indented.
    for (int i = 0; i < numFactoryPrograms; ++i)
        EXPECT_EQ (programLines[i].fromFirstOccurrenceOf (" ", false, false).trim(), juce::String (factoryProgramNames[(size_t) i]));

    const auto params = runRender ({ "--list-params" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (params.exitCode, 0);
    auto lines = juce::StringArray::fromLines (params.text.trimEnd());
    // A heading line and 38 parameters. Parameter number i is thus found in line i + 1, which the
    // lookups below rely on.
    ASSERT_EQ (lines.size(), 1 + 38);

    struct Row { int index; const char* id; const char* name; const char* range; const char* defaultValue; };
    const Row rows[] {
        { 0, "delayTime", "Delay Time", "0 to 1", "0.42" },
        { 1, "effectMode", "Effect Mode", "0 to 2", "0" },
        { 12, "phaseInvert", "Out-of-Phase Chorus", "0 to 1", "1" },
        { 18, "fast", "Fast Hz", "0.1 to 15, step 0.001", "5.2" },
        { 25, "bias", "Bias", "-0.5 to 0.5, step 0.001", "0.12" },
        { 37, "cross", "Cross return", "0 to 1, step 1", "0" },
    };

    for (const auto& row : rows)
    {
        const auto line = lines[row.index + 1];
        SCOPED_TRACE (line.toStdString());
        // Parameter names may contain spaces and spread over several fields, so only the first two
        // columns, number and ID, are compared by position; name, range and default are searched
        // for in the whole line.
        auto fields = juce::StringArray::fromTokens (line, " ", {});
        fields.removeEmptyStrings();
        fields.trim();
        // Fatal, because the two lines below index into the fields.
        ASSERT_GE (fields.size(), 5);
        EXPECT_EQ (fields[0], juce::String (row.index));
        EXPECT_EQ (fields[1], row.id);
        EXPECT_TRUE (line.contains (row.name));
        // The double spaces are the gaps between columns and tie the match to a whole column: "0
        // to 1" alone would also be found in "0 to 1, step 1".
        EXPECT_TRUE (line.contains (juce::String ("  ") + row.range + "  "));
        EXPECT_TRUE (line.contains (juce::String ("  ") + row.defaultValue));
    }

    // Value names, the same that --set takes, and the one unit a plain value carries.
    struct Named { int index; const char* text; };
    const Named named[] {
        { 1, "0 BBD Delay, 1 Flanger, 2 Vintage Ensemble" },
        { 12, "0 off, 1 on" },
        { 29, "0 Sine, 1 Triangle, 2 Saw, 3 Square, 4 Random, 5 S & H" },
        { 35, "0 Both, 1 Output, 2 Return" },
        { 37, "0 Off, 1 On" },
        { 18, "  Hz" },
    };
    for (const auto& n : named)
        EXPECT_TRUE (lines[n.index + 1].contains (n.text)) << lines[n.index + 1] << "\nlacks " << n.text;
}

TEST_F (RenderCli, VersionAndHelpSayWhatTheProgramIsAndTakes)
{
    const auto version = runRender ({ "--version" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (version.exitCode, 0);
    // Compares the entire output, so any extra text beside the version would fail.
    EXPECT_EQ (version.text, juce::String ("vesk-render ") + VESK_PROJECT_VERSION + "\n");

    const auto help = runRender ({ "--help" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (help.exitCode, 0);
    for (const auto* text : { "--version", "--tail SECONDS", "--tail auto", "8000 to 384000 Hz", "effectMode=Flanger" })
        EXPECT_TRUE (help.text.contains (text)) << text;
}

TEST_F (RenderCli, TheDefaultTailLastsAsLongAsTheEffectStillSounds)
{
    // The rule the help states: the render ends once the effect holds nothing above -90 dBFS
    // and its output has stayed below that for 100 ms; it never cuts an echo that comes later.
    const float quiet = (float) std::pow (10.0, -90.0 / 20.0);
    // A low rate keeps the long renders cheap: the 25 s reference is 400000 samples per channel,
    // and the hold of 100 ms is 1600.
    const double rate = 16000.0;
    const int hold = (int) (0.1 * rate), reference = (int) (25.0 * rate);

    struct Case { const char* what; int program; juce::StringArray options; };
    const Case cases[] {
        // 20 ms of sound, then silence between echoes 200 ms apart: the output is exactly 0
        // there, while the line still holds every echo to come.
        { "echoes with silence between them", 5, {} },
        { "the same, asked for by name", 5, { "--tail", "auto" } },
        { "no delay line in the sound", 15, {} },
        { "flanger with strong feedback", 13, {} },
        { "ensemble", 9, {} },
    };

    // 320 samples of a mono sine. Being this short, it is over well before the first of the echoes
    // returns.
    juce::AudioBuffer<float> hit (1, (int) (0.02 * rate));
    for (int i = 0; i < hit.getNumSamples(); ++i)
        hit.setSample (0, i, 0.5f * (float) std::sin (i * 0.3));
    writeWav (file ("hit.wav"), hit, rate);

    // The direct render is 25 s of sound: one per program, shared by the cases that ask for it.
    std::map<int, juce::AudioBuffer<float>> directRenders;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray arguments { path ("hit.wav"), path ("out.wav"), "--program", juce::String (c.program), "--bits", "32f" };
        arguments.addArray (c.options);
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.text;

        const auto rendered = readAudio (file ("out.wav"));
        ASSERT_TRUE (rendered.valid);
        const int length = rendered.samples.getNumSamples();
        // try_emplace adds an empty buffer only for a program not seen yet, and `firstTime` says
        // whether it did. The two rows for program 5 therefore share one reference render.
        auto [direct, firstTime] = directRenders.try_emplace (c.program);
        if (firstTime)
            direct->second = renderDirect (hit, rate, program (c.program).withTail ((double) reference / rate));
        const auto& full = direct->second;
        // Shows that the render ended before the 25 s reference did. It also guards the copy
        // below, which takes `length` samples out of `full`.
        ASSERT_LT (length, full.getNumSamples()) << "the tail ran to its limit";

        // The reference is cut to the rendered length: up to the point where vesk-render stopped,
        // both must hold the same sound.
        juce::AudioBuffer<float> expected (2, length);
        for (int ch = 0; ch < 2; ++ch)
            expected.copyFrom (ch, 0, full, ch, 0, length);
        expectSameAudio (rendered, expected, rate, quantisation (32));

        // Nothing above -90 dBFS follows the end, and the last sound above it lies at least
        // 100 ms before the end.
        int lastLoud = -1;
        // Searches the whole reference and not just the rendered part, so an echo that comes after
        // the cut is found too and makes the check below fail.
        for (int i = 0; i < full.getNumSamples(); ++i)
            if (std::abs (full.getSample (0, i)) > quiet || std::abs (full.getSample (1, i)) > quiet)
                lastLoud = i;
        // lastLoud is an index, hence the + 1: with the last loud sample at 7999, the file must
        // hold at least 8000 + 1600 = 9600 samples. A longer file passes as well; the check is
        // only that nothing was cut too early.
        EXPECT_GE (length, lastLoud + 1 + hold) << "the last sound above -90 dBFS is at " << lastLoud / rate << " s";
    }
}

TEST_F (RenderCli, ATailThatNeverDiesStopsAtItsLimitAndSaysSo)
{
    // Full feedback keeps the echoes going for ever: the render stops 60 s after the input and
    // warns that the effect still sounds there.
    const double rate = 8000.0;
    // 0.1 s at 8000 Hz, the lowest rate the help names, so that even a full 60 s tail is only
    // 480000 samples per channel.
    writeWav (file ("in.wav"), testSignal (1, 800, rate), rate);

    // No --tail is given, which leaves the automatic tail in charge; feedback=1 takes precedence
    // over the program's own value.
    const auto run = runRender ({ path ("in.wav"), path ("out.wav"), "--program", "5", "--set", "feedback=1" });
    ASSERT_EQ (run.exitCode, 0) << run.text;
    EXPECT_TRUE (run.text.contains ("vesk-render: warning: the tail stops at the 60 s limit of --tail auto while the effect "
                                    "still sounds (")) << run.text;
    EXPECT_TRUE (run.text.contains (" dBFS RMS over its last second)")) << run.text;

    const auto rendered = readAudio (file ("out.wav"));
    ASSERT_TRUE (rendered.valid);
    const int length = rendered.samples.getNumSamples();
    // The limit counts from the end of the input and is met to the sample: 800 + 480000.
    EXPECT_EQ (length, 800 + 60 * 8000);

    // The level it names is that of the last second, both channels together.
    double squares = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = length - 8000; i < length; ++i)
            squares += std::pow ((double) rendered.samples.getSample (ch, i), 2.0);
    // 8000 samples in each of two channels make 16000 squares. The logarithm of their mean times
    // 10 equals 20 times that of the RMS value, so a mean square of 0.01 is -20 dBFS.
    const double level = 10.0 * std::log10 (squares / 16000.0);
    // Well above the -90 dBFS at which a tail counts as finished, so the render really was stopped
    // by the limit.
    EXPECT_GT (level, -40.0);
    const auto named = run.text.fromFirstOccurrenceOf ("still sounds (", false, false).upToFirstOccurrenceOf (" dBFS", false, false);
    // The tolerance leaves room for a level printed with one decimal, which can be off by 0.05 dB.
    EXPECT_NEAR (named.getDoubleValue(), level, 0.06) << named;
}

TEST_F (RenderCli, WordsOf16BitsOrFewerAreDitheredUnlessAskedNot)
{
    // A sine a third of a step high: rounded, it turns into steps; dithered with triangular
    // noise of one step either way, it stays whole in a steady noise of half a step RMS, the
    // noise floor of the word (-96.3 dBFS at 16 bits, -48.2 at 8).
    const double rate = 48000.0;
    struct Case { const char* bits; bool dithered; };
    const Case cases[] {
        { "16", true }, { "8", true },
        { "16", false }, { "8", false }, { "24", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + (c.dithered ? " bits, dithered" : " bits, --no-dither"));
        const int bits = juce::String (c.bits).getIntValue();
        // The size of one step of the word with full scale at 1.0: 1/32768 at 16 bits and 1/128 at
        // 8 bits.
        const double step = std::ldexp (1.0, 1 - bits);

        juce::AudioBuffer<float> sine (2, (int) rate);
        for (int i = 0; i < sine.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                sine.setSample (ch, i, (float) (step / 3.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate)));
        // Written as 32-bit float, since a sine of a third of a step would not survive in an input
        // file of the tested word length.
        writeWav (file ("in.wav"), sine, rate);

        // The dry signal alone at unity gain: the output is the input, give or take the limiter.
        const auto dryOnly = configured ([] (VeskAudioProcessor& p) { setPlain (p, "dryWet", 0.0f); setPlain (p, "output", 1.0f); });
        // The reference is what the processor puts out, not the sine itself, so whatever the
        // effect still does to the dry signal is not counted as an error of the word length.
        const auto expected = renderDirect (sine, rate, dryOnly.withoutTail());

        juce::StringArray arguments { path ("in.wav"), path ("out.wav"), "--set", "dryWet=0", "--set", "output=1",
                                      "--no-tail", "--bits", c.bits };
        if (! c.dithered)
            arguments.add ("--no-dither");
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.text;
        const auto rendered = readAudio (file ("out.wav"));
        ASSERT_TRUE (rendered.valid);
        ASSERT_EQ (rendered.samples.getNumSamples(), expected.getNumSamples());

        if (! c.dithered)
        {
            // Bit for bit what the format's writer makes of the samples on its own.
            writeWav (file ("expected.wav"), expected, rate, bits);
            const auto written = readAudio (file ("expected.wav"));
            // Exactly zero, with no tolerance: both files have gone through the same writer at the
            // same word length, so any difference would come from vesk-render.
            EXPECT_EQ (maxDifference (rendered.samples, written.samples), 0.0f);
            continue;
        }

        double errorSum = 0.0, errorSquares = 0.0, worst = 0.0, kept = 0.0, sinePower = 0.0;
        const int count = 2 * expected.getNumSamples();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const double want = expected.getSample (ch, i), got = rendered.samples.getSample (ch, i);
                // Measured in steps of the word, so the same limits below hold for 8 and for 16
                // bits.
                const double error = (got - want) / step;
                errorSum += error;
                errorSquares += error * error;
                worst = std::max (worst, std::abs (error));
                kept += got * want;
                sinePower += want * want;
            }

        // Rounding to the nearest step has a mean error of 0; cutting the words off instead would
        // lean by about half a step.
        EXPECT_NEAR (errorSum / count, 0.0, 0.02) << "the rounding leans to one side";
        const double floorDb = 20.0 * std::log10 (std::sqrt (errorSquares / count) * step);
        // Triangular noise of one step either way has a variance of 1/6 step squared and rounding
        // adds 1/12. Together that is 1/4, whose root is the half step expected here.
        EXPECT_NEAR (floorDb, 20.0 * std::log10 (0.5 * step), 0.5);
        // The dither moves a sample by at most one step and rounding by at most half a step more.
        EXPECT_LE (worst, 1.5);
        // Projects the output onto the wanted signal: 1 means that the sine came through at full
        // strength. Plain rounding would turn a peak of a third of a step into 0 and bring the
        // ratio to 0.
        EXPECT_NEAR (kept / sinePower, 1.0, 0.05) << "the sine is not kept whole";
    }
}

TEST_F (RenderCli, WritesOnlyToARegularFileOrANewPath)
{
    // A finished file is renamed over its target: over a pipe or a device node it would replace
    // the node (as root, "vesk-render in.wav /dev/null" would replace /dev/null).
    writeWav (file ("in.wav"), testSignal (2, 2000, 48000.0), 48000.0);
    // Has to exist beforehand, so that a pipe can wait in it under the name of a demo file.
    ASSERT_TRUE (file ("demo").createDirectory().wasOk());

    struct Case
    {
        const char* what;
        const char* target;            // made by `make`, below the test's folder
        std::function<bool (const juce::File&)> make; // false: this machine cannot make it
        juce::StringArray arguments;   // "{target}" names it
        const char* message;
    };

    const auto pipe = [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; };
    // The link row expects "is a device", so the check must look at what the link leads to. Making
    // a device node usually takes root rights; where that fails, `make` returns false and the row
    // is skipped.
    const Case cases[] {
        { "OUT is a named pipe", "out.wav", pipe, { "{in}", "{target}" }, "OUT {target} is a named pipe" },
        { "OUT is a link to /dev/null", "null.wav",
          [] (const juce::File& f) { return juce::File ("/dev/null").createSymbolicLink (f, false); },
          { "{in}", "{target}" }, "OUT {target} is a device" },
        { "OUT is a device node", "device.wav",
          [] (const juce::File& f) { return ::mknod (f.getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev (1, 3)) == 0; },
          { "{in}", "{target}" }, "OUT {target} is a device" },
        { "the plot is a named pipe", "plot.png", pipe, { "{in}", "{out}", "--plot", "{target}" }, "--plot {target} is a named pipe" },
        { "a demo file is a named pipe", "demo/05-dub-return.wav", pipe, { "--demo", "{demo}" },
          "--demo file {target} is a named pipe" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = file (c.target);
        if (! c.make (target))
        {
            std::printf ("skipped on this machine: %s\n", c.what);
            continue;
        }

        // lstat describes the node itself and does not follow a link, so a link that had been
        // replaced by a regular file would show.
        struct stat before {};
        ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &before), 0);
        // Taken after the target was made, so the target is part of the listing.
        const auto filesBefore = filesIn (target.getParentDirectory());

        juce::StringArray arguments;
        for (auto argument : c.arguments)
            arguments.add (argument.replace ("{in}", path ("in.wav")).replace ("{out}", path ("out-plotted.wav"))
                                   .replace ("{demo}", path ("demo")).replace ("{target}", target.getFullPathName()));
        const auto run = runRender (arguments);

        EXPECT_EQ (run.exitCode, 2) << run.text;
        EXPECT_TRUE (run.text.contains (juce::String (c.message).replace ("{target}", target.getFullPathName())
                                        + "; vesk-render writes only to a regular file or a new path")) << run.text;

        // The node is as it was, and nothing else was written beside it.
        struct stat after {};
        ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &after), 0);
        EXPECT_EQ (after.st_mode, before.st_mode);
        // The type is part of the mode, and a file renamed over the node would bring its own
        // inode, so the two comparisons together show a replacement.
        EXPECT_EQ (after.st_ino, before.st_ino);
        // For the demo row this covers the whole demo folder: the pipe bears the name of the sixth
        // file, yet the five before it must not have been written either.
        EXPECT_EQ (filesIn (target.getParentDirectory()), filesBefore);
        // In the plot row OUT itself is a valid new path; it must still not appear when the plot's
        // target is refused.
        EXPECT_FALSE (file ("out-plotted.wav").exists());
        // Removes the node so that the next row starts without it.
        target.deleteFile();
    }
}

TEST_F (RenderCli, AWriteThatFailsIsNeverReportedAsWritten)
{
    writeWav (file ("in.wav"), testSignal (2, 14400, 48000.0), 48000.0); // 0.3 s: 57644 bytes at 16 bits

    struct Case
    {
        const char* what;
        const char* reason;
        juce::String outFolder;          // where OUT goes
        juce::String plotFolder;         // where --plot goes; none when empty
        // Called right before the row's run, and free to change the machine, for instance by
        // mounting a disk; the rows therefore depend on being run in order.
        std::function<bool()> prepare;   // false: this machine cannot set the case up
        juce::String commandPrefix;      // a shell prefix that limits the run
    };

    const auto disk = file ("small-disk");

    // The small disk goes away however the test ends, before the folder is removed.
    struct Unmount
    {
        juce::File mountPoint;
        ~Unmount()
        {
            juce::ChildProcess unmount;
            // If the folder was never made there is nothing to undo. If the mount itself failed,
            // umount fails as well, which is harmless, as its result is not looked at.
            if (mountPoint.isDirectory() && unmount.start (juce::StringArray { "umount", mountPoint.getFullPathName() }))
                unmount.waitForProcessToFinish (10000);
        }
    } unmountAtEnd { disk };
    bool mounted = false;

    // The first row mounts the small disk and leaves it in place, and the third one writes its
    // plot there. `mounted` carries that outcome over, so the third row is skipped when the first
    // could not be set up.
    const Case cases[] {
        { "a 100 KiB disk with 60 KiB used fills up at the last write", "No space left on device", disk.getFullPathName(), {},
          [&]
          {
              if (! disk.createDirectory().wasOk())
                  return false;
              juce::ChildProcess mount;
              if (! mount.start (juce::StringArray { "mount", "-t", "tmpfs", "-o", "size=100k", "tmpfs", disk.getFullPathName() })
                  || ! mount.waitForProcessToFinish (10000) || mount.getExitCode() != 0)
                  return false;
              // With 60 of 100 KiB taken, at most 40 KiB or 40960 bytes are left, too little for
              // the 57644 bytes of the output. The second row's limit of 40000 bytes is below that
              // size too.
              juce::MemoryBlock filler (60 * 1024, true);
              return mounted = disk.getChildFile ("filler").replaceWithData (filler.getData(), filler.getSize());
          }, {} },
        { "a file size limit cuts the file", "File too large", folder.getFullPathName(), {},
          [] { return true; }, "exec prlimit --fsize=40000 -- " },
        { "the plot does not fit on its disk", "No space left on device", folder.getFullPathName(), disk.getFullPathName(),
          [&] { return mounted; }, {} },
    };

    int ran = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (! c.prepare())
        {
            std::printf ("skipped on this machine: %s\n", c.what);
            continue;
        }
        ++ran;

        // An older OUT is there: a failed render must leave it as it was.
        const auto out = juce::File (c.outFolder).getChildFile ("out.wav");
        // A default File stands for "no plot" from here on, and is compared against in the checks
        // below.
        const auto plot = c.plotFolder.isEmpty() ? juce::File() : juce::File (c.plotFolder).getChildFile ("plot.png");
        ASSERT_TRUE (out.replaceWithText ("the previous render"));
        // Includes the older out.wav, so a temporary file left beside it makes the listings
        // differ.
        const auto before = filesIn (out.getParentDirectory());
        const auto plotFolderBefore = plot == juce::File() ? juce::StringArray() : filesIn (plot.getParentDirectory());

        // The shell receives the program as $0 and its arguments as "$@", so no path is pasted
        // into the script and none needs escaping. Only the prefix, which may set a limit for the
        // run, is part of the script's text.
        juce::StringArray command { "/bin/sh", "-c", c.commandPrefix + "\"$0\" \"$@\"", VESK_RENDER_PATH,
                                    path ("in.wav"), out.getFullPathName(), "--bits", "16", "--no-tail" };
        if (plot != juce::File())
            command.addArray ({ "--plot", plot.getFullPathName() });
        // `command` already contains the shell and the program, so nothing must be put in front of
        // it.
        const auto run = runRender (command, juce::ChildProcess::wantStdErr, false);

        // With a plot in the row it is the plot that fails, not OUT, and the error must name that
        // file.
        const auto failing = plot != juce::File() ? plot : out;
        EXPECT_EQ (run.exitCode, 1) << run.text;
        EXPECT_TRUE (run.text.contains ("vesk-render: error: could not write " + failing.getFullPathName() + ": " + c.reason)) << run.text;
        EXPECT_FALSE (run.text.contains ("wrote")) << run.text;
        // The listing would not show changed content, so the old text is read back. In the plot
        // row OUT would have fitted, which means that it must not be put in place before the plot
        // has succeeded.
        EXPECT_EQ (out.loadFileAsString(), juce::String ("the previous render"));
        EXPECT_EQ (filesIn (out.getParentDirectory()), before) << "a temporary was left behind";
        if (plot != juce::File())
        {
            EXPECT_EQ (filesIn (plot.getParentDirectory()), plotFolderBefore) << "a temporary plot was left behind";
        }
    }

    if (ran == 0)
        GTEST_SKIP() << "no way to make a write fail here";
}

TEST_F (RenderCli, PlotDrawsAllFivePanels)
{
    writeWav (file ("in.wav"), testSignal (2, 24000, 48000.0), 48000.0);

    const auto run = runRender ({ path ("in.wav"), path ("out.wav"), "--program", "9", "--plot", path ("plot.png") });
    ASSERT_EQ (run.exitCode, 0) << run.text;
    EXPECT_TRUE (file ("out.wav").existsAsFile());

    const auto image = juce::ImageFileFormat::loadFrom (file ("plot.png"));
    ASSERT_TRUE (image.isValid());
    // The size is fixed and the band limits below are worked out from it: (1250 - 100) / 5 gives
    // bands of 230 rows.
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 1250);

    // Below the title, five bands of equal height: each must hold some of the amber trace
    // (the left channel, a spectrum curve or the spectrogram), so none came out empty.
    const int top = 100, bandHeight = (image.getHeight() - top) / 5;
    for (int band = 0; band < 5; ++band)
    {
        int amber = 0;
        for (int y = top + band * bandHeight; y < top + (band + 1) * bandHeight; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Counts a pixel as amber when it is bright in red and green and red lies well
                // above blue. Grey and cream fail the last condition, so text and frames do not
                // fill a band.
                amber += c.getRed() > 150 && c.getRed() - c.getBlue() > 90 && c.getGreen() > 100 ? 1 : 0;
            }

        // Out of 1200 x 230 = 276000 pixels 200 are few, but more than a stray mark would give.
        EXPECT_GT (amber, 200) << "band " << band;
    }
}

TEST_F (RenderCli, SpectrogramShowsEachToneAtItsTimeOnALogFrequencyAxis)
{
    // Three tones in turn, a factor of four apart: on a log axis their ridges are equally
    // spaced, and each holds for a third of the time.
    const double rate = 48000.0;
    const int third = 24000;
    juce::AudioBuffer<float> tones (1, 3 * third);
    const double hz[] { 500.0, 2000.0, 8000.0 };
    // Each tone lasts half a second and so runs a whole number of cycles, 250 for the first. The
    // next tone starts at a zero crossing, without a click that would smear over the spectrogram.
    for (int i = 0; i < tones.getNumSamples(); ++i)
        tones.setSample (0, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz[i / third] * i / rate)));
    writeWav (file ("tones.wav"), tones, rate);

    // Dry only, no tail: the output is the tones themselves.
    const auto run = runRender ({ path ("tones.wav"), path ("out.wav"), "--set", "dryWet=0", "--no-tail", "--plot", path ("plot.png") });
    ASSERT_EQ (run.exitCode, 0) << run.text;
    const auto image = juce::ImageFileFormat::loadFrom (file ("plot.png"));
    ASSERT_TRUE (image.isValid());

    // The spectrogram is the lowest panel: find its columns and, in each, the brightest row.
    const int top = image.getHeight() - (image.getHeight() - 100) / 5;
    // Loud levels are drawn in warm colours (red well above blue); the labels' cream and grey
    // text is not, so it never counts as a ridge.
    const auto brightness = [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return c.getRed() - c.getBlue() > 80 ? c.getRed() + c.getGreen() + c.getBlue() : 0;
    };

    std::vector<int> ridge;
    int firstColumn = -1;
    // The margins of 75 columns on both sides keep the search away from the edges of the image,
    // beside the panel.
    for (int x = 75; x < image.getWidth() - 75; ++x)
    {
        int best = top, bestValue = -1;
        for (int y = top; y < image.getHeight() - 20; ++y)
            if (brightness (x, y) > bestValue)
                bestValue = brightness (x, y), best = y;

        // Columns without a clearly loud pixel are left out; the highest possible sum is 765.
        if (bestValue > 400)
        {
            if (firstColumn < 0)
                firstColumn = x;
            // Holds one row per accepted column, in order of time. Positions along the ridge stand
            // for positions in time as long as the accepted columns lie close together.
            ridge.push_back (best);
        }
    }

    // The search covers 1050 columns, so more than half must show a ridge. It also makes sure that
    // rowAt has something to index.
    ASSERT_GT (ridge.size(), 600u);
    const auto rowAt = [&] (double fraction) { return ridge[(size_t) (fraction * (double) ridge.size())]; };
    // The middle of each third, away from the changes of tone, where two ridges could overlap.
    // rowAt needs a fraction below 1.
    const int low = rowAt (1.0 / 6.0), middle = rowAt (0.5), high = rowAt (5.0 / 6.0);

    // Rows count downwards, so a lower tone has the larger row number.
    EXPECT_GT (low, middle);
    EXPECT_GT (middle, high);
    // Both pairs of tones are a factor of four apart, which on a log axis is the same distance. On
    // a linear axis the steps of 1500 Hz and 6000 Hz would differ fourfold.
    EXPECT_NEAR (low - middle, middle - high, 3) << "rows " << low << ", " << middle << ", " << high;

    // The tone changes a third and two thirds of the way along.
    struct Moment { double fraction; int row; };
    // Pairs of points just before and after 1/3 and 2/3. The row must be exactly that of the
    // middle of the tone, so the ridges are level and the changes fall between the points.
    for (const auto& m : { Moment { 0.30, low }, Moment { 0.37, middle }, Moment { 0.63, middle }, Moment { 0.70, high } })
        EXPECT_EQ (rowAt (m.fraction), m.row) << m.fraction;
}

TEST_F (RenderCli, AxisLabelsStayInTheirPanelsAndReadOverTheSpectrogram)
{
    // 11.05 s of loud noise: the 11 s tick lies just inside the right edge, where its label
    // cannot fit, and the spectrogram is bright behind every time label.
    const double rate = 8000.0;
    juce::AudioBuffer<float> noise (1, (int) (11.05 * rate));
    // A fixed seed, so that the picture and the pixel counts below are the same on every run.
    juce::Random random (3);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, 0.5f * (random.nextFloat() - 0.5f));
    writeWav (file ("noise.wav"), noise, rate);

    const auto run = runRender ({ path ("noise.wav"), path ("out.wav"), "--set", "dryWet=0", "--no-tail", "--plot", path ("plot.png") });
    ASSERT_EQ (run.exitCode, 0) << run.text;
    const auto image = juce::ImageFileFormat::loadFrom (file ("plot.png"));
    ASSERT_TRUE (image.isValid());

    // The panels are framed in their border colour: find the rows each frame's left column spans
    // (a curve drawn at the panel's edge may cover a pixel of it) and, halfway down, its right
    // column, where the background begins.
    const juce::Colour border (0xff4a4337), background (0xff15130f), grid (0xff332e26);
    // `right` is 0 until the right edge has been found, and the search below uses that as its sign
    // to go on.
    struct Frame { int right, top, bottom; };
    std::vector<Frame> frames;
    // The column of the plot's left frame line, fixed by its layout. If the layout moves, the
    // count of five frames fails before anything else is judged.
    const int leftColumn = 79;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const bool onBorder = image.getPixelAt (leftColumn, y) == border;
        // Starts a new frame only after a real gap. With the last border pixel at row 200, one at
        // 203 still belongs to the same frame and one at 204 opens the next, so up to two covered
        // pixels are bridged.
        if (onBorder && (frames.empty() || frames.back().bottom < y - 3))
            frames.push_back ({ 0, y, y });
        if (onBorder)
            frames.back().bottom = y;
    }
    ASSERT_EQ (frames.size(), 5u);
    for (auto& frame : frames)
    {
        const int middle = (frame.top + frame.bottom) / 2;
        // The right edge is a border pixel directly followed by background. Demanding both passes
        // over pixels of the border colour inside the panel.
        for (int x = leftColumn + 1; x + 1 < image.getWidth() && frame.right == 0; ++x)
            if (image.getPixelAt (x, middle) == border && image.getPixelAt (x + 1, middle) == background)
                frame.right = x;
    }

    // Beside every panel, in the rows of its axis labels, nothing but the background: no label
    // runs out of its panel towards the colour scale.
    for (size_t panel = 0; panel < frames.size(); ++panel)
    {
        SCOPED_TRACE ("panel " + std::to_string (panel));
        int drawn = 0;
        // A strip 17 rows high and 7 columns wide just outside the right edge, level with the axis
        // labels; a label that ran over would leave pixels of another colour in it.
        for (int y = frames[panel].bottom - 17; y < frames[panel].bottom; ++y)
            for (int x = frames[panel].right + 1; x < frames[panel].right + 8; ++x)
                drawn += image.getPixelAt (x, y) == background ? 0 : 1;
        EXPECT_EQ (drawn, 0);
    }

    // In the spectrogram, each time label sits on a dark backing: right of each tick's grid
    // line, at the bottom, most pixels are dark although the noise behind them is bright.
    const auto& spectrogram = frames.back();
    // Above the label rows examined below, so that a label's backing cannot hide the grid line
    // that is searched for here.
    const int gridRow = spectrogram.bottom - 25;
    int labels = 0;
    // Ticks within 40 columns of the right edge are passed over, because there may be no label
    // beside them, as with the one at 11 s.
    for (int x = leftColumn + 1; x + 40 < spectrogram.right; ++x)
    {
        if (image.getPixelAt (x, gridRow) != grid)
            continue;

        int dark = 0, count = 0;
        // A window of 10 rows by 17 columns to the right of the grid line, 170 pixels in all. More
        // than 68 of them must be dark; the rest may be the text itself or noise beyond the end of
        // the backing.
        for (int y = spectrogram.bottom - 14; y < spectrogram.bottom - 4; ++y)
            for (int dx = 3; dx < 20; ++dx, ++count)
            {
                const auto c = image.getPixelAt (x + dx, y);
                dark += c.getRed() + c.getGreen() + c.getBlue() < 180 ? 1 : 0;
            }

        SCOPED_TRACE ("tick at column " + std::to_string (x));
        EXPECT_GT (dark, count * 2 / 5);
        ++labels;
    }
    // Without this the test would pass when no grid line was recognised, as the loop would then
    // have checked nothing.
    EXPECT_GE (labels, 10) << "the grid lines of the ticks were not found";
}

TEST_F (RenderCli, ShortHelpOptionPrintsTheHelp)
{
    const auto shortHelp = runRender ({ "-h" }, juce::ChildProcess::wantStdOut);
    const auto longHelp = runRender ({ "--help" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (shortHelp.exitCode, 0);
    EXPECT_TRUE (shortHelp.text.containsIgnoreCase ("usage: vesk-render IN OUT")) << shortHelp.text;
    // Comparing the whole text means that -h cannot drift away from --help.
    EXPECT_EQ (shortHelp.text, longHelp.text);
}

#ifdef VESK_RENDER_MAN_PAGE
TEST_F (RenderCli, TheManualPageIsMadeFromTheHelp)
{
    // Every option the help lists is an entry of the manual page, which names the version.
    const auto help = runRender ({ "--help" }, juce::ChildProcess::wantStdOut);
    ASSERT_EQ (help.exitCode, 0);
    // A missing file reads as an empty string, which the assertion after it turns into a clear
    // failure.
    const auto page = juce::File (VESK_RENDER_MAN_PAGE).loadFileAsString();
    ASSERT_TRUE (page.isNotEmpty());
    EXPECT_TRUE (page.contains (".TH VESK-RENDER \"1\"")) << page;
    EXPECT_TRUE (page.contains (juce::String ("\"VESK-DEMO ") + VESK_PROJECT_VERSION + "\"")) << page;

    // In the page's roff, "--tail" is written \fB\-\-tail\fR.
    const auto roff = [] (const juce::String& option) { return "\\fB" + option.replace ("-", "\\-") + "\\fR"; };
    int options = 0;
    for (const auto& line : juce::StringArray::fromLines (help.text))
    {
        // An option's entry starts with exactly two spaces and a hyphen; headings and the
        // continuation lines of descriptions do not, and are passed over.
        if (! line.startsWith ("  -"))
            continue;

        ++options;
        // A double space ends the names and begins the description, so "-h, --help  text" is cut
        // to "-h, --help", which is then split at the comma.
        const auto names = line.trim().upToFirstOccurrenceOf ("  ", false, false);
        for (auto name : juce::StringArray::fromTokens (names, ",", {}))
        {
            // Drops the value's placeholder, so that "--tail SECONDS" is looked up as "--tail".
            const auto option = name.trim().upToFirstOccurrenceOf (" ", false, false);
            EXPECT_TRUE (page.contains (roff (option))) << option << " is not in the manual page";
        }
    }
    // Guards the loop above: if the help changed its layout, no line would match and every check
    // in it would be skipped without notice.
    EXPECT_GE (options, 15) << "the help lists its options as \"  --name ...\"";

    for (const auto* text : { "Exit status", "120 bpm", "TPDF", "at most 60 s", "EXAMPLES" })
        EXPECT_TRUE (page.containsIgnoreCase (text)) << text;
}
#endif
