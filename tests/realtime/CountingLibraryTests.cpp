// The counting library must see what it is meant to catch, or every real-time test of the
// plug-in would pass vacuously: a host's own calls inside a span on the marked thread are
// counted, other threads' calls and calls outside a span are not. These run in each test host,
// so they check the library as that host has it preloaded.

#include "CountingProbe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
    using realtime::AudioThread;
    using realtime::Tally;

    // Through a volatile pointer, so that the compiler cannot drop a paired malloc and free.
    void* (*volatile allocate) (size_t) = &std::malloc;
    void (*volatile release) (void*) = &std::free;

    void lockHeldElsewhere()
    {
        std::mutex held;
        std::atomic<bool> holding { false };
        std::thread holder ([&]
        {
            const std::lock_guard<std::mutex> guard (held);
            holding = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        });

        while (! holding)
            std::this_thread::yield();

        { const std::lock_guard<std::mutex> guard (held); }
        holder.join();
    }

    void writeToAPipe()
    {
        int ends[2];
        ASSERT_EQ (pipe (ends), 0);
        EXPECT_EQ (write (ends[1], "x", 1), 1);
        close (ends[0]);
        close (ends[1]);
    }

    void waitBriefly()
    {
        std::mutex m;
        std::condition_variable c;
        std::unique_lock<std::mutex> guard (m);
        c.wait_for (guard, std::chrono::milliseconds (1));
    }

    void wakeNobody()
    {
        std::condition_variable c;
        c.notify_one();
    }

    struct ControlCase
    {
        const char* what;
        void (*action)();
        VeskRtKind expected;
    };

    const ControlCase controlCases[] {
        { "malloc",                     [] { release (allocate (64)); },             veskRtAllocation },
        { "free",                       [] { release (allocate (64)); },             veskRtFree },
        { "operator new",               [] { delete new std::string (64, 'x'); },    veskRtAllocation },
        { "an uncontended mutex",       [] { std::mutex m; const std::lock_guard<std::mutex> g (m); }, veskRtLock },
        { "a mutex held elsewhere",     lockHeldElsewhere,                           veskRtContendedLock },
        { "a condition variable wait",  waitBriefly,                                 veskRtWait },
        { "a condition variable wake",  wakeNobody,                                  veskRtWake },
        { "write(2)",                   writeToAPipe,                                veskRtSystemCall },
        { "nanosleep",                  [] { std::this_thread::sleep_for (std::chrono::microseconds (10)); }, veskRtSystemCall },
        { "sched_yield",                [] { std::this_thread::yield(); },           veskRtSystemCall },
    };
}

TEST (CountingLibrary, IsPreloaded)
{
    const char* why = realtime::whyNotLoaded();
    EXPECT_EQ (why, nullptr) << why;
}

TEST (CountingLibrary, CountsTheHostsOwnCallsOnTheMarkedThread)
{
    ASSERT_EQ (realtime::whyNotLoaded(), nullptr);
    AudioThread audio;

    for (const auto& c : controlCases)
    {
        Tally tally;
        audio.run ([&] { AudioThread::measure (tally, c.action); });
        EXPECT_GE (tally[c.expected], 1) << c.what << ": " << tally.describe();
    }

    // A lock nobody else holds is not contended.
    Tally uncontended;
    audio.run ([&] { AudioThread::measure (uncontended, [] { std::mutex m; const std::lock_guard<std::mutex> g (m); }); });
    EXPECT_EQ (uncontended[veskRtContendedLock], 0) << uncontended.describe();
}

TEST (CountingLibrary, TrapsTheSystemCallsTheCLibraryMakesItself)
{
    ASSERT_EQ (realtime::whyNotLoaded(), nullptr);
    AudioThread audio;
    if (! audio.trapsEverySystemCall())
        GTEST_SKIP() << audio.trapStatus();

    // getppid has no replacement of its own, and stdio writes through the C library's internal
    // entry: only the trap sees them.
    Tally parent, stdio;
    audio.run ([&] { AudioThread::measure (parent, [] { (void) getppid(); }); });
    EXPECT_GE (parent[veskRtTrappedSystemCall], 1) << parent.describe();
    EXPECT_EQ (parent[veskRtSystemCall], 0) << parent.describe();

    FILE* sink = std::fopen ("/dev/null", "w");
    ASSERT_NE (sink, nullptr);
    audio.run ([&] { AudioThread::measure (stdio, [&] { std::fputs ("x", sink); std::fflush (sink); }); });
    std::fclose (sink);
    EXPECT_GE (stdio[veskRtTrappedSystemCall], 1) << stdio.describe();

    // The thread goes on working normally under the trap: calls made outside a span, the
    // signal mask, a wait that times out.
    audio.run ([]
    {
        sigset_t blocked, now;
        sigemptyset (&blocked);
        sigaddset (&blocked, SIGUSR2);
        ASSERT_EQ (pthread_sigmask (SIG_BLOCK, &blocked, nullptr), 0);
        ASSERT_EQ (pthread_sigmask (SIG_BLOCK, nullptr, &now), 0);
        EXPECT_EQ (sigismember (&now, SIGUSR2), 1);
        ASSERT_EQ (pthread_sigmask (SIG_UNBLOCK, &blocked, nullptr), 0);
        waitBriefly();
    });
}

TEST (CountingLibrary, IgnoresOtherThreadsAndCallsOutsideASpan)
{
    ASSERT_EQ (realtime::whyNotLoaded(), nullptr);
    AudioThread audio;

    // Another thread allocates, locks and writes while the audio thread's span is open; the
    // worker is started beforehand and handed its work through atomics only.
    std::atomic<int> step { 0 };
    std::thread worker ([&]
    {
        while (step.load() == 0)
            std::this_thread::yield();
        release (allocate (1000));
        std::mutex m;
        { const std::lock_guard<std::mutex> g (m); }
        writeToAPipe();
        step = 2;
    });

    Tally whileAnotherWorks, outside;
    audio.run ([&]
    {
        AudioThread::measure (whileAnotherWorks, [&]
        {
            step = 1;
            while (step.load() != 2) {}
        });

        // Outside the span the audio thread itself is not counted either.
        release (allocate (64));
        AudioThread::measure (outside, [] {});
    });
    worker.join();

    for (size_t k = 0; k < veskRtNumKinds; ++k)
    {
        EXPECT_EQ (whileAnotherWorks.counts[k], 0) << whileAnotherWorks.describe();
        EXPECT_EQ (outside.counts[k], 0) << outside.describe();
    }
}
