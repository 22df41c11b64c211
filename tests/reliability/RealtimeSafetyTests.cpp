/*
 * Runs processBlock under AllocationGuard and requires that it neither allocates, frees nor locks
 * a mutex on the calling thread, for three effect modes on five bus layouts. One test first proves
 * that the guard counts such events. For the rest, the fixture applies a layout and mode and
 * prepares the processor, runBlocks adds up the counts over many blocks, and expectClean judges
 * the sum. A single test body takes the same processor through its phases in order, so each phase
 * starts from the state the one before left behind.
 */
#include "AllocationGuard.h"
#include "ReliabilityRig.h"

#include "plugin/FactoryPrograms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
    // The guard must see what it is meant to catch, or every test below would pass vacuously.
    TEST (AllocationGuard, CountsAllocationsAndLocksOnTheArmedThreadOnly)
    {
        // Calling through volatile pointers keeps the compiler from dropping a malloc and free
        // pair whose result is never used, which would leave the counts at zero.
        void* (*volatile allocate) (size_t) = &std::malloc;
        void (*volatile release) (void*) = &std::free;

        const auto heap = AllocationGuard::measure ([&] { release (allocate (64)); });
        EXPECT_GE (heap.allocations, 1);
        EXPECT_GE (heap.frees, 1);

        // Only a lower bound is checked: the object itself is one allocation, and how many more
        // its text takes is up to the library.
        const auto objects = AllocationGuard::measure ([] { delete new juce::String ("held on the heap"); });
        EXPECT_GE (objects.allocations, 1);

        std::mutex standardMutex;
        juce::CriticalSection juceLock;
        const auto locks = AllocationGuard::measure ([&]
        {
            { const std::lock_guard<std::mutex> l (standardMutex); }
            { const juce::ScopedLock l (juceLock); }
        });
        EXPECT_GE (locks.locks, 2);

        // Another thread allocating while this one is armed is not this thread's doing. The
        // worker is started before arming and handed its work through atomics only.
        std::atomic<int> step { 0 };
        // A plain pointer is enough: the worker writes it before storing 2 in `step`, and this
        // thread reads it only after seeing that 2 and joining.
        std::vector<int>* fromWorker = nullptr;
        std::thread worker ([&]
        {
            while (step.load() == 0) std::this_thread::yield();
            fromWorker = new std::vector<int> (1000);
            step.store (2);
        });

        // `step` goes from 0 (worker waits) to 1 (worker may allocate) to 2 (done). Both changes
        // happen inside the measured span, so the worker's allocation is certain to fall within
        // it.
        const auto whileWorkerAllocates = AllocationGuard::measure ([&]
        {
            step.store (1);
            while (step.load() != 2) std::this_thread::yield();
        });
        worker.join();
        delete fromWorker;
        EXPECT_TRUE (whileWorkerAllocates.isClean());
    }

    //==========================================================================
    struct RealtimeCase
    {
        const char* name;
        int effectMode;
        Rig::Layout layout;
    };

    std::vector<RealtimeCase> realtimeCases()
    {
        struct NamedLayout { const char* name; Rig::Layout layout; };
        const NamedLayout layouts[] = {
            { "StereoCvOff",     { 2, 2, false } },
            { "StereoCvOn",      { 2, 2, true } },
            { "MonoCvOff",       { 1, 1, false } },
            { "MonoCvOn",        { 1, 1, true } },
            { "MonoToStereoCvOn", { 1, 2, true } },
        };
        const char* modes[] = { "Delay", "Flanger", "Ensemble" };

        // The cases keep bare pointers into these strings, so the strings must outlive this
        // function; hence static.
        static std::vector<std::string> names;
        std::vector<RealtimeCase> cases;

        // All names are added before any c_str() is taken. Growing the vector moves the strings,
        // and a pointer taken earlier could then dangle.
        for (int mode = 0; mode < 3; ++mode)
            for (const auto& l : layouts)
                names.push_back (std::string (modes[mode]) + l.name);

        // Follows the same mode and layout order as the loop above. Index 7, for example, is mode
        // 1 and layout 2: "FlangerMonoCvOff".
        size_t n = 0;
        for (int mode = 0; mode < 3; ++mode)
            for (const auto& l : layouts)
                cases.push_back ({ names[n++].c_str(), mode, l.layout });

        return cases;
    }

    class RealtimeSafety : public ::testing::TestWithParam<RealtimeCase>
    {
    protected:
        static constexpr int maxBlock = 4096;

        void SetUp() override
        {
            const auto& c = GetParam();
            // The layout comes before prepare, so that the processor is prepared for the buses it
            // will run with. If it is refused, the assertion ends SetUp and GoogleTest skips the
            // test body.
            ASSERT_TRUE (Rig::applyLayout (processor, c.layout));
            processor.setPlayHead (&tempo);
            Rig::setPlain (processor, "effectMode", (float) c.effectMode);
            Rig::prepare (processor, 48000.0, maxBlock);
            // A CV input takes one more channel: stereo with CV needs max (2 + 1, 2) = 3, mono to
            // stereo with CV max (1 + 1, 2) = 2.
            storage.setSize (c.layout.bufferChannels(), maxBlock);
        }

        // `tempo` is declared after `processor` and so is destroyed first. Without this the
        // processor would still point at it during its own destruction.
        void TearDown() override { processor.setPlayHead (nullptr); }

        /** Runs `count` blocks of varied sizes and adds up what processBlock did on this thread.
            Input, CV and the buffer views are prepared outside the measured span. */
        AllocationGuard::Counts runBlocks (int count, std::uint32_t seed, bool changeParametersEveryBlock)
        {
            // The sizes include an empty block, a single sample and the prepared maximum. A run of
            // 48 blocks uses each of the eight sizes six times.
            static constexpr int sizes[] = { 64, 1, 17, 511, 0, 2, maxBlock, 128 };
            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            AllocationGuard::Counts total;

            for (int b = 0; b < count; ++b)
            {
                const int n = sizes[(size_t) b % std::size (sizes)];

                // The mode is left out so that a case stays in the mode its name gives. The writes
                // happen before measuring, so only what processBlock does in response is counted,
                // not the cost of notifying.
                if (changeParametersEveryBlock)
                    for (const auto& spec : parameterSpecs)
                        if (juce::String (spec.id) != "effectMode")
                            Rig::setPlain (processor, spec.id, spec.minimum + unit (rng) * (spec.maximum - spec.minimum));

                for (int ch = 0; ch < storage.getNumChannels(); ++ch)
                    for (int i = 0; i < n; ++i)
                        storage.setSample (ch, i, 0.8f * std::sin (0.01f * (float) (i + ch * 7 + b * 13)));

                // A view of the first n samples of `storage`, so processBlock sees a block of n
                // while the memory behind it never changes size.
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), storage.getNumChannels(), n);

                const auto c = AllocationGuard::measure ([&] { processor.processBlock (block, midi); });
                total.allocations += c.allocations;
                total.frees += c.frees;
                total.locks += c.locks;
            }

            return total;
        }

        void expectClean (const AllocationGuard::Counts& c, const char* phase)
        {
            EXPECT_TRUE (c.isClean()) << phase << ": " << c.allocations << " allocations, " << c.frees
                                      << " frees and " << c.locks << " mutex locks inside processBlock";
        }

        VeskAudioProcessor processor;
        FixedTempo tempo { 133.0 };
        juce::AudioBuffer<float> storage;
        juce::MidiBuffer midi;
    };

    TEST_P (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
    {
        // No warm-up blocks are run first, so anything the processor put off until its first block
        // would be counted here.
        expectClean (runBlocks (48, 1, false), "first blocks after preparation");

        // A saved state from another instance, restored between blocks as a host does on
        // project load: a factory program with the case's mode kept.
        {
            VeskAudioProcessor other;
            const auto program = buildFactoryProgram (4);
            for (size_t i = 0; i < EngineControls::numFields; ++i)
                Rig::setPlain (other, engineControlIds[i], program[i]);
            // Must follow the loop, which may have written the program's own mode; the restored
            // state then keeps the mode under test.
            Rig::setPlain (other, "effectMode", (float) GetParam().effectMode);

            juce::MemoryBlock state;
            other.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
        expectClean (runBlocks (48, 2, false), "after a state restore");

        expectClean (runBlocks (96, 3, true), "with every parameter changing between blocks");

        // Prepares on top of the running set-up, without releaseResources; the last phase covers
        // the path with it.
        Rig::prepare (processor, 96000.0, maxBlock);
        expectClean (runBlocks (48, 4, true), "after preparing again at another rate");

        processor.releaseResources();
        Rig::prepare (processor, 44100.0, maxBlock);
        expectClean (runBlocks (48, 5, false), "after releasing and preparing again");
    }

    std::string realtimeName (const ::testing::TestParamInfo<RealtimeCase>& p) { return p.param.name; }

    INSTANTIATE_TEST_SUITE_P (EveryModeAndLayout, RealtimeSafety, ::testing::ValuesIn (realtimeCases()), realtimeName);
}
