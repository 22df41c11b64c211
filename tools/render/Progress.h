#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>

/** Progress on standard error. On a terminal a bar (blocks done of total, elapsed time,
    real-time factor) is redrawn in place and cleared at the end; elsewhere (a pipe, a log
    file) nothing is drawn and only the caller's summary line appears. */
class Progress
{
public:
    Progress (juce::int64 totalBlocks, double sampleRate);

    /** Call after each block, from any thread. Redraws at most every 100 ms, and at the end. */
    void blockDone (int numSamples);

    /** Clears the bar and prints the one-line summary. */
    void finish (const std::string& summary);

    double getElapsedSeconds() const;

    /** Audio seconds rendered per second of wall-clock time. */
    double getRealTimeFactor() const;

    static bool stderrIsTerminal();

private:
    void draw();

    juce::int64 totalBlocks, blocksDone = 0;
    double sampleRate, samplesDone = 0.0;
    double startMs, lastDrawMs = -1.0e9;
    bool terminal;
    std::mutex lock;
};
