#include "engine/BbdEngine.h"
#include "engine/ScopeRing.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#if ! defined (__aarch64__)
 #include <xmmintrin.h>
#endif

namespace
{
    constexpr float sampleRate = 48000.0f;
    constexpr int frames = 4096;

    using Process = void (BbdEngine::*) (float*, float, float, const EngineControls&, float, bool, float) noexcept;

    /** Denormals flushed while it lives, as the plug-in processes: x86-64's flush-to-zero and
        denormals-are-zero, aarch64's flush-to-zero (which covers both). */
    struct FlushedDenormals
    {
#if defined (__aarch64__)
        const std::uint32_t saved = __builtin_aarch64_get_fpcr();
        FlushedDenormals() { __builtin_aarch64_set_fpcr (saved | (1u << 24)); }
        ~FlushedDenormals() { __builtin_aarch64_set_fpcr (saved); }
#else
        const unsigned int saved = _mm_getcsr();
        FlushedDenormals() { _mm_setcsr (saved | 0x8040); }
        ~FlushedDenormals() { _mm_setcsr (saved); }
#endif
        FlushedDenormals (const FlushedDenormals&) = delete;
        FlushedDenormals& operator= (const FlushedDenormals&) = delete;
    };

    const std::vector<float>& stereoNoise()
    {
        static const std::vector<float> noise = []
        {
            std::vector<float> n (2 * frames);
            std::uint32_t state = 1;
            for (auto& v : n)
            {
                state = state * 1664525u + 1013904223u;
                v = (float) (state >> 8) / 8388608.0f - 1.0f;
            }
            return n;
        }();
        return noise;
    }

    EngineControls withMode (float mode)
    {
        EngineControls c;
        c.effectMode = mode;
        return c;
    }

    /** Ensemble, tube on both paths at full drive, LFO at 30 Hz, 4096 stages. */
    EngineControls heaviest()
    {
        EngineControls c;
        c.effectMode = 2.0f;
        c.tubePath = 0.0f;
        c.overdrive = 1.0f;
        c.modFreq = 1.0f;
        c.range = 1.0f;
        return c;
    }

    /** The mean time per frame of each run, to print the fast/exact ratio at the end. */
    std::map<std::string, double>& timings()
    {
        static std::map<std::string, double> t;
        return t;
    }

    // One stereo frame per iteration, so the reported time is the cost of a frame. The plug-in
    // processes with denormals flushed; so does the benchmark.
    void runEngine (benchmark::State& state, Process process, EngineControls controls, bool silent, const char* name)
    {
        const FlushedDenormals flushed;

        const auto& noise = stereoNoise();
        BbdEngine engine;
        engine.prepare (sampleRate);
        float out[2];

        // Silence after signal must cost the same as signal: warm the line up first.
        for (size_t i = 0; silent && i < noise.size(); i += 2)
            (engine.*process) (out, noise[i], noise[i + 1], controls, 120.0f, false, 0.0f);

        size_t i = 0;
        const float gain = silent ? 0.0f : 1.0f;
        for (auto _ : state)
        {
            (engine.*process) (out, gain * noise[i], gain * noise[i + 1], controls, 120.0f, false, 0.0f);
            benchmark::DoNotOptimize (out);
            i = (i + 2) % noise.size();
        }

        timings()[name] = 0.0; // filled from the reporter
    }

    using ProcessBlock = void (BbdEngine::*) (const EngineBlock&, const EngineControls&, float, bool, ScopeRing&, ScopeRing&) noexcept;

    constexpr int blockSize = 512;

    /** One engine driven as the plug-in drives it: 512-frame blocks of the stereo noise (or of
        silence, after a warm-up on the noise), with both rings. */
    struct BlockRig
    {
        BlockRig (ProcessBlock entry, const EngineControls& c, bool silentInput)
            : process (entry), controls (c), silent (silentInput)
        {
            const auto& noise = stereoNoise();
            for (int i = 0; i < frames; ++i)
            {
                left[(size_t) i] = noise[(size_t) (2 * i)];
                right[(size_t) i] = noise[(size_t) (2 * i + 1)];
            }
            engine.prepare (sampleRate);
            outputScope.reset (9);
            modScope.reset (375);

            // Silence after signal must cost the same as signal: warm the line up first.
            for (int start = 0; silent && start < frames; start += blockSize)
                run (left.data() + start, right.data() + start);
        }

        /** The next block of the input. */
        void next()
        {
            run (silent ? silence.data() : left.data() + position, silent ? silence.data() : right.data() + position);
            position = (position + blockSize) % frames;
        }

        void run (const float* inL, const float* inR)
        {
            (engine.*process) ({ inL, inR, nullptr, outL.data(), outR.data(), blockSize }, controls, 120.0f, false,
                               outputScope, modScope);
            benchmark::DoNotOptimize (outL.data());
        }

        ProcessBlock process;
        EngineControls controls;
        bool silent;
        std::vector<float> left = std::vector<float> (frames), right = std::vector<float> (frames);
        std::vector<float> silence = std::vector<float> (blockSize, 0.0f);
        std::vector<float> outL = std::vector<float> (blockSize), outR = std::vector<float> (blockSize);
        BbdEngine engine;
        ScopeRing outputScope, modScope;
        int position = 0;
    };

    // The block entry as the plug-in drives it, timed per frame (one iteration is one block;
    // the rate counter gives the time of a frame).
    void runEngineBlocks (benchmark::State& state, ProcessBlock process, EngineControls controls, bool silent)
    {
        const FlushedDenormals flushed;

        BlockRig rig (process, controls, silent);
        for (auto _ : state)
            rig.next();

        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    }

