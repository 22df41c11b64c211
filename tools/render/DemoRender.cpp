/*
 * Writes a dry test signal, reads it back from disk and renders it through a separate effect
 * instance for each factory program, several at a time. renderDemo checks settings and folder
 * first, then writes the dry file, prepares the jobs on its own thread, lets runJobs render them
 * on workers, and finishes the files after all workers have ended. The workers share the signal,
 * which they only read, the job counter and the Progress; each Job is handled by one worker.
 */
#include "DemoRender.h"

#include "AudioFiles.h"
#include "AudioInput.h"
#include "Console.h"
#include "DemoSignal.h"
#include "RenderSetup.h"

#include "plugin/FactoryPrograms.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    /** The demo's file of program `number`, or of the dry signal for 0: "05-dub-return.wav". */
    juce::File demoFileFor (const juce::File& folder, int number)
    {
        // Programs count from 1 and the name table from 0, so program 12 takes entry 11. Number 0
        // is settled first, as it has no entry.
        return folder.getChildFile (number == 0 ? juce::String ("00-dry.wav")
                                                : juce::String (number).paddedLeft ('0', 2) + "-"
                                                      + fileNameSlug (factoryProgramNames[(size_t) number - 1]) + ".wav");
    }

    /** Makes the folder if need be; every file the demo writes there must be writable. */
    std::string prepareFolder (const juce::File& folder)
    {
        // Asked before creating anything, so that a file in the way gets its own message.
        if (folder.existsAsFile())
            return "--demo " + pathOf (folder) + " is a file, not a folder";

        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return "cannot create the folder " + pathOf (folder);

        // Runs from 0 to numFactoryPrograms inclusive: the dry file and every program. Checking
        // them all now keeps a refusal for the last file from coming after the others were
        // rendered.
        for (int number = 0; number <= numFactoryPrograms; ++number)
            if (auto refusal = checkTarget ("--demo file", demoFileFor (folder, number)); ! refusal.empty())
                return refusal;

        return {};
    }

    /** Writes the dry signal, then reads it back into `signal`: the programs process the file as
        written, at its bit depth, so rendering 00-dry.wav with a program gives exactly that
        program's demo file. An empty result, or the reason and whether it is bad input. */
    std::string writeDrySignal (const juce::File& dryFile, juce::AudioBuffer<float>& signal, const HostSetup& setup,
                                const RenderOptions& options, bool& badOutput)
    {
        juce::WavAudioFormat wav;
        std::string error;
        auto dry = AudioFileSink::create (dryFile, wav, setup.sampleRate, signal.getNumChannels(), bitsOf (options.format),
                                          options.dither, error);
        // Only a sink that cannot be created counts as bad input; a failure after this point is
        // one under way.
        badOutput = dry == nullptr;
        if (dry == nullptr)
            return error;

        // finish() has to succeed before the file is opened below, since it has its final name
        // only then.
        if (! dry->write (signal, signal.getNumSamples()) || ! dry->finish())
            return couldNotWrite (dryFile, dry->getError());

        auto written = openAudioInput (dryFile, "the dry signal", error);
        // Overwrites the caller's samples in place; the buffer keeps its size.
        if (written == nullptr || ! written->read (signal, 0, signal.getNumSamples()))
            return "could not read back " + pathOf (dryFile);

        return {};
    }

    /** One program's render: a fresh instance, its host and its file. */
    struct Job
    {
        // The host is built on this processor, so the processor is declared first: members are
        // destroyed in reverse order, and the host goes before it.
        std::unique_ptr<VeskAudioProcessor> processor;
        std::unique_ptr<OfflineHost> host;
        std::unique_ptr<AudioFileSink> sink;
        juce::File file;
        // Set by the worker that ran the job and read only after the threads are joined.
        bool rendered = false;
    };

    /** Sets every program's instance up on this thread, as a host's message thread would. */
    std::string prepareJobs (std::vector<Job>& jobs, const juce::File& folder, EffectSettings& settings,
                             const HostSetup& setup, const RenderOptions& options)
    {
        juce::WavAudioFormat wav;
        std::string error;

        for (int number = 1; number <= numFactoryPrograms; ++number)
        {
            auto& job = jobs[(size_t) number - 1];
            job.processor = std::make_unique<VeskAudioProcessor>();
            // The same settings serve every program; only the number changes from round to round.
            settings.programNumber = number;
            const auto notes = settings.applyTo (*job.processor);
            // Printed for the first program alone, so the messages are not repeated for each one.
            if (number == 1)
            {
                printNotes (notes);
                noteSyncedDelay (*job.processor, setup);
            }

            job.file = demoFileFor (folder, number);
            job.host = std::make_unique<OfflineHost> (*job.processor, setup, false);
            // The sink below takes its channel count from the host, so the host is prepared first.
            if (! job.host->prepare())
                return "the effect refused the bus layout " + describeBuses (setup, false).toStdString();

            job.sink = AudioFileSink::create (job.file, wav, setup.sampleRate, job.host->getNumOutputChannels(),
                                              bitsOf (options.format), options.dither, error);
            // The sinks opened so far go with the caller's `jobs`, and their temporary files with
            // them.
            if (job.sink == nullptr)
                return error;

            if (options.verbose)
                say (job.file.getFileName() + ": " + settings.describe());
        }

        return {};
    }

    /** Renders the jobs side by side, each on its own thread as on an audio thread. */
    void runJobs (std::vector<Job>& jobs, const juce::AudioBuffer<float>& signal, Progress& progress)
    {
        std::atomic<size_t> nextJob { 0 };
        const auto worker = [&]
        {
            // The atomic increment hands each index to exactly one worker. With 16 jobs and 4
            // threads, the first four take 0 to 3 and whichever is done first takes 4; an index
            // past the end stops the worker.
            for (size_t i = nextJob++; i < jobs.size(); i = nextJob++)
            {
                auto& job = jobs[i];
                BufferSource input (signal);
                job.rendered = job.host->run (input, nullptr, [&] (const auto&, const auto& outBlock, int n, juce::int64)
                {
                    // Called from several workers at once, so Progress must keep accepting
                    // concurrent calls.
                    progress.blockDone (n);
                    return job.sink->write (outBlock, n);
                });
            }
        };

        // hardware_concurrency() may return 0 when the number is unknown, which becomes 1 thread;
        // more threads than programs would find no work.
        const auto numThreads = juce::jlimit (1, numFactoryPrograms, (int) std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back (worker);
        // The workers hold references to locals of this function, so none may outlive it. Joining
        // also makes their results visible to the caller.
        for (auto& thread : threads)
            thread.join();
    }
}

