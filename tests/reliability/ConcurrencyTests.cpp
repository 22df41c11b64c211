#include "ReliabilityRig.h"

#include "editor/VeskPanel.h"
#include "plugin/FactoryPrograms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

namespace
{
    /** Runs fn on the message thread and waits for it, as a host's UI work arrives there. */
    template <typename Fn>
    void onMessageThread (Fn&& fn)
    {
        std::promise<void> done;
        juce::MessageManager::callAsync ([&] { fn(); done.set_value(); });
        done.get_future().wait();
    }

    /** What a saved state must look like, whenever it was taken: the whole parameter set, each
        value a finite number inside its range. Returns the first problem, empty if none. */
    std::string problemWithState (const juce::MemoryBlock& state)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        if (xml == nullptr)
            return "the state does not parse";

        if (xml->getTagName() != "PARAMETERS")
            return "the root is " + xml->getTagName().toStdString();

        int found = 0;
        for (const auto& spec : parameterSpecs)
        {
            auto* child = xml->getChildByAttribute ("id", spec.id);

            if (child == nullptr)
                return std::string ("no entry for ") + spec.id;

            const double v = child->getDoubleAttribute ("value", std::nan (""));

            if (! std::isfinite (v) || v < spec.minimum - 1.0e-4 || v > spec.maximum + 1.0e-4)
                return std::string (spec.id) + " holds " + child->getStringAttribute ("value").toStdString();

            ++found;
        }

