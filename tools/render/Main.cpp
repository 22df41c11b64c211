// vesk-render: the VESK effect on the command line. It runs the very processor the plug-ins
// ship over audio files, offline and block by block as a host does.

#include "AudioFiles.h"
#include "AudioInput.h"
#include "DemoSignal.h"
#include "EffectSettings.h"
#include "OfflineHost.h"
#include "Progress.h"
#include "RenderOptions.h"
#include "SignalPlot.h"

#include "plugin/FactoryPrograms.h"
#include "plugin/Parameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    // main returns one of these codes. badInput goes with 2, mostly for a command line or file
    // that the checks turn down, and failed goes with 1, when set-up, processing or writing breaks
    // off after that.
    enum ExitCode { exitDone = 0, exitFailed = 1, exitBadInput = 2 };

    // Prints the message and hands back the exit code, so a check can end its function with a
    // single return statement.
    int badInput (const std::string& message)
    {
        std::fprintf (stderr, "vesk-render: error: %s\n", message.c_str());
        return exitBadInput;
    }

    int failed (const std::string& message)
    {
        std::fprintf (stderr, "vesk-render: error: %s\n", message.c_str());
        return exitFailed;
    }

    // Notes go to stderr like the errors, which keeps them out of the text that the list options
    // print on stdout.
    void say (const juce::String& line)
    {
        std::fprintf (stderr, "vesk-render: %s\n", line.toRawUTF8());
    }

    void warn (const std::string& line)
    {
        std::fprintf (stderr, "vesk-render: warning: %s\n", line.c_str());
    }

    std::string couldNotWrite (const juce::File& file, const std::string& reason)
    {
        return "could not write " + file.getFullPathName().toStdString() + ": " + reason;
    }

    // A relative path is taken from the working directory, while getChildFile returns an absolute
    // one unchanged. An empty path would give the working directory itself, so callers test the
    // optional paths for empty before they come here.
    juce::File fileFromArgument (const std::string& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    }

    std::string pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    // Keeps two decimals, so 1.5 becomes "1.50 s".
    std::string seconds (double value)
    {
        return juce::String (value, 2).toStdString() + " s";
    }

    std::string bitsLabel (SampleFormat format)
    {
        return format == SampleFormat::int16 ? "16-bit" : format == SampleFormat::int24 ? "24-bit" : "32-bit float";
    }

    /** Checks the program, preset and --set IDs against the real parameter set. */
    std::string resolveSettings (const RenderOptions& options, EffectSettings& settings)
    {
        // Checks run in the order program, preset, values, and the first problem ends them with
        // its one-line reason. An empty string means success. After an error the settings may be
        // partly filled, so callers must drop them.
        std::string error;

        // 0 is free to mean "not found" because factory programs count from 1.
        if (! options.program.empty())
            if ((settings.programNumber = findFactoryProgram (options.program, error)) == 0)
                return error;

        if (! options.presetPath.empty())
        {
            const auto file = fileFromArgument (options.presetPath);
            if ((settings.preset = readPresetFile (file, error)) == nullptr)
                return error;

            settings.presetName = file.getFileName();
        }

        // Values are collected here and not applied, because no processor exists yet. applyTo
        // sends them later, on top of the program or preset.
        for (const auto& [id, text] : options.settings)
        {
            float value = 0.0f;
            if (! readParameterValue (id, text, value, error))
                return error;

            settings.values.emplace_back (juce::String (id), value);
        }

        return {};
    }

    /** Every parameter's plain value in host order, so a verbose log reproduces the sound. */
    juce::String parameterValues (VeskAudioProcessor& processor)
    {
        // Reads the values back from the processor, so it shows what the parameters hold after
        // clamping and snapping, not what was asked for. The pointer is used unchecked, so each ID
        // in parameterSpecs must exist in the parameter tree.
        juce::StringArray values;
        for (const auto& spec : parameterSpecs)
            values.add (juce::String (spec.id) + "="
                        + formatValue (processor.parameters.getRawParameterValue (spec.id)->load()));
        return values.joinIntoString (" ");
    }

    // An empty tempo is a case of its own: OfflineHost then gives the processor no play head at
    // all, rather than one with a default tempo.
    juce::String describeTempo (const HostSetup& setup)
    {
        return setup.tempo ? juce::String (formatValue (*setup.tempo)) + " bpm"
                           : juce::String ("none (no play head)");
    }

    void printNotes (const std::vector<std::string>& notes)
    {
        for (const auto& note : notes)
            say ("note: " + juce::String (note));
    }

    /** The host conditions the options ask for, with a note when the tempo is held in range. */
    HostSetup hostSetup (const RenderOptions& options, double sampleRate)
    {
        // tailSeconds is copied whatever the mode is, but the host reads it only for the fixed
        // mode. An empty tempo in the options stays empty in the setup.
        HostSetup setup;
        setup.sampleRate = sampleRate;
        setup.blockSize = options.blockSize;
        setup.tailMode = options.tail == RenderOptions::Tail::automatic ? TailMode::automatic
                       : options.tail == RenderOptions::Tail::fixed     ? TailMode::fixed
                                                                        : TailMode::reported;
        setup.tailSeconds = options.tailSeconds;
        setup.monoOut = options.monoOut;

        if (options.tempo)
        {
            std::string note;
            setup.tempo = heldTempo (*options.tempo, note);
            // The note is empty when the requested tempo could be used as it is.
            if (! note.empty())
                printNotes ({ note });
        }

        return setup;
    }

    juce::String describeTail (const HostSetup& setup, double reportedSeconds)
    {
        // The switch has no default. The automatic case breaks out to the return below it, which
        // names the limit that getTotalSamples also uses. A fixed tail of 0 reads "off", while a
        // reported tail of 0 reads "0.00 s".
        switch (setup.tailMode)
        {
            case TailMode::reported:  return juce::String (seconds (reportedSeconds));
            case TailMode::fixed:     return setup.tailSeconds > 0.0 ? juce::String (seconds (setup.tailSeconds)) : juce::String ("off");
            case TailMode::automatic: break;
        }
        return "auto (until 100 ms below -90 dBFS, at most " + juce::String (seconds (longestAutomaticTail)) + ")";
    }

    //==============================================================================
    int renderFile (const RenderOptions& options)
    {
        // Works in three stages: check all arguments and files, run the effect block by block into
        // the sink and the optional plot, then put the results in place. Keep new checks in the
        // first stage, so that a bad argument is reported before an output file is begun.
        juce::AudioFormatManager formats;
        registerFormats (formats);

        EffectSettings settings;
        if (const auto error = resolveSettings (options, settings); ! error.empty())
            return badInput (error);

        std::string error;
        const auto in = fileFromArgument (options.inputPath);
        const auto out = fileFromArgument (options.outputPath);

        // Compared before anything is opened for writing. The input is read while the output is
        // being written, so the two must not be one file.
        if (isSameFile (in, out))
            return badInput ("OUT " + pathOf (out) + " is the input file; vesk-render never overwrites its input");

        auto input = openAudioInput (formats, in, "IN", error);
        if (input == nullptr)
            return badInput (error);

        // A plain pointer for short access. The input object keeps ownership and lives until the
        // function returns.
        auto* reader = input->reader.get();

        if (out.isDirectory())
            return badInput ("OUT " + pathOf (out) + " is a folder");

        // The folder of OUT must exist already. Only the demo creates its folder.
        if (! out.getParentDirectory().isDirectory())
            return badInput ("the folder of OUT, " + pathOf (out.getParentDirectory()) + ", does not exist");

        int bitsPerSample = 24;
        auto* format = chooseOutputFormat (formats, out, options.format, bitsPerSample, error);
        if (format == nullptr)
            return badInput (error);

        std::unique_ptr<AudioInput> cvInput;
        juce::File cvFile;
        if (! options.cvPath.empty())
        {
            cvFile = fileFromArgument (options.cvPath);

            if (isSameFile (cvFile, out))
                return badInput ("OUT " + pathOf (out) + " is the CV file; vesk-render never overwrites its input");

            if ((cvInput = openAudioInput (formats, cvFile, "CV file", error)) == nullptr)
                return badInput (error);

            // Both files are read at the same sample positions and nothing here resamples, so the
            // rates must be equal. A 44100 Hz CV file beside a 48000 Hz input would run too fast
            // and drift away from it.
            if (cvInput->reader->sampleRate != reader->sampleRate)
                return badInput ("CV file " + pathOf (cvFile) + " is at " + formatValue (cvInput->reader->sampleRate)
                                 + " Hz but IN is at " + formatValue (reader->sampleRate) + " Hz; resample it first");
        }

        // A default-constructed File stands for "not given", here as for cvFile and plotFile, and
        // each comparison tests for it first. The preset has been read by now, but its file still
        // must not be replaced by the output.
        const auto presetFile = options.presetPath.empty() ? juce::File() : fileFromArgument (options.presetPath);
        if (presetFile != juce::File() && isSameFile (presetFile, out))
            return badInput ("OUT " + pathOf (out) + " is the preset file; vesk-render never overwrites its input");

        juce::File plotFile;
        if (! options.plotPath.empty())
        {
            plotFile = fileFromArgument (options.plotPath);

            if (! plotFile.hasFileExtension ("png"))
                return badInput ("--plot writes PNG: name a .png file, not " + pathOf (plotFile));

            // The plot is compared with each file of this render, OUT included, since both are
            // written in the same run. Entries for a CV file or preset that was not given are
            // skipped.
            for (const auto& other : { in, out, cvFile, presetFile })
                if (other != juce::File() && isSameFile (plotFile, other))
                    return badInput ("--plot " + pathOf (plotFile) + " would overwrite " + pathOf (other));

            if (! plotFile.getParentDirectory().isDirectory())
                return badInput ("the folder of --plot, " + pathOf (plotFile.getParentDirectory()) + ", does not exist");
        }

        // Everything is checked: set the effect up and render.
        for (const auto* opened : { input.get(), cvInput.get() })
            if (opened != nullptr && ! opened->warning.empty())
                warn (opened->warning);

        // A longer CV file gets no warning. The host goes on reading it at the same positions
        // through the tail, so its extra part can still drive the effect there.
        if (cvInput != nullptr && cvInput->length < input->length)
            warn ("CV file " + pathOf (cvFile) + " is shorter than IN (" + std::to_string (cvInput->length) + " against "
                  + std::to_string (input->length) + " samples); CV In gets silence after its end");

        // The processor is declared before the host because the host's destructor still calls it.
        // The settings go in before prepare(), so the effect is prepared with its final parameter
        // values.
        VeskAudioProcessor processor;
        printNotes (settings.applyTo (processor));

        const auto setup = hostSetup (options, reader->sampleRate);

        OfflineHost host (processor, setup, cvInput != nullptr);
        if (! host.prepare())
            return failed ("the effect refused the bus layout " + describeBuses (setup, cvInput != nullptr).toStdString());

        // The sources refer to the opened inputs, which stay owned by this function and must
        // outlive the run.
        FileSource source (*input);
        std::unique_ptr<FileSource> cv;
        if (cvInput != nullptr)
            cv = std::make_unique<FileSource> (*cvInput);

        // Created only after prepare() has succeeded, so a refused bus layout begins no output
        // file. The channel count comes from the host because the output may be mono whatever the
        // input is.
        auto sink = AudioFileSink::create (out, *format, setup.sampleRate, host.getNumOutputChannels(), bitsPerSample, error);
        if (sink == nullptr)
            return badInput (error);

        const auto inputLength = input->length;
        // With an automatic tail these totals are upper limits, as the run may stop earlier. The
        // true length is read from the host after the run.
        const auto totalSamples = host.getTotalSamples (inputLength);
        const auto totalBlocks = host.getTotalBlocks (inputLength);

        if (options.verbose)
        {
            say ("IN " + in.getFullPathName() + ": " + formatValue (setup.sampleRate) + " Hz, "
                 + juce::String ((int) reader->numChannels) + " ch, " + juce::String (inputLength) + " samples");
            say ("buses: " + describeBuses (setup, cv != nullptr)
                 + (cv != nullptr ? " (from " + cvFile.getFullPathName() + ")" : juce::String()));
            say ("block " + juce::String (setup.blockSize) + ", tail " + describeTail (setup, processor.getTailLengthSeconds())
                 + ", tempo " + describeTempo (setup));
            say ("settings: " + settings.describe());
            say ("parameters: " + parameterValues (processor));
        }

        std::unique_ptr<SignalPlot> plot;
        if (plotFile != juce::File())
            plot = std::make_unique<SignalPlot> (totalSamples, inputLength, setup.sampleRate,
                                                 (int) reader->numChannels, host.getNumOutputChannels());

        Progress progress (totalBlocks, setup.sampleRate);
        // run() returns false both when a source cannot be read and when this callback refuses a
        // block. The flag records which of the two it was, so that the right error is reported.
        bool writeOk = true;

        // n can be smaller than the block size, at the end of the render or where an automatic
        // tail is cut, so the sink, the plot and the progress all go by n and not by the block
        // size. Returning false stops the run after this block.
        const bool rendered = host.run (source, cv.get(), [&] (const auto& inBlock, const auto& outBlock, int n, juce::int64 position)
        {
            writeOk = sink->write (outBlock, n);
            if (plot != nullptr)
                plot->addBlock (inBlock, outBlock, n, position);
            progress.blockDone (n);
            return writeOk;
        });

        if (! rendered)
        {
            if (! writeOk)
                return failed (couldNotWrite (out, sink->getError()));

            // Looks for the stream that recorded a failure, to give its reason and the right file
            // name. If neither did, the message below names each file that was being read.
            for (const auto& [opened, file] : { std::pair (input.get(), in), std::pair (cvInput.get(), cvFile) })
                if (opened != nullptr && opened->stream->hasFailed())
                    return failed ("could not read " + pathOf (file) + ": " + opened->stream->getFailure());

            return failed ("could not read " + pathOf (in) + (cv != nullptr ? " or " + pathOf (cvFile) : ""));
        }

        const auto renderedSamples = host.getRenderedSamples();

        if (options.verbose)
            say (juce::String ("CV In connected: ") + (host.sawCvConnected() ? "yes" : "no"));

        // Declared outside the if because the picture goes to a temporary file now and is
        // committed only once the audio is finished.
        std::unique_ptr<SafeOutputFile> plotOutput;
        if (plot != nullptr)
        {
            plot->finish();

            juce::StringArray lines;
            lines.add (in.getFileName() + "  ->  " + out.getFileName() + "    " + formatValue (setup.sampleRate) + " Hz, "
                       + describeBuses (setup, cv != nullptr) + ", block " + juce::String (setup.blockSize)
                       + ", tail " + describeTail (setup, processor.getTailLengthSeconds()) + ", tempo " + describeTempo (setup));
            lines.add (settings.describe());

            // A picture that cannot be written ends the render here, before the audio output is
            // finished.
            plotOutput = std::make_unique<SafeOutputFile> (plotFile);
            std::string reason;
            if (! writePng (plot->draw ("vesk-render: VESK DEMO", lines), plotOutput->getTemporaryFile(), reason))
                return failed (couldNotWrite (plotFile, reason));
        }

        if (! sink->finish())
            return failed (couldNotWrite (out, sink->getError()));

        // Comes after sink->finish(), so a plot is not put in place for audio that could not be
        // completed.
        if (plotOutput != nullptr && ! plotOutput->commit())
            return failed (couldNotWrite (plotFile, plotOutput->getError()));

        const double inputSeconds = (double) inputLength / setup.sampleRate;
        // The rendered length includes the input, so the difference is the tail. At 48000 Hz,
        // 552000 rendered samples from an input of 480000 leave 72000, which is 1.5 s.
        const double tailSeconds = (double) (renderedSamples - inputLength) / setup.sampleRate;
        // The block count is rounded up to include a last partial block: 552000 samples in blocks
        // of 512 are 1079 blocks, the last one not full.
        progress.finish ("vesk-render: wrote " + pathOf (out) + " (" + seconds (inputSeconds)
                         + (renderedSamples > inputLength ? " + " + seconds (tailSeconds) + " tail, " : std::string (", no tail, "))
                         + formatValue (setup.sampleRate) + " Hz, " + (setup.monoOut ? "mono" : "stereo") + ", "
                         + bitsLabel (options.format) + ")"
                         + (plotOutput != nullptr ? " and " + pathOf (plotFile) : std::string())
                         + ": " + std::to_string ((renderedSamples + setup.blockSize - 1) / setup.blockSize)
                         + " blocks of " + std::to_string (setup.blockSize)
                         + " in " + seconds (progress.getElapsedSeconds()) + ", "
                         + juce::String (progress.getRealTimeFactor(), 1).toStdString() + "x real time");
        return exitDone;
    }

    //==============================================================================
    int renderDemo (const RenderOptions& options)
    {
        // Writes the dry signal, then sets up one job per factory program, renders the jobs on
        // several threads and finishes their files on this thread. The settings from the command
        // line are applied on top of each program.
        EffectSettings settings;
        if (const auto error = resolveSettings (options, settings); ! error.empty())
            return badInput (error);

        // An existing file of that name is refused first, with its own message. A missing folder
        // is created, and files in an existing folder may be replaced.
        const auto folder = fileFromArgument (options.demoFolder);
        if (folder.existsAsFile())
            return badInput ("--demo " + pathOf (folder) + " is a file, not a folder");

        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return badInput ("cannot create the folder " + pathOf (folder));

        juce::WavAudioFormat wav;
        const int bitsPerSample = options.format == SampleFormat::int16 ? 16 : options.format == SampleFormat::int24 ? 24 : 32;

        // The demo has no input file to take a rate from, so it always runs at 48000 Hz.
        const auto setup = hostSetup (options, 48000.0);

        auto signal = makeDemoSignal (setup.sampleRate);
        std::string error;

        // The dry signal first. The programs then process the file as written, at its bit depth,
        // so rendering 00-dry.wav with a program gives exactly that program's demo file.
        const auto dryFile = folder.getChildFile ("00-dry.wav");
        {
            // finish() must succeed before the file is opened again below, since the read-back
            // needs the complete file.
            auto dry = AudioFileSink::create (dryFile, wav, setup.sampleRate, signal.getNumChannels(), bitsPerSample, error);
            if (dry == nullptr)
                return badInput (error);

            if (! dry->write (signal, signal.getNumSamples()) || ! dry->finish())
                return failed (couldNotWrite (dryFile, dry->getError()));

            auto stream = dryFile.createInputStream();
            // createReaderFor takes ownership of the released stream and, because of the true
            // argument, deletes it even when it returns null. Nothing is left to free on failure.
            std::unique_ptr<juce::AudioFormatReader> reader (stream != nullptr ? wav.createReaderFor (stream.release(), true) : nullptr);
            if (reader == nullptr || ! reader->read (&signal, 0, signal.getNumSamples(), 0, true, true))
                return failed ("could not read back " + pathOf (dryFile));
        }

        // Each program gets a fresh instance, set up on this thread as a host's message thread
        // would; the renders then run side by side, each on its own thread as on an audio thread.
        struct Job
        {
            // Members are destroyed in reverse order and the host's destructor calls the
            // processor, so the processor has to stay declared before the host.
            std::unique_ptr<VeskAudioProcessor> processor;
            std::unique_ptr<OfflineHost> host;
            std::unique_ptr<AudioFileSink> sink;
            juce::File file;
            // Set by the one worker that runs the job and read by this thread only after the join,
            // so it needs no lock.
            bool rendered = false;
        };

        // Sized once and never grown, so the references that the workers take into it stay valid.
        std::vector<Job> jobs ((size_t) numFactoryPrograms);

        for (int number = 1; number <= numFactoryPrograms; ++number)
        {
            auto& job = jobs[(size_t) number - 1];
            job.processor = std::make_unique<VeskAudioProcessor>();
            // Replaces any program number that came from the options. The preset and values in the
            // same settings object are kept for each round.
            settings.programNumber = number;
            const auto notes = settings.applyTo (*job.processor);
            // The values and their ranges are the same for each program, so the notes would only
            // repeat.
            if (number == 1)
                printNotes (notes);

            // The number is padded to two digits so that names sort in program order after the dry
            // file. Program 3 gives "03-", then the slug of its name.
            job.file = folder.getChildFile (juce::String (number).paddedLeft ('0', 2) + "-"
                                            + fileNameSlug (factoryProgramNames[(size_t) number - 1]) + ".wav");
            job.host = std::make_unique<OfflineHost> (*job.processor, setup, false);
            if (! job.host->prepare())
                return failed ("the effect refused the bus layout " + describeBuses (setup, false).toStdString());

            job.sink = AudioFileSink::create (job.file, wav, setup.sampleRate, job.host->getNumOutputChannels(),
                                              bitsPerSample, error);
            if (job.sink == nullptr)
                return failed (error);

            if (options.verbose)
                say (job.file.getFileName() + ": " + settings.describe());
        }

        const auto blocksPerProgram = jobs.front().host->getTotalBlocks (signal.getNumSamples());
        const auto samplesPerProgram = jobs.front().host->getTotalSamples (signal.getNumSamples());
        Progress progress (blocksPerProgram * numFactoryPrograms, setup.sampleRate);

        // Shared counter that hands out job indices. The atomic increment gives each index to
        // exactly one thread, so no job is rendered twice.
        std::atomic<size_t> nextJob { 0 };
        const auto worker = [&]
        {
            // A thread takes the next index as soon as its job is done, so slow programs do not
            // hold up the others. With 16 jobs and 4 threads, 0 to 3 go out first and whichever
            // thread finishes first takes 4. An index past the end stops the thread.
            for (size_t i = nextJob++; i < jobs.size(); i = nextJob++)
            {
                auto& job = jobs[i];
                // Each job has a source of its own, but all of them read the same signal buffer.
                // It must not be changed until the threads are joined.
                BufferSource input (signal);
                job.rendered = job.host->run (input, nullptr, [&] (const auto&, const auto& outBlock, int n, juce::int64)
                {
                    progress.blockDone (n);
                    // A failed write stops only this job and leaves its rendered flag false. The
                    // other jobs carry on, and the failure is reported after the join.
                    return job.sink->write (outBlock, n);
                });
            }
        };

        // hardware_concurrency() may return 0 when the count is unknown, and the lower limit turns
        // that into one thread. More threads than programs would find nothing to do.
        const auto numThreads = juce::jlimit (1, numFactoryPrograms, (int) std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back (worker);
        // The worker captures local variables by reference, so the threads must all end before
        // this function goes on to the results or returns.
        for (auto& thread : threads)
            thread.join();

        // Starts at 1 to count the dry file.
        int written = 1;
        for (auto& job : jobs)
        {
            // A BufferSource read does not fail, so a job that stopped early was stopped by its
            // sink, and the sink's error is the one to report. Files finished before the failing
            // one stay in the folder.
            if (! job.rendered || ! job.sink->finish())
                return failed (couldNotWrite (job.file, job.sink->getError()));
            ++written;
        }

        // Automatic tails can differ from program to program, so one common length is given only
        // for the other modes.
        progress.finish ("vesk-render: wrote " + std::to_string (written) + " files into " + pathOf (folder)
                         + " (the dry signal and " + std::to_string (numFactoryPrograms) + " programs, "
                         + (setup.tailMode == TailMode::automatic ? std::string ("each with its own tail")
                                                                  : seconds ((double) samplesPerProgram / setup.sampleRate) + " each")
                         + ") in "
                         + seconds (progress.getElapsedSeconds()) + ", "
                         + juce::String (progress.getRealTimeFactor(), 1).toStdString() + "x real time");
        return exitDone;
    }
}

