#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The main thread is the message thread and runs the real message loop, as in a host: timers,
// asynchronous updates and repaints are delivered while the tests, on a thread of their own,
// drive the audio, automation and state threads and hand editor work to the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    std::atomic<int> result { 1 };
    std::thread tests ([&result]
    {
        result = RUN_ALL_TESTS();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    tests.join();
    return result;
}