    // Both block entries on the same input in turns, a block each: a shared machine's changes
    // of speed then reach both alike, so their ratio holds steadier than that of two runs.
    void runPairedBlocks (benchmark::State& state, EngineControls controls, bool silent)
    {
        const FlushedDenormals flushed;

        using Clock = std::chrono::steady_clock;
        BlockRig reference (&BbdEngine::processBlock, controls, silent), fast (&BbdEngine::processBlockFast, controls, silent);
        Clock::duration referenceTime {}, fastTime {};
        for (auto _ : state)
        {
            const auto t0 = Clock::now();
            reference.next();
            const auto t1 = Clock::now();
            fast.next();
            const auto t2 = Clock::now();
            referenceTime += t1 - t0;
            fastTime += t2 - t1;
        }

        const double blocks = (double) state.iterations() * blockSize;
        state.counters["reference_ns"] = std::chrono::duration<double, std::nano> (referenceTime).count() / blocks;
        state.counters["fast_ns"] = std::chrono::duration<double, std::nano> (fastTime).count() / blocks;
        state.counters["ratio"] = std::chrono::duration<double> (referenceTime).count() / std::chrono::duration<double> (fastTime).count();
    }

    struct RatioReporter : benchmark::ConsoleReporter
    {
        std::map<std::string, double> nanoseconds;
        std::map<std::string, std::array<double, 3>> paired;

        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
            {
                const auto ratio = run.counters.find ("ratio");
                if (ratio != run.counters.end())
                {
                    paired[run.benchmark_name()] = { run.counters.at ("reference_ns").value, run.counters.at ("fast_ns").value,
                                                     ratio->second.value };
                    continue;
                }

                // A block run's iteration is a block: its time per frame is the inverse of its item rate.
                const auto items = run.counters.find ("items_per_second");
                nanoseconds[run.benchmark_name()] = items != run.counters.end() && items->second.value > 0.0
                    ? 1e9 / items->second.value
                    : run.GetAdjustedCPUTime();
            }
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("\n%-28s %12s %12s %8s\n", "case", "exact ns", "fast ns", "ratio");
            for (const auto& [name, exact] : nanoseconds)
            {
                const auto slash = name.find ("/exact");
                if (slash == std::string::npos)
                    continue;
                const auto fastName = name.substr (0, slash) + "/fast" + name.substr (slash + 6);
                if (nanoseconds.count (fastName) == 0)
                    continue;
                const double fast = nanoseconds[fastName];
                const auto label = name.substr (0, slash) + name.substr (slash + 6);
                std::printf ("%-28s %12.1f %12.1f %7.2fx\n", label.c_str(), exact, fast, exact / fast);
            }

            if (paired.empty())
                return;
            std::printf ("\nblocks in turns               reference ns      fast ns    ratio\n");
            for (const auto& [name, figures] : paired)
                std::printf ("%-28s %12.1f %12.1f %7.2fx\n", name.c_str(), figures[0], figures[1], figures[2]);
        }
    };

    struct Case
    {
        const char* name;
        EngineControls controls;
        bool silent;
    };

    const std::vector<Case>& cases()
    {
        static const std::vector<Case> all {
            { "Delay", withMode (0.0f), false },
            { "Flanger", withMode (1.0f), false },
            { "Ensemble", withMode (2.0f), false },
            { "Heaviest", heaviest(), false },
            { "SilenceAfterSignal", withMode (0.0f), true },
        };
        return all;
    }

    /** --run-blocks CASE exact-block|fast-block N: N blocks of one case and nothing else, untimed.
        For counting instructions where nothing can be timed (an emulator, callgrind): the
        difference between two counts of N and 2N blocks is the cost of N blocks alone. */
    int runBlocks (const std::string& caseName, const std::string& entry, int blocks)
    {
        const ProcessBlock process = entry == "exact-block" ? &BbdEngine::processBlock
                                   : entry == "fast-block"  ? &BbdEngine::processBlockFast
                                                            : nullptr;
        for (const auto& c : cases())
        {
            if (process == nullptr || caseName != c.name || blocks < 0)
                continue;
            const FlushedDenormals flushed;
            BlockRig rig (process, c.controls, c.silent);
            for (int b = 0; b < blocks; ++b)
                rig.next();
            return 0;
        }
        std::fprintf (stderr, "usage: --run-blocks CASE exact-block|fast-block BLOCKS\n");
        return 2;
    }

    void registerAll()
    {

        const struct { const char* name; Process process; } policies[] = {
            { "exact", &BbdEngine::processSample },
            { "fast", &BbdEngine::processSampleFast },
        };

        const struct { const char* name; ProcessBlock process; } blockPolicies[] = {
            { "exact-block", &BbdEngine::processBlock },
            { "fast-block", &BbdEngine::processBlockFast },
        };

        for (const auto& c : cases())
        {
            for (const auto& p : policies)
            {
                const std::string name = std::string (c.name) + "/" + p.name;
                benchmark::RegisterBenchmark (name.c_str(), runEngine, p.process, c.controls, c.silent, c.name);
            }
            for (const auto& p : blockPolicies)
            {
                const std::string name = std::string (c.name) + "/" + p.name;
                benchmark::RegisterBenchmark (name.c_str(), runEngineBlocks, p.process, c.controls, c.silent);
            }
            benchmark::RegisterBenchmark ((std::string (c.name) + "/blocks-in-turns").c_str(), runPairedBlocks, c.controls, c.silent);
        }
    }
}

int main (int argc, char** argv)
{
    if (argc == 5 && std::string (argv[1]) == "--run-blocks")
        return runBlocks (argv[2], argv[3], std::atoi (argv[4]));

    registerAll();
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
