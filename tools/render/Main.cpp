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
    enum ExitCode { exitDone = 0, exitFailed = 1, exitBadInput = 2 };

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

    juce::File fileFromArgument (const std::string& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    }

    std::string pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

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
        std::string error;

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
        juce::StringArray values;
        for (const auto& spec : parameterSpecs)
            values.add (juce::String (spec.id) + "="
                        + formatValue (processor.parameters.getRawParameterValue (spec.id)->load()));
        return values.joinIntoString (" ");
    }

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
            if (! note.empty())
                printNotes ({ note });
        }

        return setup;
    }

    juce::String describeTail (const HostSetup& setup, double reportedSeconds)
    {
        switch (setup.tailMode)
        {
            case TailMode::reported:  return juce::String (seconds (reportedSeconds));
            case TailMode::fixed:     return setup.tailSeconds > 0.0 ? juce::String (seconds (setup.tailSeconds)) : juce::String ("off");
            case TailMode::automatic: break;
        }
        return "auto (until 100 ms below -90 dBFS, at most " + juce::String (seconds (longestAutomaticTail)) + ")";
    }

    //==============================================================================
    /** The files of one render, each checked before anything is written. */
    struct RenderFiles
    {
        juce::File in, out, cv, preset, plot;
        std::unique_ptr<AudioInput> input, cvInput;
        juce::AudioFormat* format = nullptr;
        int bitsPerSample = 24;
    };

    /** Empty when a render may write `target`; else why not ("OUT x is a named pipe; ..."). */
    std::string checkTarget (const std::string& role, const juce::File& target)
    {
        const auto kind = whyNotWritable (target);
        return kind.empty() ? std::string()
                            : role + " " + pathOf (target) + " is " + kind + "; vesk-render writes only to a regular file or a new path";
    }

    std::string neverOverwrites (const juce::File& out, const std::string& what)
    {
        return "OUT " + pathOf (out) + " is the " + what + "; vesk-render never overwrites its input";
    }

    /** Opens IN and checks that OUT is somewhere a file of a known format can be written. */
    std::string openInputAndOutput (const RenderOptions& options, juce::AudioFormatManager& formats, RenderFiles& files)
    {
        files.in = fileFromArgument (options.inputPath);
        files.out = fileFromArgument (options.outputPath);

        if (isSameFile (files.in, files.out))
            return neverOverwrites (files.out, "input file");

        std::string error;
        if ((files.input = openAudioInput (files.in, "IN", error)) == nullptr)
            return error;

        if (files.out.isDirectory())
            return "OUT " + pathOf (files.out) + " is a folder";

        if (! files.out.getParentDirectory().isDirectory())
            return "the folder of OUT, " + pathOf (files.out.getParentDirectory()) + ", does not exist";

        if (auto refusal = checkTarget ("OUT", files.out); ! refusal.empty())
            return refusal;

        files.format = chooseOutputFormat (formats, files.out, options.format, files.bitsPerSample, error);
        return error;
    }

    /** Opens the --cv file, which must run at IN's rate. */
    std::string openCv (const RenderOptions& options, juce::AudioFormatManager&, RenderFiles& files)
    {
        if (options.cvPath.empty())
            return {};

        files.cv = fileFromArgument (options.cvPath);
        if (isSameFile (files.cv, files.out))
            return neverOverwrites (files.out, "CV file");

        std::string error;
        if ((files.cvInput = openAudioInput (files.cv, "CV file", error)) == nullptr)
            return error;

        const double cvRate = files.cvInput->reader->sampleRate, inRate = files.input->reader->sampleRate;
        if (cvRate != inRate)
            return "CV file " + pathOf (files.cv) + " is at " + formatValue (cvRate) + " Hz but IN is at "
                   + formatValue (inRate) + " Hz; resample it first";

        return {};
    }

    /** Checks that --plot names a PNG beside no other file of the render. */
    std::string checkPlot (const RenderOptions& options, RenderFiles& files)
    {
        if (! options.presetPath.empty())
        {
            files.preset = fileFromArgument (options.presetPath);
            if (isSameFile (files.preset, files.out))
                return neverOverwrites (files.out, "preset file");
        }

        if (options.plotPath.empty())
            return {};

        files.plot = fileFromArgument (options.plotPath);
        if (! files.plot.hasFileExtension ("png"))
            return "--plot writes PNG: name a .png file, not " + pathOf (files.plot);

        for (const auto& other : { files.in, files.out, files.cv, files.preset })
            if (other != juce::File() && isSameFile (files.plot, other))
                return "--plot " + pathOf (files.plot) + " would overwrite " + pathOf (other);

        if (! files.plot.getParentDirectory().isDirectory())
            return "the folder of --plot, " + pathOf (files.plot.getParentDirectory()) + ", does not exist";

        return checkTarget ("--plot", files.plot);
    }

    std::string checkFiles (const RenderOptions& options, juce::AudioFormatManager& formats, RenderFiles& files)
    {
        for (const auto& step : { openInputAndOutput, openCv })
            if (auto error = step (options, formats, files); ! error.empty())
                return error;

        return checkPlot (options, files);
    }

    /** What the files hold that the user should know before the render starts. */
    void warnAboutInputs (const RenderFiles& files)
    {
        for (const auto* opened : { files.input.get(), files.cvInput.get() })
            if (opened != nullptr && ! opened->warning.empty())
                warn (opened->warning);

        if (files.cvInput != nullptr && files.cvInput->length < files.input->length)
            warn ("CV file " + pathOf (files.cv) + " is shorter than IN (" + std::to_string (files.cvInput->length) + " against "
                  + std::to_string (files.input->length) + " samples); CV In gets silence after its end");
    }

    /** The block size, tail and tempo of a render, for --verbose and the plot's label. */
    juce::String describeTiming (const HostSetup& setup, const VeskAudioProcessor& processor)
    {
        return "block " + juce::String (setup.blockSize) + ", tail " + describeTail (setup, processor.getTailLengthSeconds())
               + ", tempo " + describeTempo (setup);
    }

    void printSetup (const RenderFiles& files, const HostSetup& setup, const EffectSettings& settings, VeskAudioProcessor& processor)
    {
        const auto& reader = *files.input->reader;
        say ("IN " + files.in.getFullPathName() + ": " + formatValue (setup.sampleRate) + " Hz, "
             + juce::String ((int) reader.numChannels) + " ch, " + juce::String (files.input->length) + " samples");
        say ("buses: " + describeBuses (setup, files.cvInput != nullptr)
             + (files.cvInput != nullptr ? " (from " + files.cv.getFullPathName() + ")" : juce::String()));
        say (describeTiming (setup, processor));
        say ("settings: " + settings.describe());
        say ("parameters: " + parameterValues (processor));
    }

    /** Why a render that stopped under way stopped: the output's write, or a read of IN or CV. */
    std::string whyRunFailed (const RenderFiles& files, const AudioFileSink& sink, bool writeOk)
    {
        if (! writeOk)
            return couldNotWrite (files.out, sink.getError());

        // The render reads IN first in every block, then the CV file.
        const bool inFailed = files.cvInput == nullptr || files.input->stream->hasFailed()
                           || ! files.input->reader->getFailure().empty();
        const auto& [input, file] = inFailed ? std::pair (files.input.get(), files.in) : std::pair (files.cvInput.get(), files.cv);
        return "could not read " + pathOf (file) + ": " + input->getFailure();
    }

    /** Draws the plot into its temporary file; the caller commits it once OUT is in place. */
    std::string drawPlot (SignalPlot& plot, const RenderFiles& files, const HostSetup& setup, const EffectSettings& settings,
                          const VeskAudioProcessor& processor, SafeOutputFile& plotOutput)
    {
        plot.finish();

        juce::StringArray lines;
        lines.add (files.in.getFileName() + "  ->  " + files.out.getFileName() + "    " + formatValue (setup.sampleRate) + " Hz, "
                   + describeBuses (setup, files.cvInput != nullptr) + ", " + describeTiming (setup, processor));
        lines.add (settings.describe());

        std::string reason;
        if (! writePng (plot.draw ("vesk-render: VESK DEMO", lines), plotOutput.getTemporaryFile(), reason))
            return couldNotWrite (files.plot, reason);

        return {};
    }

    std::string speedOf (const Progress& progress)
    {
        return seconds (progress.getElapsedSeconds()) + ", "
               + juce::String (progress.getRealTimeFactor(), 1).toStdString() + "x real time";
    }

    /** The closing line: what was written, how long, and how fast. */
    std::string summary (const RenderFiles& files, const HostSetup& setup, SampleFormat format, juce::int64 renderedSamples,
                         const Progress& progress)
    {
        const auto inputLength = files.input->length;
        const double inputSeconds = (double) inputLength / setup.sampleRate;
        const double tailSeconds = (double) (renderedSamples - inputLength) / setup.sampleRate;
        return "vesk-render: wrote " + pathOf (files.out) + " (" + seconds (inputSeconds)
               + (renderedSamples > inputLength ? " + " + seconds (tailSeconds) + " tail, " : std::string (", no tail, "))
               + formatValue (setup.sampleRate) + " Hz, " + (setup.monoOut ? "mono" : "stereo") + ", "
               + bitsLabel (format) + ")"
               + (files.plot != juce::File() ? " and " + pathOf (files.plot) : std::string())
               + ": " + std::to_string ((renderedSamples + setup.blockSize - 1) / setup.blockSize)
               + " blocks of " + std::to_string (setup.blockSize) + " in " + speedOf (progress);
    }

    int renderFile (const RenderOptions& options)
    {
        juce::AudioFormatManager formats;
        registerFormats (formats);

        EffectSettings settings;
        if (const auto error = resolveSettings (options, settings); ! error.empty())
            return badInput (error);

        RenderFiles files;
        if (const auto error = checkFiles (options, formats, files); ! error.empty())
            return badInput (error);

        // Everything is checked: set the effect up and render.
        warnAboutInputs (files);

        VeskAudioProcessor processor;
        printNotes (settings.applyTo (processor));

        const auto setup = hostSetup (options, files.input->reader->sampleRate);
        const bool withCv = files.cvInput != nullptr;

        OfflineHost host (processor, setup, withCv);
        if (! host.prepare())
            return failed ("the effect refused the bus layout " + describeBuses (setup, withCv).toStdString());

        std::string error;
        auto sink = AudioFileSink::create (files.out, *files.format, setup.sampleRate, host.getNumOutputChannels(),
                                           files.bitsPerSample, error);
        if (sink == nullptr)
            return badInput (error);

        if (options.verbose)
            printSetup (files, setup, settings, processor);

        const auto inputLength = files.input->length;
        std::unique_ptr<SignalPlot> plot;
        if (files.plot != juce::File())
            plot = std::make_unique<SignalPlot> (host.getTotalSamples (inputLength), inputLength, setup.sampleRate,
                                                 (int) files.input->reader->numChannels, host.getNumOutputChannels());

        FileSource source (*files.input);
        std::unique_ptr<FileSource> cv;
        if (withCv)
            cv = std::make_unique<FileSource> (*files.cvInput);

        Progress progress (host.getTotalBlocks (inputLength), setup.sampleRate);
        bool writeOk = true;

        const bool rendered = host.run (source, cv.get(), [&] (const auto& inBlock, const auto& outBlock, int n, juce::int64 position)
        {
            writeOk = sink->write (outBlock, n);
            if (plot != nullptr)
                plot->addBlock (inBlock, outBlock, n, position);
            progress.blockDone (n);
            return writeOk;
        });

        if (! rendered)
            return failed (whyRunFailed (files, *sink, writeOk));

        if (options.verbose)
            say (juce::String ("CV In connected: ") + (host.sawCvConnected() ? "yes" : "no"));

        std::unique_ptr<SafeOutputFile> plotOutput;
        if (plot != nullptr)
        {
            plotOutput = std::make_unique<SafeOutputFile> (files.plot);
            if (const auto plotError = drawPlot (*plot, files, setup, settings, processor, *plotOutput); ! plotError.empty())
                return failed (plotError);
        }

        if (! sink->finish())
            return failed (couldNotWrite (files.out, sink->getError()));

        if (plotOutput != nullptr && ! plotOutput->commit())
            return failed (couldNotWrite (files.plot, plotOutput->getError()));

        progress.finish (summary (files, setup, options.format, host.getRenderedSamples(), progress));
        return exitDone;
    }

    //==============================================================================
    /** The demo's file of program `number`, or of the dry signal for 0: "05-dub-return.wav". */
    juce::File demoFileFor (const juce::File& folder, int number)
    {
        return folder.getChildFile (number == 0 ? juce::String ("00-dry.wav")
                                                : juce::String (number).paddedLeft ('0', 2) + "-"
                                                      + fileNameSlug (factoryProgramNames[(size_t) number - 1]) + ".wav");
    }

    int renderDemo (const RenderOptions& options)
    {
        EffectSettings settings;
        if (const auto error = resolveSettings (options, settings); ! error.empty())
            return badInput (error);

        const auto folder = fileFromArgument (options.demoFolder);
        if (folder.existsAsFile())
            return badInput ("--demo " + pathOf (folder) + " is a file, not a folder");

        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return badInput ("cannot create the folder " + pathOf (folder));

        for (int number = 0; number <= numFactoryPrograms; ++number)
            if (auto refusal = checkTarget ("--demo file", demoFileFor (folder, number)); ! refusal.empty())
                return badInput (refusal);

        juce::WavAudioFormat wav;
        const int bitsPerSample = options.format == SampleFormat::int16 ? 16 : options.format == SampleFormat::int24 ? 24 : 32;

        const auto setup = hostSetup (options, 48000.0);

        auto signal = makeDemoSignal (setup.sampleRate);
        std::string error;

        // The dry signal first. The programs then process the file as written, at its bit depth,
        // so rendering 00-dry.wav with a program gives exactly that program's demo file.
        const auto dryFile = demoFileFor (folder, 0);
        {
            auto dry = AudioFileSink::create (dryFile, wav, setup.sampleRate, signal.getNumChannels(), bitsPerSample, error);
            if (dry == nullptr)
                return badInput (error);

            if (! dry->write (signal, signal.getNumSamples()) || ! dry->finish())
                return failed (couldNotWrite (dryFile, dry->getError()));

            auto written = openAudioInput (dryFile, "the dry signal", error);
            if (written == nullptr || ! written->read (signal, 0, signal.getNumSamples()))
                return failed ("could not read back " + pathOf (dryFile));
        }

        // Each program gets a fresh instance, set up on this thread as a host's message thread
        // would; the renders then run side by side, each on its own thread as on an audio thread.
        struct Job
        {
            std::unique_ptr<VeskAudioProcessor> processor;
            std::unique_ptr<OfflineHost> host;
            std::unique_ptr<AudioFileSink> sink;
            juce::File file;
            bool rendered = false;
        };

        std::vector<Job> jobs ((size_t) numFactoryPrograms);

        for (int number = 1; number <= numFactoryPrograms; ++number)
        {
            auto& job = jobs[(size_t) number - 1];
            job.processor = std::make_unique<VeskAudioProcessor>();
            settings.programNumber = number;
            const auto notes = settings.applyTo (*job.processor);
            if (number == 1)
                printNotes (notes);

            job.file = demoFileFor (folder, number);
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

        std::atomic<size_t> nextJob { 0 };
        const auto worker = [&]
        {
            for (size_t i = nextJob++; i < jobs.size(); i = nextJob++)
            {
                auto& job = jobs[i];
                BufferSource input (signal);
                job.rendered = job.host->run (input, nullptr, [&] (const auto&, const auto& outBlock, int n, juce::int64)
                {
                    progress.blockDone (n);
                    return job.sink->write (outBlock, n);
                });
            }
        };

        const auto numThreads = juce::jlimit (1, numFactoryPrograms, (int) std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back (worker);
        for (auto& thread : threads)
            thread.join();

        int written = 1;
        for (auto& job : jobs)
        {
            if (! job.rendered || ! job.sink->finish())
                return failed (couldNotWrite (job.file, job.sink->getError()));
            ++written;
        }

        progress.finish ("vesk-render: wrote " + std::to_string (written) + " files into " + pathOf (folder)
                         + " (the dry signal and " + std::to_string (numFactoryPrograms) + " programs, "
                         + (setup.tailMode == TailMode::automatic ? std::string ("each with its own tail")
                                                                  : seconds ((double) samplesPerProgram / setup.sampleRate) + " each")
                         + ") in " + speedOf (progress));
        return exitDone;
    }
}

int main (int argc, char* argv[])
{
    std::vector<std::string> arguments (argv + 1, argv + argc);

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
    removeUnfinishedFilesOnSignals();

    if (options.listPrograms || options.listParams)
    {
        if (options.listPrograms)
            std::fputs (listPrograms().c_str(), stdout);

        if (options.listParams)
        {
            VeskAudioProcessor processor;
            std::fputs (listParameters (processor).c_str(), stdout);
        }

        return exitDone;
    }

    return options.demoFolder.empty() ? renderFile (options) : renderDemo (options);
}
