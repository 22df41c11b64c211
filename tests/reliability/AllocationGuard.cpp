/*
 * Places counting wrappers in front of the C library's allocator and mutex functions for the whole
 * process. arm() zeroes three shared counters, records the calling thread and raises a flag;
 * disarm() lowers the flag and copies the counters out. In between, each wrapper compares its
 * caller with the recorded thread, adds to a counter on a match, and then hands the call to the C
 * library's internal entry point. There is one set of counters, so a second arm() before disarm()
 * discards the measurement in progress.
 */
#include "AllocationGuard.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

// The C library's own entry points, which stay reachable after this file replaces the public
// names. The mutex functions are reached through their versioned aliases, because the public
// names resolve to the replacements below.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    int veskRealMutexLock (pthread_mutex_t*);
    int veskRealMutexTryLock (pthread_mutex_t*);
}

// The C library's own versions of the two functions, by the version each architecture's glibc
// first had them under.
#if defined (__aarch64__)
 #define VESK_GLIBC_BASE_VERSION "GLIBC_2.17"
#else
 #define VESK_GLIBC_BASE_VERSION "GLIBC_2.2.5"
#endif
// Ties the local name to the versioned glibc symbol at link time. A plain call to
// pthread_mutex_lock from its own replacement would recurse without end.
__asm__ (".symver veskRealMutexLock, __pthread_mutex_lock@" VESK_GLIBC_BASE_VERSION);
__asm__ (".symver veskRealMutexTryLock, __pthread_mutex_trylock@" VESK_GLIBC_BASE_VERSION);

namespace
{
    // Plain globals with constant initialisation: nothing here may allocate, lock or need a
    // guarded static, because the replacements run before main() and inside the allocator's
    // own callers.
    std::atomic<bool> armed { false };
    // Means something only while armed is true; disarm() leaves the old thread in place.
    std::atomic<pthread_t> armedThread { 0 };
    std::atomic<std::int64_t> allocationCount { 0 };
    std::atomic<std::int64_t> freeCount { 0 };
    std::atomic<std::int64_t> lockCount { 0 };

    // An atomic that is not lock-free could take a mutex, which would enter the replaced
    // pthread_mutex_lock and run this same check again.
    static_assert (std::atomic<pthread_t>::is_always_lock_free, "the thread check must not lock");

    // The flag is read first, with acquire, to pair with the release store in arm(): a thread that
    // sees true also sees the thread stored before it, which is why that second load can be
    // relaxed.
    inline bool onArmedThread() noexcept
    {
        return armed.load (std::memory_order_acquire)
            && pthread_equal (armedThread.load (std::memory_order_relaxed), pthread_self()) != 0;
    }

    inline void countAllocation() noexcept
    {
        if (onArmedThread())
            allocationCount.fetch_add (1, std::memory_order_relaxed);
    }

    // Freeing null releases nothing, so it is not counted.
    inline void countFree (void* p) noexcept
    {
        if (p != nullptr && onArmedThread())
            freeCount.fetch_add (1, std::memory_order_relaxed);
    }

    // Calls __libc_malloc rather than the malloc below, so that one new counts once. The count
    // comes before the attempt, so a failed allocation is included.
    inline void* allocateOrThrow (std::size_t size)
    {
        countAllocation();

        // Zero bytes become one, so a null result can only mean failure.
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    inline void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        countAllocation();

        if (auto* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    inline void release (void* p) noexcept
    {
        countFree (p);
        __libc_free (p);
    }
}

void AllocationGuard::arm() noexcept
{
    // The counters and the thread must be set before the flag goes up; otherwise calls could be
    // counted and then wiped, or matched against an earlier thread.
    allocationCount.store (0);
    freeCount.store (0);
    lockCount.store (0);
    armedThread.store (pthread_self());
    armed.store (true, std::memory_order_release);
}

AllocationGuard::Counts AllocationGuard::disarm() noexcept
{
    // Lowered before the counters are read, so that later calls add nothing to the result.
    armed.store (false, std::memory_order_release);

    Counts c;
    c.allocations = allocationCount.load();
    c.frees = freeCount.load();
    c.locks = lockCount.load();
    return c;
}

//==============================================================================
extern "C"
{
    void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    // Counts as one allocation and never as a free, even when the block moves or stays where it
    // is.
    void* realloc (void* p, size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        release (p);
    }

    void* memalign (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();

        // The second test is zero only when at most one bit is set. With 8-byte pointers, 24
        // passes the first test but fails here, as 24 & 23 is 16; 64 passes both.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        // *result is written only on success, and errors are returned as codes.
        auto* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (onArmedThread())
            lockCount.fetch_add (1, std::memory_order_relaxed);

        return veskRealMutexLock (mutex);
    }

    // Counts the attempt, so a trylock that finds the mutex busy adds one too.
    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        if (onArmedThread())
            lockCount.fetch_add (1, std::memory_order_relaxed);

        return veskRealMutexTryLock (mutex);
    }
}

//==============================================================================
void* operator new (std::size_t size)                                             { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                           { return allocateOrThrow (size); }
// The nothrow forms return null on failure instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept             { countAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept           { countAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a)                         { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                       { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { countAllocation(); return __libc_memalign ((std::size_t) a, size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { countAllocation(); return __libc_memalign ((std::size_t) a, size == 0 ? 1 : size); }

// The size and alignment arguments of the forms below are ignored: __libc_free needs only the
// pointer, for __libc_memalign blocks too.
void operator delete (void* p) noexcept                                           { release (p); }
void operator delete[] (void* p) noexcept                                         { release (p); }
void operator delete (void* p, std::size_t) noexcept                              { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                            { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                    { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                  { release (p); }
void operator delete (void* p, std::align_val_t) noexcept                         { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                       { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept            { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept          { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept  { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
