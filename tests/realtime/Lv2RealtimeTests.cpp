// The built LV2 on a host's audio thread: after two warm-up blocks, the module's run allocates
// nothing, frees nothing, takes no lock, waits for nothing and makes no system call, whatever
// the host does around it.

#include "CountingProbe.h"
#include "Lv2Player.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
    constexpr int warmUpBlocks = 2;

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

    std::vector<int> blocksOf (int size, int count) { return std::vector<int> ((size_t) count, size); }

    //==============================================================================
    struct Scenario
    {
        const char* name;
        void (*run) (Session&, int);
        int argument;
    };

    void steadyState (Session& s, int blockSize)
    {
        s.play (blocksOf (blockSize, std::max (24, 9600 / blockSize)));
    }

    void varyingBlockSizes (Session& s, int)
    {
        // Any length from one sample to the largest the options allow, growing and shrinking.
        std::vector<int> sizes;
        for (int round = 0; round < 4; ++round)
            for (const int n : { 64, 1, 17, 511, 2, Lv2Player::maximumBlock, 128, 333, Lv2Player::maximumBlock - 1, 3 })
                sizes.push_back (n);
        s.play (sizes);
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

    const Scenario scenarios[] {
        { "SteadyStateBlocksOf16",      steadyState, 16 },
        { "SteadyStateBlocksOf64",      steadyState, 64 },
        { "SteadyStateBlocksOf256",     steadyState, 256 },
        { "SteadyStateBlocksOf1024",    steadyState, 1024 },
        { "SteadyStateBlocksOf4096",    steadyState, 4096 },
        { "VaryingBlockSizes",          varyingBlockSizes, 0 },
        { "AutomationOfEveryParameter", automationOfEveryParameter, 0 },
        { "ProgramChanges",             programChanges, 0 },
        { "StateRestores",              stateRestores, 0 },
        { "CvOnAndOff",                 cvOnAndOff, 0 },
    };

    // Shows the scenario's name where a test's parameter is listed.
    void PrintTo (const Scenario& s, std::ostream* out) { *out << s.name; }

    class OnTheAudioThread : public ::testing::TestWithParam<Scenario> {};

    TEST_P (OnTheAudioThread, TheModuleNeitherAllocatesNorWaits)
    {
        ASSERT_EQ (realtime::whyNotLoaded(), nullptr) << realtime::whyNotLoaded();
        Session session;
        ASSERT_TRUE (session.ready()) << session.problem();
        GetParam().run (session, GetParam().argument);
        session.expectRealtimeSafe();
    }

    std::string scenarioName (const ::testing::TestParamInfo<Scenario>& p) { return p.param.name; }

    INSTANTIATE_TEST_SUITE_P (Host, OnTheAudioThread, ::testing::ValuesIn (scenarios), scenarioName);
}
