#pragma once

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

/** What the fuzz targets share: one long-lived pair of processors and the checks that every
    restore, accepted or refused, must pass.

    The instances live for the whole run (building one per input would spend the time budget on
    construction); each input starts from the same baseline state and a fresh engine, so a
    crashing input replays the same way on its own. */
namespace FuzzRig
{
    [[noreturn]] inline void fail (const char* what, const char* detail = "")
    {
        std::fprintf (stderr, "\n*** %s %s\n", what, detail);
        std::fflush (stderr);
        std::abort();
    }

    struct Instances
    {
        Instances()
        {
            // A baseline far from the defaults, so that "nothing changed" and "reset to the
            // defaults" cannot be mistaken for each other.
            for (const auto& spec : parameterSpecs)
            {
                auto* p = target.parameters.getParameter (spec.id);
                p->setValueNotifyingHost (p->getNormalisableRange().convertTo0to1 (spec.maximum));
            }

            target.parameters.state.setProperty ("factoryProgram", 3, nullptr);
            target.getStateInformation (baseline);
            noise.setSize (2, blockSize);
        }

        /** Baseline parameters and a freshly prepared engine. */
        void startInput()
        {
            target.setStateInformation (baseline.getData(), (int) baseline.getSize());
            target.setRateAndBufferSizeDetails (48000.0, blockSize);
            target.prepareToPlay (48000.0, blockSize);
        }

        static constexpr int blockSize = 128;

        VeskAudioProcessor target;
        VeskAudioProcessor roundTrip;
        juce::MemoryBlock baseline;
        juce::AudioBuffer<float> noise;
        juce::MidiBuffer midi;
    };

    /** The framework is set up once and never torn down: the run ends with exit(). */
    inline Instances& instances()
    {
        static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
        static auto* all = new Instances();
        (void) juceInit;
        return *all;
    }

    /** After a restore: every value a finite number in its range; a refused document changed
        nothing; the state saved now restores the same values into another instance; and the
        engine, run with the restored values, gives finite output within +-1. */
    inline void checkAfterRestore (Instances& in, bool refused)
    {
        for (const auto& spec : parameterSpecs)
        {
            const float v = in.target.parameters.getRawParameterValue (spec.id)->load();

            if (! std::isfinite (v) || v < spec.minimum || v > spec.maximum)
                fail ("restored value out of range:", spec.id);
        }

        juce::MemoryBlock saved;
        in.target.getStateInformation (saved);

        if (refused && saved != in.baseline)
            fail ("a refused document changed the state");

        // What was saved brings the same settings back into another instance.
        in.roundTrip.setStateInformation (saved.getData(), (int) saved.getSize());

        for (const auto& spec : parameterSpecs)
        {
            const float restored = in.roundTrip.parameters.getRawParameterValue (spec.id)->load();
            const float original = in.target.parameters.getRawParameterValue (spec.id)->load();

            if (restored != original)
                fail ("the saved state does not bring back the value of",
                      (juce::String (spec.id) + ": " + juce::String (original, 9) + " comes back as "
                         + juce::String (restored, 9) + " from the saved\n"
                         + juce::String::fromUTF8 ((const char*) saved.getData() + 8, (int) saved.getSize() - 9)).toRawUTF8());
        }

        std::uint32_t seed = 12345;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < Instances::blockSize; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                in.noise.setSample (c, i, (float) (seed >> 8) / 8388608.0f - 1.0f);
            }

        in.target.processBlock (in.noise, in.midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < Instances::blockSize; ++i)
                if (const float x = in.noise.getSample (c, i); ! std::isfinite (x) || std::abs (x) > 1.0f)
                    fail ("the engine gave a bad sample after the restore");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
