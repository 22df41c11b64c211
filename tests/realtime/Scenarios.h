#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

/** What a host does while the plug-in plays, the same for every format: each format's test
    plays these on a session of its own. */
namespace realtime
{
    /** Blocks played before the counts start: the first use of a thread-local, for one, may
        allocate once on a thread. */
    constexpr int warmUpBlocks = 2;

    template <typename Session>
    struct Scenario
    {
        const char* name;
        void (*run) (Session&, int);
        int argument;

        // Shows the scenario's name where a test's parameter is listed.
        friend void PrintTo (const Scenario& s, std::ostream* out) { *out << s.name; }
    };

    template <typename Session>
    std::string scenarioName (const ::testing::TestParamInfo<Scenario<Session>>& p) { return p.param.name; }

    /** One format's way of playing each scenario that every format has. */
    template <typename Session>
    struct ScenarioPlays
    {
        void (*steadyState) (Session&, int blockSize);
        void (*varyingBlockSizes) (Session&, int);
        void (*automationOfEveryParameter) (Session&, int);
        void (*programChanges) (Session&, int);
        void (*stateRestores) (Session&, int);
        void (*cvOnAndOff) (Session&, int);
    };

    template <typename Session>
    std::vector<Scenario<Session>> everyFormatsScenarios (const ScenarioPlays<Session>& p)
    {
        return {
            { "SteadyStateBlocksOf16",      p.steadyState, 16 },
            { "SteadyStateBlocksOf64",      p.steadyState, 64 },
            { "SteadyStateBlocksOf256",     p.steadyState, 256 },
            { "SteadyStateBlocksOf1024",    p.steadyState, 1024 },
            { "SteadyStateBlocksOf4096",    p.steadyState, 4096 },
            { "VaryingBlockSizes",          p.varyingBlockSizes, 0 },
            { "AutomationOfEveryParameter", p.automationOfEveryParameter, 0 },
            { "ProgramChanges",             p.programChanges, 0 },
            { "StateRestores",              p.stateRestores, 0 },
            { "CvOnAndOff",                 p.cvOnAndOff, 0 },
        };
    }

    inline std::vector<int> blocksOf (int size, int count) { return std::vector<int> ((size_t) count, size); }

    /** Steady state: at least a fifth of a second at 48 kHz, and never fewer than 24 blocks. */
    inline std::vector<int> steadyStateBlocks (int size) { return blocksOf (size, std::max (24, 9600 / size)); }

    /** Lengths that grow and shrink, from one sample up to `maximum` (empty blocks too, where
        the format has them). */
    inline std::vector<int> varyingBlocks (int maximum, bool withEmptyBlocks)
    {
        std::vector<int> sizes;
        for (int round = 0; round < 4; ++round)
            for (const int n : { 64, 1, 17, 511, 0, 2, maximum, 128, 333, maximum - 1, 3 })
                if (n > 0 || withEmptyBlocks)
                    sizes.push_back (n);
        return sizes;
    }
}
