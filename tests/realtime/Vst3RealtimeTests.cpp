// The built VST3 on a host's audio thread: after two warm-up blocks, the module's process call
// allocates nothing, frees nothing, waits for nothing, makes no system call and takes no lock
// another thread holds, whatever the host does around it. The only locks it may take are the
// framework wrapper's own, uncontended: one per block (the processor's callback lock around the
// block) and two per parameter the block changes (the parameter's listener lock and that of the
// parameter tree's adapter).

#include "CountingProbe.h"
#include "HostedPlugin.h"
#include "Scenarios.h"
#include "Vst3Player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace
{
    using realtime::blocksOf;
    using realtime::warmUpBlocks;
    constexpr std::int64_t wrapperLocksPerBlock = 1;
    constexpr std::int64_t wrapperLocksPerChangedParameter = 2;

    /** Runs `work` on the message thread, which the test program's main thread runs, and waits. */
    template <typename Work>
    void onMessageThread (Work&& work)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] { work(); done.signal(); });
        done.wait();
    }

    juce::MemoryBlock fixtureState (const char* name)
    {
        juce::MemoryBlock state;
        juce::File (VESK_FIXTURES_DIR).getChildFile ("host-state").getChildFile (name).loadFileAsData (state);
        return state;
    }

    /** One hosted instance as a DAW holds it: loaded, laid out and prepared on the message thread
        through JUCE's VST3 hosting, played on an audio thread of its own. It keeps what the
        module did on that thread after the first two blocks. */
    class Session
    {
    public:
        Session()
        {
            onMessageThread ([this] { instance = hosted::createInstance(); });
            if (instance != nullptr)
                player = std::make_unique<Vst3Player> (*instance);
            if (player != nullptr && player->valid())
                relayout (false, hosted::blockSize);
        }

        ~Session()
        {
            player.reset();
            onMessageThread ([this]
            {
                editor.reset();
                if (instance != nullptr)
                    instance->releaseResources();
                instance.reset();
            });
        }

        bool ready() const { return player != nullptr && player->valid(); }
        juce::AudioPluginInstance& plugin() { return *instance; }
        Vst3Player& audio() { return *player; }

        /** What a host does to switch the CV input or the block size: stop, lay out, prepare. */
        void relayout (bool cvOn, int maximumBlockSize)
        {
            bool laidOut = false;
            onMessageThread ([&]
            {
                instance->releaseResources();
                laidOut = instance->setBusesLayout (hosted::layout (juce::AudioChannelSet::stereo(),
                                                                    cvOn ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::disabled(),
                                                                    juce::AudioChannelSet::stereo()));
                instance->prepareToPlay (hosted::sampleRate, maximumBlockSize);
            });
            EXPECT_TRUE (laidOut) << "CV " << (cvOn ? "on" : "off");
            player->prepare (maximumBlockSize);
        }

        /** Plays blocks of these sizes on the audio thread; `beforeBlock` queues each block's
            changes there, outside the count. `pause` spaces the blocks as a device would. */
        void play (const std::vector<int>& sizes, const std::function<void (int)>& beforeBlock = {},
                   std::chrono::microseconds pause = {})
        {
            thread.run ([&]
            {
                for (size_t b = 0; b < sizes.size(); ++b)
                {
                    if (beforeBlock != nullptr)
                        beforeBlock (sizes[b]);

                    const bool counted = blocksPlayed++ >= warmUpBlocks;
                    if (counted)
                        allowedLocks += wrapperLocksPerBlock + wrapperLocksPerChangedParameter * player->numAutomatedParameters();

                    processed = processed && player->play (sizes[b], tally, counted) == Steinberg::kResultTrue;
                    finite = finite && std::isfinite (player->lastPeak());

                    if (pause.count() > 0)
                        std::this_thread::sleep_for (pause);
                }
            });
        }

        /** Every host parameter (the wrapper's bypass too) gets one to four new values at random
            places in the next block. */
        void automateEveryParameter (int numSamples)
        {
            std::uniform_real_distribution<double> unit (0.0, 1.0);
            std::uniform_int_distribution<int> points (1, Vst3Player::maxPointsPerBlock);

            for (int p = 0; p < player->numParameters(); ++p)
            {
                const int n = points (random);
                for (int i = 0; i < n; ++i)
                    player->automate (p, numSamples * i / n, unit (random));
            }
        }

        void openEditor()
        {
            onMessageThread ([this]
            {
                editor.reset (instance->createEditorIfNeeded());
                if (editor != nullptr)
                {
                    editor->addToDesktop (0);
                    editor->setVisible (true);
                }
            });
            ASSERT_NE (editor, nullptr);
        }

        void expectRealtimeSafe()
        {
            EXPECT_TRUE (processed) << "a process call failed";
            EXPECT_TRUE (finite) << "the output was not finite";
            EXPECT_GT (tally.spans, 0);
            const auto faults = tally.faults (allowedLocks, thread.trapsEverySystemCall());
            EXPECT_TRUE (faults.empty()) << faults;
        }

    private:
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<Vst3Player> player;
        realtime::AudioThread thread;
        realtime::Tally tally;
        std::int64_t allowedLocks = 0;
        int blocksPlayed = 0;
        bool processed = true, finite = true;
        std::mt19937 random { 29 };
    };

    //==============================================================================
    void steadyState (Session& s, int blockSize)
    {
        s.relayout (false, blockSize);
        s.play (realtime::steadyStateBlocks (blockSize));
    }

    void varyingBlockSizes (Session& s, int)
    {
        // Any length up to the prepared maximum, empty blocks (a parameter flush) included.
        constexpr int largest = 4096;
        s.relayout (true, largest);
        s.play (realtime::varyingBlocks (largest, true));
    }

    void automationOfEveryParameter (Session& s, int)
    {
        s.relayout (true, hosted::blockSize);
        s.play (blocksOf (hosted::blockSize, 120), [&] (int n) { s.automateEveryParameter (n); });
        s.play (blocksOf (64, 60), [&] (int n) { s.automateEveryParameter (n); });
    }

    void programChanges (Session& s, int)
    {
        // A VST3 host changes programs through the plug-in's program list (one program here) or
        // loads the presets it keeps, which are saved states: between blocks, on its message thread.
        s.play (blocksOf (hosted::blockSize, warmUpBlocks));
        for (const char* preset : { "program-05-dub-return.bin", "program-14-industrial-comb-wide.bin",
                                    "program-10-edited.bin" })
        {
            const auto state = fixtureState (preset);
            ASSERT_GT (state.getSize(), 0u) << preset;
            onMessageThread ([&]
            {
                s.plugin().setCurrentProgram (0);
                s.plugin().setStateInformation (state.getData(), (int) state.getSize());
            });
            s.play (blocksOf (hosted::blockSize, 12));
        }
    }

    void stateRestores (Session& s, int)
    {
        s.play (blocksOf (hosted::blockSize, warmUpBlocks));
        for (const char* saved : { "all-maximum.bin", "odd-values.bin", "all-minimum.bin", "default.bin" })
        {
            const auto state = fixtureState (saved);
            ASSERT_GT (state.getSize(), 0u) << saved;
            onMessageThread ([&] { s.plugin().setStateInformation (state.getData(), (int) state.getSize()); });
            s.play (blocksOf (hosted::blockSize, 12));
        }

        // Its own state back, as a host's undo does.
        juce::MemoryBlock own;
        onMessageThread ([&]
        {
            s.plugin().getStateInformation (own);
            s.plugin().setStateInformation (own.getData(), (int) own.getSize());
        });
        s.play (blocksOf (hosted::blockSize, 12));
    }

    void cvOnAndOff (Session& s, int)
    {
        s.relayout (true, hosted::blockSize);
        s.play (blocksOf (hosted::blockSize, 20));
        s.audio().setCvSignal (false);
        s.play (blocksOf (hosted::blockSize, 20));
        s.relayout (false, hosted::blockSize);
        s.play (blocksOf (hosted::blockSize, 20));
        s.audio().setCvSignal (true);
        s.relayout (true, hosted::blockSize);
        s.play (blocksOf (hosted::blockSize, 20));
    }

    void panelOpenDuringAutomation (Session& s, int)
    {
        bool onADisplay = false;
        onMessageThread ([&] { onADisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; });
        ASSERT_TRUE (onADisplay) << "the panel needs an X display (scripts/test.sh runs CTest under Xvfb)";
        s.relayout (true, 256);
        s.openEditor();

        // About a second of audio at 256-sample blocks with a pause between them, so that the
        // panel's refresh timer and painting run on the message thread meanwhile.
        s.play (blocksOf (256, 160), [&] (int n) { s.automateEveryParameter (n); }, std::chrono::milliseconds (2));
    }

    std::vector<realtime::Scenario<Session>> scenarios()
    {
        auto all = realtime::everyFormatsScenarios<Session> ({
            steadyState, varyingBlockSizes, automationOfEveryParameter, programChanges, stateRestores, cvOnAndOff });
        all.push_back ({ "PanelOpenDuringAutomation", panelOpenDuringAutomation, 0 });
        return all;
    }

    class OnTheAudioThread : public ::testing::TestWithParam<realtime::Scenario<Session>> {};

    TEST_P (OnTheAudioThread, TheModuleNeitherAllocatesNorWaits)
    {
        ASSERT_EQ (realtime::whyNotLoaded(), nullptr) << realtime::whyNotLoaded();
        Session session;
        ASSERT_TRUE (session.ready()) << "the module gave no audio processor";
        GetParam().run (session, GetParam().argument);
        if (! HasFatalFailure())
            session.expectRealtimeSafe();
    }

    INSTANTIATE_TEST_SUITE_P (Host, OnTheAudioThread, ::testing::ValuesIn (scenarios()), realtime::scenarioName<Session>);
}