        return found == (int) numParameters ? std::string() : "entries missing";
    }

    /** A host state of program `number`, made by a separate instance. */
    juce::MemoryBlock programState (int number)
    {
        VeskAudioProcessor other;
        const auto program = buildFactoryProgram (number - 1);

        for (size_t i = 0; i < EngineControls::numFields; ++i)
            Rig::setPlain (other, engineControlIds[i], program[i]);

        juce::MemoryBlock state;
        other.getStateInformation (state);
        return state;
    }

    VeskPanel* findPanel (juce::Component& root)
    {
        if (auto* panel = dynamic_cast<VeskPanel*> (&root))
            return panel;

        for (auto* child : root.getChildren())
            if (auto* panel = findPanel (*child))
                return panel;

        return nullptr;
    }

    void forEachSlider (juce::Component& root, const std::function<void (juce::Slider&)>& fn)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                fn (*slider);

            forEachSlider (*child, fn);
        }
    }

    // Everything a host and a user do at once: automation from a host thread, the state saved
    // and restored from another, the editor opened, used and closed on the message thread, all
    // while the audio thread runs block after block. Under ThreadSanitizer this is the run that
    // must stay silent; in every build the audio must stay clean and every saved state whole.
    TEST (Concurrency, AutomationStateAndEditorWhileAudioRuns)
    {
        ASSERT_NE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}), juce::String())
            << "the editor needs a display (scripts/lib.sh start_xvfb)";

        std::unique_ptr<VeskAudioProcessor> processor;
        std::unique_ptr<FixedTempo> tempo;
        onMessageThread ([&]
        {
            processor = std::make_unique<VeskAudioProcessor>();
            tempo = std::make_unique<FixedTempo> (128.0);
            Rig::applyLayout (*processor, { 2, 2, true });
            processor->setPlayHead (tempo.get());
            Rig::prepare (*processor, 48000.0, 256);
        });

        const std::vector<juce::MemoryBlock> states { programState (2), programState (9), programState (14) };
        const auto finalState = programState (6);

        // The host threads keep going until the editor has come and gone several times, so that
        // every kind of call overlaps every other; each also does a minimum amount of work.
        std::atomic<bool> editorDone { false };
        std::atomic<bool> stopAudio { false };
        std::atomic<long> blocks { 0 };
        std::atomic<bool> audioWentBad { false };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (3, 256);
            juce::MidiBuffer midi;
            long phase = 0;

            while (! stopAudio.load())
            {
                const int n = 64 + (int) (blocks.load() % 3) * 96;
                for (int i = 0; i < n; ++i, ++phase)
                {
                    const float x = 0.7f * std::sin (0.031f * (float) (phase % 100000));
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, -x);
                    buffer.setSample (2, i, 0.5f * x);
                }

                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 3, n);
                processor->processBlock (block, midi);

                if (Rig::findBadSample (block, 2, n))
                    audioWentBad = true;

                ++blocks;
            }
        });

        std::thread automation ([&]
        {
            std::mt19937 rng (11);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            const auto& params = processor->getParameters();

            for (int i = 0; i < 3000 || ! editorDone.load(); ++i)
            {
                auto* p = params[i % params.size()];
                const bool gesture = i % 4 == 0;

                if (gesture) p->beginChangeGesture();
                p->setValueNotifyingHost (unit (rng));
                if (gesture) p->endChangeGesture();
            }
        });

        std::atomic<int> badStates { 0 };
        std::string firstBadState;
        std::thread stateCalls ([&]
        {
            for (int i = 0; i < 300 || ! editorDone.load(); ++i)
            {
                juce::MemoryBlock saved;
                processor->getStateInformation (saved);

                if (const auto problem = problemWithState (saved); ! problem.empty())
                    if (badStates++ == 0)
                        firstBadState = problem;

                if (i % 2 == 1)
                {
                    const auto& s = states[(size_t) i % states.size()];
                    processor->setStateInformation (s.getData(), (int) s.getSize());
                }
            }
        });

        // A preset file to load from the panel, as the user does with LOAD.
        const juce::TemporaryFile preset (".xml");
        {
            const auto xml = juce::AudioProcessor::getXmlFromBinary (states[1].getData(), (int) states[1].getSize());
            ASSERT_TRUE (xml != nullptr && xml->writeTo (preset.getFile()));
        }

        std::mt19937 rng (5);
        int knobsTurned = 0;
        int presetsLoaded = 0;
        for (int cycle = 0; cycle < 6; ++cycle)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            onMessageThread ([&]
            {
                editor.reset (processor->createEditorIfNeeded());
                editor->addToDesktop (0);
                editor->setVisible (true);
            });

            for (int use = 0; use < 2; ++use)
            {
                onMessageThread ([&]
                {
                    // The user picks a factory program, loads a preset, turns every knob once,
                    // then the panel is painted as on screen.
                    auto* panel = findPanel (*editor);
                    ASSERT_NE (panel, nullptr);
                    panel->programBox.setSelectedId (1 + (cycle * 2 + use) % numFactoryPrograms, juce::sendNotificationSync);

                    if (panel->presetChosen (preset.getFile(), false))
                        ++presetsLoaded;

                    forEachSlider (*editor, [&] (juce::Slider& s)
                    {
                        const auto range = s.getRange();
                        s.setValue (range.getStart() + std::uniform_real_distribution<double> (0.0, 1.0) (rng) * range.getLength(),
                                    juce::sendNotificationSync);
                        ++knobsTurned;
                    });
                    (void) editor->createComponentSnapshot (editor->getLocalBounds(), true, 0.5f);
                });
            }

            onMessageThread ([&] { editor.reset(); });
        }

        editorDone = true;
        automation.join();
        stateCalls.join();

        // A project loaded while audio runs must arrive whole, in the tree and in the engine.
        processor->setStateInformation (finalState.getData(), (int) finalState.getSize());
        const long seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::yield();

        stopAudio = true;
        audio.join();

        EXPECT_FALSE (audioWentBad.load()) << "a block gave a sample that is not finite or outside +-1";
        EXPECT_GT (blocks.load(), 0);
        EXPECT_GT (knobsTurned, 0) << "the editor showed no knobs";
        EXPECT_EQ (presetsLoaded, 12) << "a preset load failed while the host was busy";
        EXPECT_EQ (badStates.load(), 0) << "bad saved states, the first: " << firstBadState;

        juce::MemoryBlock afterwards;
        processor->getStateInformation (afterwards);
        EXPECT_TRUE (afterwards == finalState) << afterwards.toString();

        // The engine's next snapshot holds the restored values (the stepped ones as saved, snapped).
        const auto controls = processor->snapshotControls();
        const auto restored = juce::AudioProcessor::getXmlFromBinary (finalState.getData(), (int) finalState.getSize());
        ASSERT_NE (restored, nullptr);
        for (size_t i = 0; i < EngineControls::numFields; ++i)
        {
            const auto* child = restored->getChildByAttribute ("id", engineControlIds[i]);
            ASSERT_NE (child, nullptr) << engineControlIds[i];
            EXPECT_NEAR (controls[i], (float) child->getDoubleAttribute ("value"), 1.0e-6f) << engineControlIds[i];
        }

        onMessageThread ([&]
        {
            processor->setPlayHead (nullptr);
            processor.reset();
        });
    }
}
