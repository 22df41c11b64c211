#pragma once

#include "RealtimeCounter.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** The host side of the counting library: a thread marked for counting that stands for a host's
    audio thread, and the tally of what the plug-in's calls on it did. */
namespace realtime
{
    /** What the library counted over any number of spans, and where the first calls came from. */
    struct Tally
    {
        std::array<std::int64_t, veskRtNumKinds> counts {};
        std::vector<VeskRtEvent> firstEvents;
        std::int64_t spans = 0;

        void add (const VeskRtCounts&);
        std::int64_t operator[] (VeskRtKind kind) const { return counts[(size_t) kind]; }

        /** One line per kind that was counted, then where the first calls were made from
            (module and offset, for addr2line). */
        std::string describe() const;

        /** Empty when the spans made no allocation, free, contended lock, wait, wake or system
            call (trapped ones only when `trapped`) and at most `allowedLocks` uncontended locks;
            else what they did. */
        std::string faults (std::int64_t allowedLocks, bool trapped) const;
    };

    /** Null when the library is preloaded and complete, else what is missing. */
    const char* whyNotLoaded();

    /** The host's audio thread: marked for counting from its start, it runs the jobs it is handed,
        one at a time, and counts inside measure() only. */
    class AudioThread
    {
    public:
        AudioThread();
        ~AudioThread();

        AudioThread (const AudioThread&) = delete;
        AudioThread& operator= (const AudioThread&) = delete;

        /** Runs `job` on the audio thread. The caller waits for it, calling `whileWaiting` again
            and again if given (a host's message thread delivers its messages meanwhile). */
        void run (std::function<void()> job, const std::function<void()>& whileWaiting = {});

        /** True when every real system call of this thread is trapped and counted; else
            trapStatus() says why only the C library's functions are. */
        bool trapsEverySystemCall() const noexcept { return trapped; }
        const std::string& trapStatus() const noexcept { return status; }

        /** Counts what `call` does; only from inside a job. */
        template <typename Call>
        static void measure (Tally& tally, Call&& call)
        {
            VeskRtCounts counts;
            begin();
            call();
            end (&counts);
            tally.add (counts);
        }

    private:
        void loop();

        static VeskRtBegin begin;
        static VeskRtEnd end;

        std::mutex lock;
        std::condition_variable changed;
        std::function<void()> pending;
        bool busy = false, started = false, quitting = false;
        bool trapped = false;
        std::string status;
        std::thread thread;
    };
}
