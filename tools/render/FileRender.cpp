/*
 * Renders one audio file through the effect into another, with an optional CV file, preset and
 * plot. renderFile first resolves the settings and has checkFiles fill a RenderFiles, whose paths
 * and open inputs the rest of the run shares. The settings go into the processor before the host
 * is prepared, and the host then passes each rendered block to a callback that writes it, plots it
 * and counts it. The results are put in place at the end, OUT before the plot. The checking
 * helpers return an empty string for success; renderFile turns other texts into an exit code
 * through badInput or failed.
 */
#include "FileRender.h"

#include "AudioFiles.h"
#include "AudioInput.h"
#include "Console.h"
#include "RenderSetup.h"
#include "SignalPlot.h"

namespace
{
    /** The files of one render, each checked before anything is written. */
    struct RenderFiles
    {
        // cv, preset and plot stay equal to juce::File() when their option is not given, and later
        // code tests for that.
        juce::File in, out, cv, preset, plot;
        // Both stay open from the checks to the end of the render. A null cvInput means the render
        // has no CV file.
        std::unique_ptr<AudioInput> input, cvInput;
        // Not owned here: it is chosen with the help of the format manager, which renderFile
        // declares first so that it outlives this struct.
        juce::AudioFormat* format = nullptr;
    };

    // Only words the refusal; the callers have already compared the two files.
    std::string neverOverwrites (const juce::File& out, const std::string& what)
    {
        return "OUT " + pathOf (out) + " is the " + what + "; vesk-render never overwrites its input";
    }

    /** Opens IN and checks that OUT is somewhere a file of a known format can be written. */
    std::string openInputAndOutput (const RenderOptions& options, juce::AudioFormatManager& formats, RenderFiles& files)
    {
        files.in = fileFromArgument (options.inputPath);
        files.out = fileFromArgument (options.outputPath);

        // Compared before anything is opened, so naming the same file twice gets this message
        // whatever the file holds.
        if (isSameFile (files.in, files.out))
            return neverOverwrites (files.out, "input file");

        std::string error;
        if ((files.input = openAudioInput (files.in, "IN", error)) == nullptr)
            return error;

        if (files.out.isDirectory())
            return "OUT " + pathOf (files.out) + " is a folder";

        // The folder is not created; a mistyped path ends here, before time is spent on rendering.
        if (! files.out.getParentDirectory().isDirectory())
            return "the folder of OUT, " + pathOf (files.out.getParentDirectory()) + ", does not exist";

        if (auto refusal = checkTarget ("OUT", files.out); ! refusal.empty())
            return refusal;

        // error is still empty at this point, so what is returned is the outcome of this choice.
        // renderFile uses format without a null check and relies on a failure being reported here.
        files.format = chooseOutputFormat (formats, files.out, options.format, error);
        return error;
    }

    /** Opens the --cv file, which must run at IN's rate. */
    std::string openCv (const RenderOptions& options, RenderFiles& files)
    {
        // Leaving cvInput null is what later makes the render run without CV In.
        if (options.cvPath.empty())
            return {};

        files.cv = fileFromArgument (options.cvPath);
        // files.out must be set by now, so openInputAndOutput has to run first; the rate
        // comparison below needs its open input as well.
        if (isSameFile (files.cv, files.out))
            return neverOverwrites (files.out, "CV file");

        std::string error;
        if ((files.cvInput = openAudioInput (files.cv, "CV file", error)) == nullptr)
            return error;

        // The rates must match exactly, since both files are read side by side block by block and
        // nothing here resamples. 44100 against 48000 is refused.
        const double cvRate = files.cvInput->reader->sampleRate, inRate = files.input->reader->sampleRate;
        if (cvRate != inRate)
            return "CV file " + pathOf (files.cv) + " is at " + formatValue (cvRate) + " Hz but IN is at "
                   + formatValue (inRate) + " Hz; resample it first";

        return {};
    }

    /** Checks that the --preset file is not OUT. */
    std::string checkPreset (const RenderOptions& options, RenderFiles& files)
    {
        if (options.presetPath.empty())
            return {};

        // The path is kept in files, not just compared, because checkPlot tests the plot against
        // it.
        files.preset = fileFromArgument (options.presetPath);
        return isSameFile (files.preset, files.out) ? neverOverwrites (files.out, "preset file") : std::string();
    }

    /** Checks that --plot names a PNG beside no other file of the render. */
    std::string checkPlot (const RenderOptions& options, RenderFiles& files)
    {
        if (options.plotPath.empty())
            return {};

        files.plot = fileFromArgument (options.plotPath);
        if (! files.plot.hasFileExtension ("png"))
            return "--plot writes PNG: name a .png file, not " + pathOf (files.plot);

        // Relies on openCv and checkPreset having filled in their paths. The comparison with an
        // empty juce::File skips options that were not given.
        for (const auto& other : { files.in, files.out, files.cv, files.preset })
            if (other != juce::File() && isSameFile (files.plot, other))
                return "--plot " + pathOf (files.plot) + " would overwrite " + pathOf (other);

        if (! files.plot.getParentDirectory().isDirectory())
            return "the folder of --plot, " + pathOf (files.plot.getParentDirectory()) + ", does not exist";

        return checkTarget ("--plot", files.plot);
    }

