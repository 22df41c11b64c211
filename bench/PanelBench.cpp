#include "tests/editor/PaintedEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>

namespace
{
    /** An open editor at a scale in percent, and the pixels each tick has it paint. */
    struct OpenEditor
    {
        explicit OpenEditor (benchmark::State& state) : window (processor, (float) state.range (0) / 100.0f) {}

        int tick()
        {
            int pixels = 0;
            for (const auto& r : window.tick())
                pixels += r.getWidth() * r.getHeight();
            return pixels;
        }

        VeskAudioProcessor processor;
        PaintedEditor window;
    };

    /** What the audio thread publishes between two ticks: 40 ms of a signal through the effect,
        so that scope rings, meters, glow, modulation and readouts all move. */
    struct MovingAudio
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 480;
        static constexpr int blocksPerTick = 4;

        /** A plucked chord, which sweeps every meter up and down, or a held tone in both
            channels, as the CPU script plays (240 Hz left, 720 Hz right, at 0.2). */
        enum class Signal { chord, tone };

        MovingAudio (VeskAudioProcessor& p, Signal s) : processor (p), signal (s)
        {
            processor.prepareToPlay (sampleRate, blockSize);
        }

        std::pair<float, float> sampleAt (double t) const
        {
            const auto sine = [t] (double hz) { return std::sin (2.0 * juce::MathConstants<double>::pi * hz * t); };

            if (signal == Signal::tone)
                return { (float) (0.2 * sine (240.0)), (float) (0.2 * sine (720.0)) };

            const auto decay = std::exp (-3.0 * std::fmod (t, 0.7));
            const auto x = (float) (decay * (0.4 * sine (196.0) + 0.2 * sine (247.0)));
            return { x, 0.9f * x };
        }

        void play()
        {
            for (int b = 0; b < blocksPerTick; ++b)
            {
                for (int i = 0; i < blockSize; ++i, ++frame)
                {
                    const auto [left, right] = sampleAt ((double) frame / sampleRate);
                    block.setSample (0, i, left);
                    block.setSample (1, i, right);
                }

                processor.processBlock (block, midi);
            }
        }

        VeskAudioProcessor& processor;
        Signal signal;
        juce::AudioBuffer<float> block { 2, blockSize };
        juce::MidiBuffer midi;
        long frame = 0;
    };

    void reportPixels (benchmark::State& state, double pixels)
    {
        state.counters["px/tick"] = benchmark::Counter (pixels / (double) state.iterations());
    }

    // Nothing plays: the published values stand still between ticks.
    void panelTickAtRest (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        OpenEditor open (state);
        open.tick();

        double pixels = 0;
        for (auto _ : state)
            pixels += open.tick();

        reportPixels (state, pixels);
    }

    // Audio plays: between ticks the processor runs 40 ms of the signal (not timed).
    void panelTickWith (benchmark::State& state, MovingAudio::Signal signal)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        OpenEditor open (state);
        MovingAudio audio (open.processor, signal);
        audio.play();
        open.tick();

        double pixels = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            audio.play();
            state.ResumeTiming();
            pixels += open.tick();
        }

        reportPixels (state, pixels);
    }

    void panelTickWithAudio (benchmark::State& state) { panelTickWith (state, MovingAudio::Signal::chord); }
    void panelTickWithTone (benchmark::State& state)  { panelTickWith (state, MovingAudio::Signal::tone); }

    // The whole window painted again, as when it is uncovered, resized or the mode changes.
    void panelWholePaint (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        OpenEditor open (state);

        for (auto _ : state)
        {
            open.window.editor.repaint();
            open.window.paintMarked();
        }
    }
}

// Window scales in percent: the default size and a smaller window on a smaller screen.
BENCHMARK (panelTickAtRest)->Arg (100)->Arg (75)->Unit (benchmark::kMicrosecond);
BENCHMARK (panelTickWithAudio)->Arg (100)->Arg (75)->Unit (benchmark::kMicrosecond);
BENCHMARK (panelTickWithTone)->Arg (100)->Arg (75)->Unit (benchmark::kMicrosecond);
BENCHMARK (panelWholePaint)->Arg (100)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
