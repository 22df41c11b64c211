#pragma once

#include <cstdint>

/** Counts heap allocations, frees and mutex locks made by one thread while it is armed.

    The test binary that links AllocationGuard.cpp replaces malloc, calloc, realloc, free, the
    aligned allocators, every form of operator new and delete, and pthread_mutex_lock/trylock.
    Each replacement forwards to the C library and, when the calling thread is the armed one,
    counts the call. Only one thread can be armed at a time; other threads are never counted,
    so the framework's timer and message threads do not disturb a measurement.

    Must not be combined with AddressSanitizer or ThreadSanitizer, which replace the same
    functions themselves. */
namespace AllocationGuard
{
    struct Counts
    {
        std::int64_t allocations = 0;
        std::int64_t frees = 0;
        std::int64_t locks = 0;

        bool isClean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }
    };

    /** Starts counting on the calling thread, from zero. */
    void arm() noexcept;

    /** Stops counting and returns what the armed thread did since arm(). */
    Counts disarm() noexcept;

    /** Counts the calls that `fn` makes on this thread. */
    template <typename Fn>
    Counts measure (Fn&& fn)
    {
        arm();
        fn();
        return disarm();
    }
}