    /** Opens and checks every file of the render, in the order their errors are reported. */
    std::string checkFiles (const RenderOptions& options, juce::AudioFormatManager& formats, RenderFiles& files)
    {
        // Runs ahead of the list below because those steps use the paths and the open input it
        // sets.
        if (auto error = openInputAndOutput (options, formats, files); ! error.empty())
            return error;

        // The order matters beyond the order of messages: checkPlot compares against paths that
        // the two steps before it store. The first error ends the loop.
        for (const auto& step : { openCv, checkPreset, checkPlot })
            if (auto error = step (options, files); ! error.empty())
                return error;

        return {};
    }

    /** What the files hold that the user should know before the render starts. */
    void warnAboutInputs (const RenderFiles& files)
    {
        for (const auto* opened : { files.input.get(), files.cvInput.get() })
            if (opened != nullptr && ! opened->warning.empty())
                warn (opened->warning);

        // A shorter CV file is allowed and only warned about: with 48000 samples against 96000 in
        // IN, the second half of the input runs with a silent CV In.
        if (files.cvInput != nullptr && files.cvInput->length < files.input->length)
            warn ("CV file " + pathOf (files.cv) + " is shorter than IN (" + std::to_string (files.cvInput->length) + " against "
                  + std::to_string (files.input->length) + " samples); CV In gets silence after its end");
    }

    // Called after the settings are applied, so the parameters line shows what the processor
    // holds, while the settings line shows what was asked for.
    void printSetup (const RenderFiles& files, const HostSetup& setup, const EffectSettings& settings, VeskAudioProcessor& processor)
    {
        const auto& reader = *files.input->reader;
        say ("IN " + files.in.getFullPathName() + ": " + formatValue (setup.sampleRate) + " Hz, "
             + juce::String ((int) reader.numChannels) + " ch, " + juce::String (files.input->length) + " samples");
        say ("buses: " + describeBuses (setup, files.cvInput != nullptr)
             + (files.cvInput != nullptr ? " (from " + files.cv.getFullPathName() + ")" : juce::String()));
        say (describeTiming (setup));
        say ("settings: " + settings.describe());
        say ("parameters: " + parameterValues (processor));
    }

    /** Why a render that stopped under way stopped: the output's write, or a read of IN or CV. */
    std::string whyRunFailed (const RenderFiles& files, const AudioFileSink& sink, bool writeOk)
    {
        // The write is looked at first: the callback in renderFile clears writeOk to stop the run,
        // and in that case no read needs to have failed.
        if (! writeOk)
            return couldNotWrite (files.out, sink.getError());

        // The render reads IN first in every block, then the CV file.
        const bool inFailed = files.cvInput == nullptr || files.input->hasFailed();
        // With a CV file present and no failure on IN, the CV file is the one left to blame. The
        // pair keeps the input and its path together for the message.
        const auto& [input, file] = inFailed ? std::pair (files.input.get(), files.in) : std::pair (files.cvInput.get(), files.cv);
        return "could not read " + pathOf (file) + ": " + input->getFailure();
    }

    /** Draws the plot into its temporary file; the caller commits it once OUT is in place. */
    std::string drawPlot (SignalPlot& plot, const RenderFiles& files, const HostSetup& setup, const EffectSettings& settings,
                          SafeOutputFile& plotOutput)
    {
        plot.finish();

        juce::StringArray lines;
        lines.add (files.in.getFileName() + "  ->  " + files.out.getFileName() + "    " + formatValue (setup.sampleRate) + " Hz, "
                   + describeBuses (setup, files.cvInput != nullptr) + ", " + describeTiming (setup));
        lines.add (settings.describe());

        std::string reason;
        // Writing to the temporary file leaves an existing plot untouched if drawing or saving
        // fails.
        if (! writePng (plot.draw ("vesk-render: VESK DEMO", lines), plotOutput.getTemporaryFile(), reason))
            return couldNotWrite (files.plot, reason);

        return {};
    }

    /** The closing line: what was written, how long, and how fast. */
    std::string summary (const RenderFiles& files, const HostSetup& setup, const RenderOptions& options,
                         juce::int64 renderedSamples, const Progress& progress)
    {
        // renderedSamples counts input and tail together, so the tail is the difference. At 48000
        // Hz, 48000 input samples and 72000 rendered ones read as one second plus half a second of
        // tail.
        const auto inputLength = files.input->length;
        const double inputSeconds = (double) inputLength / setup.sampleRate;
        const double tailSeconds = (double) (renderedSamples - inputLength) / setup.sampleRate;
        // The block count is rounded up so that a last, partly filled block counts: 1000 samples
        // in blocks of 512 give (1000 + 511) / 512 = 2.
        return "vesk-render: wrote " + pathOf (files.out) + " (" + seconds (inputSeconds)
               + (renderedSamples > inputLength ? " + " + seconds (tailSeconds) + " tail, " : std::string (", no tail, "))
               + formatValue (setup.sampleRate) + " Hz, " + (setup.monoOut ? "mono" : "stereo") + ", "
               + bitsLabel (options.format, options.dither) + ")"
               + (files.plot != juce::File() ? " and " + pathOf (files.plot) : std::string())
               + ": " + std::to_string ((renderedSamples + setup.blockSize - 1) / setup.blockSize)
               + " blocks of " + std::to_string (setup.blockSize) + " in " + speedOf (progress);
    }
}

