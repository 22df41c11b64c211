#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // JUCE's own entry point into the Linux message queue (its plug-in wrappers declare it the
    // same way); the test binaries have no dispatch loop of their own.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace MessageLoop
{
    /** Delivers every message already waiting, so that asynchronous work (a dismissed window's
        deletion, a posted click, a Value listener's call) has happened when this returns. */
    inline void deliverPendingMessages()
    {
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    /** Delivers messages for a while, long enough for posted updates and a few real ticks. */
    inline void runMessageLoopFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
}
