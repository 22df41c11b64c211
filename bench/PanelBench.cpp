#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    /** Collects what the editor is asked to repaint, in its own coordinates, where a window
        would pass it on to its peer. */
    struct MarkedAreas : juce::CachedComponentImage
    {
        explicit MarkedAreas (juce::Component& c) : owner (c) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { areas.add (owner.getLocalBounds()); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}

        juce::Component& owner;
        juce::RectangleList<int> areas;
    };

    /** An open editor as a window shows it: each refresh tick marks areas, and the window then
        paints the editor clipped to them into its image, as the Linux peer does. */
    struct OpenEditor
    {
        explicit OpenEditor (float scale)
        {
            editor.setSize (juce::roundToInt (1290.0f * scale), juce::roundToInt (780.0f * scale));
            editor.setVisible (true);
            editor.setCachedComponentImage (marked);
            image = juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true,
                                 juce::SoftwareImageType());
            paintMarked (editor.getLocalBounds());
        }

        ~OpenEditor() { editor.setCachedComponentImage (nullptr); }

        /** The panel's own tick, then the paint of whatever it marked; the number of pixels painted. */
        int tick()
        {
            editor.panel.timerCallback();
            const auto areas = marked->areas;
            marked->areas.clear();
            return paint (areas);
        }

        int paintMarked (juce::Rectangle<int> area)
        {
            return paint (juce::RectangleList<int> (area));
        }

        int paint (const juce::RectangleList<int>& areas)
        {
            if (areas.isEmpty())
                return 0;

            for (const auto& r : areas)
                image.clear (r);

            juce::LowLevelGraphicsSoftwareRenderer context (image, {}, areas);
            juce::Graphics g (context);
            editor.paintEntireComponent (g, true);

            int pixels = 0;
            for (const auto& r : areas)
                pixels += r.getWidth() * r.getHeight();
            return pixels;
        }

        VeskAudioProcessor processor;
        VeskAudioProcessorEditor editor { processor };
        MarkedAreas* marked = new MarkedAreas (editor);
        juce::Image image;
    };

    /** 40 ms of a plucked chord through the effect, what the audio thread publishes between two
        ticks: scope rings, meters, glow, modulation and readouts all move. */
    struct MovingAudio
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 480;
        static constexpr int blocksPerTick = 4;

        explicit MovingAudio (VeskAudioProcessor& p) : processor (p)
        {
            processor.prepareToPlay (sampleRate, blockSize);
        }

        void play()
        {
            for (int b = 0; b < blocksPerTick; ++b)
            {
                for (int i = 0; i < blockSize; ++i, ++frame)
                {
                    const auto t = (double) frame / sampleRate;
                    const auto decay = std::exp (-3.0 * std::fmod (t, 0.7));
                    const auto x = (float) (decay * (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t)
                                                     + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 247.0 * t)));
                    block.setSample (0, i, x);
                    block.setSample (1, i, 0.9f * x);
                }

                processor.processBlock (block, midi);
            }
        }

        VeskAudioProcessor& processor;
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
        OpenEditor open ((float) state.range (0) / 100.0f);
        open.tick();

        double pixels = 0;
        for (auto _ : state)
            pixels += open.tick();

        reportPixels (state, pixels);
    }

    // Audio plays: between ticks the processor runs 40 ms of a chord (not timed).
    void panelTickWithAudio (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        OpenEditor open ((float) state.range (0) / 100.0f);
        MovingAudio audio (open.processor);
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

    // The whole window painted again, as when it is uncovered, resized or the mode changes.
    void panelWholePaint (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        OpenEditor open ((float) state.range (0) / 100.0f);

        for (auto _ : state)
            open.paintMarked (open.editor.getLocalBounds());
    }
}

// Window scales in percent: the default size and a smaller window on a smaller screen.
BENCHMARK (panelTickAtRest)->Arg (100)->Arg (75)->Unit (benchmark::kMicrosecond);
BENCHMARK (panelTickWithAudio)->Arg (100)->Arg (75)->Unit (benchmark::kMicrosecond);
BENCHMARK (panelWholePaint)->Arg (100)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
