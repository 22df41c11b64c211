// The built LV2 on a host's audio thread: after two warm-up blocks, the module's run allocates
// nothing, frees nothing, takes no lock, waits for nothing and makes no system call, whatever
// the host does around it.

#include "CountingProbe.h"
#include "Lv2Player.h"
#include "Scenarios.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
    using realtime::blocksOf;
    using realtime::warmUpBlocks;

    /** One instance on an audio thread of its own; what its run did there after the warm-up. */
    class Session
    {
    public:
        bool ready() const { return player.problem().empty(); }
        const std::string& problem() const { return player.problem(); }
        Lv2Player& plugin() { return player; }

        /** Plays blocks of these sizes on the audio thread; `beforeBlock` sets each block's port
            values there, outside the count. */
        void play (const std::vector<int>& sizes, const std::function<void()>& beforeBlock = {})
        {
            thread.run ([&]
            {
                for (const int n : sizes)
                {
                    if (beforeBlock != nullptr)
                        beforeBlock();
                    finite = player.play (n, tally, blocksPlayed++ >= warmUpBlocks) && finite;
                }
            });
        }

        void automateEveryParameter() { player.automateEveryParameter (random); }

        void expectRealtimeSafe()
        {
            EXPECT_TRUE (finite) << "the output was not finite";
            EXPECT_GT (tally.spans, 0);
            const auto faults = tally.faults (0, thread.trapsEverySystemCall());
            EXPECT_TRUE (faults.empty()) << faults;
        }

    private:
        Lv2Player player;
        realtime::AudioThread thread;
        realtime::Tally tally;
        int blocksPlayed = 0;
        bool finite = true;
        std::mt19937 random { 29 };
    };

    //==============================================================================
    void steadyState (Session& s, int blockSize)
    {
        s.play (realtime::steadyStateBlocks (blockSize));
    }

    void varyingBlockSizes (Session& s, int)
    {
        // Any length from one sample to the largest the options allow.
        s.play (realtime::varyingBlocks (Lv2Player::maximumBlock, false));
    }

    void automationOfEveryParameter (Session& s, int)
    {
        const auto missing = s.plugin().parametersWithoutPorts();
        EXPECT_TRUE (missing.empty()) << missing.size() << " parameters have no control input port, the first "
                                      << missing.front();
        s.play (blocksOf (Lv2Player::nominalBlock, 120), [&] { s.automateEveryParameter(); });
        s.play (blocksOf (64, 60), [&] { s.automateEveryParameter(); });
    }

    void programChanges (Session& s, int)
    {
        // The factory programs are the bundle's presets; a host loads one between blocks.
        const auto presets = s.plugin().presets();
        ASSERT_FALSE (presets.empty());
        s.play (blocksOf (Lv2Player::nominalBlock, warmUpBlocks));
        for (const auto& preset : presets)
        {
            EXPECT_TRUE (s.plugin().restorePreset (preset)) << preset;
            s.play (blocksOf (Lv2Player::nominalBlock, 6));
        }
    }

    void stateRestores (Session& s, int)
    {
        // States a host took from another instance, each with other values, restored between blocks.
        Lv2Player other;
        ASSERT_TRUE (other.problem().empty()) << other.problem();
        std::mt19937 random { 7 };
        realtime::Tally unused;

        s.play (blocksOf (Lv2Player::nominalBlock, warmUpBlocks));
        for (int round = 0; round < 6; ++round)
        {
            other.automateEveryParameter (random);
            other.play (Lv2Player::nominalBlock, unused, false);
            EXPECT_TRUE (s.plugin().restoreStateOf (other));
            s.play (blocksOf (Lv2Player::nominalBlock, 10));
        }
    }

    void cvOnAndOff (Session& s, int)
    {
        // Hosts always connect the CV input: it counts as plugged in while it carries a signal,
        // and as unplugged after a second of silence. Both switches happen here.
        s.play (blocksOf (Lv2Player::nominalBlock, 20));
        s.plugin().setCvSignal (false);
        s.play (blocksOf (Lv2Player::nominalBlock, (int) (1.5 * Lv2Player::sampleRate) / Lv2Player::nominalBlock));
        s.plugin().setCvSignal (true);
        s.play (blocksOf (Lv2Player::nominalBlock, 20));
    }

    const auto scenarios = realtime::everyFormatsScenarios<Session> ({
        steadyState, varyingBlockSizes, automationOfEveryParameter, programChanges, stateRestores, cvOnAndOff });

    class OnTheAudioThread : public ::testing::TestWithParam<realtime::Scenario<Session>> {};

    TEST_P (OnTheAudioThread, TheModuleNeitherAllocatesNorWaits)
    {
        ASSERT_EQ (realtime::whyNotLoaded(), nullptr) << realtime::whyNotLoaded();
        Session session;
        ASSERT_TRUE (session.ready()) << session.problem();
        GetParam().run (session, GetParam().argument);
        if (! HasFatalFailure())
            session.expectRealtimeSafe();
    }

    INSTANTIATE_TEST_SUITE_P (Host, OnTheAudioThread, ::testing::ValuesIn (scenarios), realtime::scenarioName<Session>);
}
