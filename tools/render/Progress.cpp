/*
 * Counts finished blocks and shows them as a bar on standard error. blockDone adds to the shared
 * totals under a lock and, on a terminal, calls draw, which reads those totals. finish ends the
 * output with a summary line; it takes no lock, so the blockDone calls must have ended by then.
 */
#include "Progress.h"

#include <cstdio>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif

bool Progress::stderrIsTerminal()
{
   #if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
   #else
    return isatty (STDERR_FILENO) != 0;
   #endif
}

Progress::Progress (juce::int64 total, double rate)
    : totalBlocks (juce::jmax<juce::int64> (1, total)), sampleRate (rate),
      startMs (juce::Time::getMillisecondCounterHiRes()), terminal (stderrIsTerminal())
{
}

double Progress::getElapsedSeconds() const
{
    return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
}

double Progress::getRealTimeFactor() const
{
    const double elapsed = getElapsedSeconds();
    return elapsed > 0.0 ? samplesDone / sampleRate / elapsed : 0.0;
}

void Progress::blockDone (int numSamples)
{
    const std::lock_guard<std::mutex> guard (lock);
    ++blocksDone;
    samplesDone += numSamples;

    if (! terminal)
        return;

    const double now = juce::Time::getMillisecondCounterHiRes();
    // lastDrawMs starts far in the past, so the first block draws at once.
    if (now - lastDrawMs >= 100.0 || blocksDone == totalBlocks)
    {
        lastDrawMs = now;
        draw();
    }
}

void Progress::draw()
{
    constexpr int barWidth = 30;
    // Integer division rounds down: 50 of 200 blocks fill 30 * 50 / 200 = 7 places.
    const int filled = (int) (barWidth * blocksDone / totalBlocks);

    std::string bar (barWidth, '-');
    bar.replace (0, (size_t) filled, (size_t) filled, '#');

    std::fprintf (stderr, "\r[%s] %lld/%lld blocks  %.1f s  %.1fx real time\033[K",
                  bar.c_str(), (long long) blocksDone, (long long) totalBlocks,
                  getElapsedSeconds(), getRealTimeFactor());
    std::fflush (stderr);
}

void Progress::finish (const std::string& summary)
{
    if (terminal)
        std::fprintf (stderr, "\r\033[K");

    std::fprintf (stderr, "%s\n", summary.c_str());
    std::fflush (stderr);
}