int main (int argc, char* argv[])
{
    // Leaves out argv[0], the program's own name.
    std::vector<std::string> arguments (argv + 1, argv + argc);

    // A call without arguments counts as a mistake, so the usage text goes to stderr with code 2.
    // When help is asked for, the same text goes to stdout with code 0.
    if (arguments.empty())
    {
        std::fputs (usageText().c_str(), stderr);
        return exitBadInput;
    }

    const auto parsed = parseCommandLine (arguments);
    if (! parsed.error.empty())
        return badInput (parsed.error);

    const auto& options = parsed.options;

    if (options.help)
    {
        std::fputs (usageText().c_str(), stdout);
        return exitDone;
    }

    if (options.version)
    {
        std::printf ("%s\n", versionText().c_str());
        return exitDone;
    }

    // The parameter tree and the image classes want JUCE's message manager, as in a host.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Installed before either render function can begin an output file.
    removeUnfinishedFilesOnSignals();

    // Both lists may be asked for in one call, with the programs printed first. Listing ends the
    // program, so any render options beside it have no effect.
    if (options.listPrograms || options.listParams)
    {
        if (options.listPrograms)
            std::fputs (listPrograms().c_str(), stdout);

        if (options.listParams)
        {
            // The parameter list is read from a live processor, which is why JUCE is initialised
            // before this point.
            VeskAudioProcessor processor;
            std::fputs (listParameters (processor).c_str(), stdout);
        }

        return exitDone;
    }

    return options.demoFolder.empty() ? renderFile (options) : renderDemo (options);
}
