#include "engine/BbdEngine.h"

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

    struct RatioReporter : benchmark::ConsoleReporter
    {
        std::map<std::string, double> nanoseconds;

        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("\n%-22s %12s %12s %8s\n", "case", "exact ns", "fast ns", "ratio");
            for (const auto& [name, exact] : nanoseconds)
            {
                const auto slash = name.find ("/exact");
                if (slash == std::string::npos)
                    continue;
                const auto fastName = name.substr (0, slash) + "/fast" + name.substr (slash + 6);
                if (nanoseconds.count (fastName) == 0)
                    continue;
                const double fast = nanoseconds[fastName];
                std::printf ("%-22s %12.1f %12.1f %7.2fx\n", name.substr (0, slash).c_str(), exact, fast, exact / fast);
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

        for (const auto& c : cases)
            for (const auto& p : policies)
            {
                const std::string name = std::string (c.name) + "/" + p.name;
                benchmark::RegisterBenchmark (name.c_str(), runEngine, p.process, c.controls, c.silent, c.name);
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
