#include "engine/BbdEngine.h"
#include "engine/ScopeRing.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <xmmintrin.h>

namespace
{
    constexpr float sampleRate = 48000.0f;
    constexpr int frames = 4096;

    using Process = void (BbdEngine::*) (float*, float, float, const EngineControls&, float, bool, float) noexcept;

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
        const auto csr = _mm_getcsr();
        _mm_setcsr (csr | 0x8040);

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

        _mm_setcsr (csr);
        timings()[name] = 0.0; // filled from the reporter
    }

    using ProcessBlock = void (BbdEngine::*) (const EngineBlock&, const EngineControls&, float, bool, ScopeRing&, ScopeRing&) noexcept;

    // The block entry as the plug-in drives it: 512-frame blocks with both rings, timed per
    // frame (one iteration is one block; the rate counter gives the time of a frame).
    void runEngineBlocks (benchmark::State& state, ProcessBlock process, EngineControls controls, bool silent)
    {
        const auto csr = _mm_getcsr();
        _mm_setcsr (csr | 0x8040);

        constexpr int blockSize = 512;
        const auto& noise = stereoNoise();
        std::vector<float> left (frames), right (frames);
        for (int i = 0; i < frames; ++i)
        {
            left[(size_t) i] = noise[(size_t) (2 * i)];
            right[(size_t) i] = noise[(size_t) (2 * i + 1)];
        }
        std::vector<float> silence (blockSize, 0.0f), outL (blockSize), outR (blockSize);

        BbdEngine engine;
        engine.prepare (sampleRate);
        ScopeRing outputScope, modScope;
        outputScope.reset (9);
        modScope.reset (375);

        for (int start = 0; silent && start < frames; start += blockSize)
            (engine.*process) ({ left.data() + start, right.data() + start, nullptr, outL.data(), outR.data(), blockSize },
                               controls, 120.0f, false, outputScope, modScope);

        int start = 0;
        for (auto _ : state)
        {
            const float* inL = silent ? silence.data() : left.data() + start;
            const float* inR = silent ? silence.data() : right.data() + start;
            (engine.*process) ({ inL, inR, nullptr, outL.data(), outR.data(), blockSize }, controls, 120.0f, false, outputScope, modScope);
            benchmark::DoNotOptimize (outL.data());
            start = (start + blockSize) % frames;
        }

        _mm_setcsr (csr);
        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    }

    struct RatioReporter : benchmark::ConsoleReporter
    {
        std::map<std::string, double> nanoseconds;

        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
            {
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
        }
    };

    void registerAll()
    {
        const struct { const char* name; EngineControls controls; bool silent; } cases[] = {
            { "Delay", withMode (0.0f), false },
            { "Flanger", withMode (1.0f), false },
            { "Ensemble", withMode (2.0f), false },
            { "Heaviest", heaviest(), false },
            { "SilenceAfterSignal", withMode (0.0f), true },
        };

        const struct { const char* name; Process process; } policies[] = {
            { "exact", &BbdEngine::processSample },
            { "fast", &BbdEngine::processSampleFast },
        };

        const struct { const char* name; ProcessBlock process; } blockPolicies[] = {
            { "exact-block", &BbdEngine::processBlock },
            { "fast-block", &BbdEngine::processBlockFast },
        };

        for (const auto& c : cases)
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
        }
    }
}

int main (int argc, char** argv)
{
    registerAll();
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
