/*
 * Looks up the preloaded library's entry points by name at run time and turns the counts it hands
 * back into readable reports. One long-lived thread marks itself for counting, publishes its trap
 * status, then takes jobs through a single slot guarded by one mutex and one condition variable.
 * Code measured inside a job ends up in a Tally, from which faults() and describe() build their
 * text. whyNotLoaded() has to return null before anything is measured, because the span functions
 * are null pointers without the library.
 */
#include "CountingProbe.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace realtime
{
    namespace
    {
        // Caps the events held across all spans of one Tally; the counts themselves go on growing
        // past it.
        constexpr size_t eventsKept = 24;

        const char* kindName (int kind)
        {
            static const char* const names[veskRtNumKinds] = {
                "allocations", "frees", "locks", "contended locks", "waits", "wakes",
                "C library system calls", "system calls (trapped)",
            };
            return kind >= 0 && kind < veskRtNumKinds ? names[kind] : "?";
        }

        template <typename Function>
        Function find (const char* name)
        {
            // RTLD_DEFAULT searches the objects in load order, preloaded ones included, and gives
            // null for an unknown name.
            return reinterpret_cast<Function> (dlsym (RTLD_DEFAULT, name));
        }

        std::string whereFrom (const void* address)
        {
            Dl_info info {};
            if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
                return "unknown module";

            char text[64];
            // The offset is taken from the module's load base, so it stays the same wherever the
            // module is mapped: address 0x7f0000001234 with base 0x7f0000000000 gives +0x1234.
            std::snprintf (text, sizeof text, "+0x%zx",
                           (size_t) (static_cast<const char*> (address) - static_cast<const char*> (info.dli_fbase)));
            std::string where = std::string (info.dli_fname) + text;
            if (info.dli_sname != nullptr)
                where += std::string (" (near ") + info.dli_sname + ")";
            return where;
        }
    }

    const char* whyNotLoaded()
    {
        const bool complete = find<VeskRtMarkThisThread> (VESK_RT_MARK_THIS_THREAD) != nullptr
                           && find<VeskRtTrapStatus> (VESK_RT_TRAP_STATUS) != nullptr
                           && find<VeskRtBegin> (VESK_RT_BEGIN) != nullptr
                           && find<VeskRtEnd> (VESK_RT_END) != nullptr;
        return complete ? nullptr
                        : "the counting library is not preloaded (run the test through CTest, which sets LD_PRELOAD)";
    }

    //==============================================================================
    void Tally::add (const VeskRtCounts& c)
    {
        for (size_t k = 0; k < counts.size(); ++k)
            counts[k] += c.counts[k];

        // Stops at the lowest of three limits; with 20 events already held, a span that reports 10
        // adds only 4.
        for (int i = 0; i < c.numEvents && i < veskRtMaxEvents && firstEvents.size() < eventsKept; ++i)
            firstEvents.push_back (c.events[i]);

        ++spans;
    }

    std::string Tally::describe() const
    {
        std::ostringstream text;
        text << "over " << spans << " calls:";
        for (size_t k = 0; k < counts.size(); ++k)
            if (counts[k] != 0)
                text << " " << counts[k] << " " << kindName ((int) k) << ";";

        // The same call from the same place, once with its count.
        std::vector<std::pair<VeskRtEvent, int>> distinct;
        for (const auto& e : firstEvents)
        {
            // A linear search is enough for at most 24 events, and it keeps the order of first
            // appearance.
            const auto same = std::find_if (distinct.begin(), distinct.end(), [&] (const auto& d)
                { return d.first.kind == e.kind && d.first.detail == e.detail && d.first.caller == e.caller; });
            if (same != distinct.end())
                ++same->second;
            else
                distinct.emplace_back (e, 1);
        }

        for (const auto& [e, times] : distinct)
            text << "\n    " << times << " x " << kindName (e.kind) << " (" << e.detail << ") from " << whereFrom (e.caller);

        return text.str();
    }

    std::string Tally::faults (std::int64_t allowedLocks, bool trapped) const
    {
        // Uncontended locks are the one kind with an allowance: 2 against 2 allowed passes, 3
        // yields a report even if all else is zero.
        bool clean = (*this)[veskRtLock] <= allowedLocks;
        for (const auto kind : { veskRtAllocation, veskRtFree, veskRtContendedLock, veskRtWait, veskRtWake, veskRtSystemCall })
            clean = clean && (*this)[kind] == 0;
        if (trapped)
            clean = clean && (*this)[veskRtTrappedSystemCall] == 0;

        return clean ? std::string() : describe() + "\n    (uncontended locks allowed: " + std::to_string (allowedLocks) + ")";
    }

    //==============================================================================
    VeskRtBegin AudioThread::begin = find<VeskRtBegin> (VESK_RT_BEGIN);
    // Like begin, looked up during static initialisation; measure() calls both without a null
    // check.
    VeskRtEnd AudioThread::end = find<VeskRtEnd> (VESK_RT_END);

    // Waits for loop() to set started, so trapped and status are final once construction ends and
    // can be read without the lock. The thread is the last member declared, so the mutex,
    // condition variable and flags exist before loop() uses them.
    AudioThread::AudioThread()
        : thread ([this] { loop(); })
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return started; });
    }

    AudioThread::~AudioThread()
    {
        {
            // Setting the flag under the lock keeps the wake-up from falling between loop()'s test
            // of it and its sleep.
            const std::lock_guard<std::mutex> guard (lock);
            quitting = true;
        }
        changed.notify_all();
        thread.join();
    }

    void AudioThread::loop()
    {
        const auto mark = find<VeskRtMarkThisThread> (VESK_RT_MARK_THIS_THREAD);
        const auto trapStatusOf = find<VeskRtTrapStatus> (VESK_RT_TRAP_STATUS);

        {
            const std::lock_guard<std::mutex> guard (lock);
            if (mark != nullptr && trapStatusOf != nullptr)
            {
                trapped = mark() != 0;
                status = trapStatusOf();
            }
            // Set with or without the library, or the constructor would wait for ever.
            started = true;
        }
        changed.notify_all();

        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> guard (lock);
                changed.wait (guard, [this] { return quitting || pending != nullptr; });
                // A job still pending when quitting is set runs first; the thread leaves only with
                // an empty slot.
                if (pending == nullptr)
                    return;
                job = std::move (pending);
                // A moved-from std::function has an unspecified state, and the wait above relies
                // on null meaning no job.
                pending = nullptr;
            }

            // Runs without the lock, so that run() can meanwhile test busy and call whileWaiting.
            job();

            {
                const std::lock_guard<std::mutex> guard (lock);
                busy = false;
            }
            changed.notify_all();
        }
    }

    // Needs one caller at a time, since a second job would overwrite the slot, and must not be
    // called from inside a job, which would wait for itself.
    void AudioThread::run (std::function<void()> job, const std::function<void()>& whileWaiting)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            pending = std::move (job);
            busy = true;
        }
        changed.notify_all();

        std::unique_lock<std::mutex> guard (lock);
        while (busy)
        {
            if (whileWaiting == nullptr)
            {
                changed.wait (guard, [this] { return ! busy; });
                break;
            }

            // Released so that loop() can clear busy; the end of the job is noticed only once the
            // callback has returned.
            guard.unlock();
            whileWaiting();
            guard.lock();
        }
    }
}