int renderDemo (const RenderOptions& options)
{
    EffectSettings settings;
    if (const auto error = resolveSettings (options, settings); ! error.empty())
        return badInput (error);

    const auto folder = fileFromArgument (options.demoFolder);
    if (const auto error = prepareFolder (folder); ! error.empty())
        return badInput (error);

    const auto setup = hostSetup (options, 48000.0);
    auto signal = makeDemoSignal (setup.sampleRate);

    bool badOutput = false;
    if (const auto error = writeDrySignal (demoFileFor (folder, 0), signal, setup, options, badOutput); ! error.empty())
        return badOutput ? badInput (error) : failed (error);

    std::vector<Job> jobs ((size_t) numFactoryPrograms);
    // From here on an error is a failed render, not bad input, because the dry file is already
    // written.
    if (const auto error = prepareJobs (jobs, folder, settings, setup, options); ! error.empty())
        return failed (error);

    const auto samplesPerProgram = jobs.front().host->getTotalSamples (signal.getNumSamples());
    // Every program gets the same signal, so the first host's count stands for all: 400 blocks
    // each for 16 programs make 6400.
    Progress progress (jobs.front().host->getTotalBlocks (signal.getNumSamples()) * numFactoryPrograms, setup.sampleRate);
    runJobs (jobs, signal, progress);

    for (auto& job : jobs)
    {
        // A job that did not render is never finished, so its temporary file is not renamed.
        // Returning here leaves the files already finished in place.
        if (! job.rendered || ! job.sink->finish())
            return failed (couldNotWrite (job.file, job.sink->getError()));

        if (const auto level = job.host->getCutTailLevel())
            warn (job.file.getFileName().toStdString() + ": " + describeCutTail (*level));
    }

    // With automatic tails the lengths can differ, so no single length is given; otherwise 288000
    // samples at 48000 Hz read "6.00 s each". The extra file in the count is the dry signal.
    progress.finish ("vesk-render: wrote " + std::to_string (numFactoryPrograms + 1) + " files into " + pathOf (folder)
                     + " (the dry signal and " + std::to_string (numFactoryPrograms) + " programs, "
                     + (setup.tailMode == TailMode::automatic ? std::string ("each with its own tail")
                                                              : seconds ((double) samplesPerProgram / setup.sampleRate) + " each")
                     + ") in " + speedOf (progress));
    return exitDone;
}
