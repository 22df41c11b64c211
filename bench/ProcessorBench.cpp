#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    // The whole audio callback as a host drives it: 512-sample stereo blocks of noise at 48 kHz,
    // with the snapshot, the engine, both ring pushes per sample, meters and publication.
    void processBlock512 (benchmark::State& state, float effectMode)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VeskAudioProcessor processor;
        auto* mode = processor.parameters.getParameter ("effectMode");
        mode->setValueNotifyingHost (mode->convertTo0to1 (effectMode));
        processor.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> noise (2, 512), block (2, 512);
        juce::Random random (7);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            block.makeCopyOf (noise, true);
            processor.processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        state.counters["ns/frame"] = benchmark::Counter ((double) state.iterations() * 512.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK_CAPTURE (processBlock512, Delay, 0.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock512, Flanger, 1.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock512, Ensemble, 2.0f)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