int renderFile (const RenderOptions& options)
{
    juce::AudioFormatManager formats;
    registerFormats (formats);

    EffectSettings settings;
    // Settings come before the files, so a mistake in them is reported before any audio file is
    // opened.
    if (const auto error = resolveSettings (options, settings); ! error.empty())
        return badInput (error);

    RenderFiles files;
    if (const auto error = checkFiles (options, formats, files); ! error.empty())
        return badInput (error);

    // Everything is checked: set the effect up and render.
    warnAboutInputs (files);

    VeskAudioProcessor processor;
    // The settings must be in the processor before the host prepares it and before noteSyncedDelay
    // reads its controls.
    printNotes (settings.applyTo (processor));

    // The host runs at the input file's own rate, which the CV file has been checked to share.
    const auto setup = hostSetup (options, files.input->reader->sampleRate);
    noteSyncedDelay (processor, setup);
    const bool withCv = files.cvInput != nullptr;

    OfflineHost host (processor, setup, withCv);
    if (! host.prepare())
        return failed ("the effect refused the bus layout " + describeBuses (setup, withCv).toStdString());

    std::string error;
    // Created only after prepare has succeeded, since the channel count comes from the host and a
    // refused layout should not get as far as opening an output.
    auto sink = AudioFileSink::create (files.out, *files.format, setup.sampleRate, host.getNumOutputChannels(),
                                       bitsOf (options.format), options.dither, error);
    if (sink == nullptr)
        return badInput (error);

    if (options.verbose)
        printSetup (files, setup, settings, processor);

    const auto inputLength = files.input->length;
    std::unique_ptr<SignalPlot> plot;
    // Sized for the whole render including the tail, with the input length passed separately so
    // the plot can tell the two apart.
    if (files.plot != juce::File())
        plot = std::make_unique<SignalPlot> (host.getTotalSamples (inputLength), inputLength, setup.sampleRate,
                                             (int) files.input->reader->numChannels, host.getNumOutputChannels());

    FileSource source (*files.input);
    std::unique_ptr<FileSource> cv;
    if (withCv)
        cv = std::make_unique<FileSource> (*files.cvInput);

    // Counts blocks for input and tail together, the same total the host will run through.
    Progress progress (host.getTotalBlocks (inputLength), setup.sampleRate);
    bool writeOk = true;

    // Returning false from the callback stops the run. writeOk lives outside the lambda so that a
    // failed write can be told from a failed read afterwards. The sink gets each block before the
    // plot does.
    const bool rendered = host.run (source, cv.get(), [&] (const auto& inBlock, const auto& outBlock, int n, juce::int64 position)
    {
        writeOk = sink->write (outBlock, n);
        if (plot != nullptr)
            plot->addBlock (inBlock, outBlock, n, position);
        progress.blockDone (n);
        return writeOk;
    });

    // Leaving here skips both finish and commit, so a render that broke off is never completed as
    // if it were whole.
    if (! rendered)
        return failed (whyRunFailed (files, *sink, writeOk));

    if (options.verbose)
        say (juce::String ("CV In connected: ") + (host.sawCvConnected() ? "yes" : "no"));

    // The level is present only when the tail was cut off while still sounding. That is worth a
    // warning but does not fail the render.
    if (const auto level = host.getCutTailLevel())
        warn (describeCutTail (*level));

    std::unique_ptr<SafeOutputFile> plotOutput;
    if (plot != nullptr)
    {
        // Declared outside the block because the temporary file must last until the commit below.
        // The plot is drawn before OUT is finished, so a plot that cannot be drawn ends the run
        // with neither file put in place.
        plotOutput = std::make_unique<SafeOutputFile> (files.plot);
        if (const auto plotError = drawPlot (*plot, files, setup, settings, *plotOutput); ! plotError.empty())
            return failed (plotError);
    }

    if (! sink->finish())
        return failed (couldNotWrite (files.out, sink->getError()));

    // Comes after OUT is finished, so a new plot never appears without its audio. If this commit
    // fails, OUT is already in place, yet the run still reports failure.
    if (plotOutput != nullptr && ! plotOutput->commit())
        return failed (couldNotWrite (files.plot, plotOutput->getError()));

    progress.finish (summary (files, setup, options, host.getRenderedSamples(), progress));
    return exitDone;
}
