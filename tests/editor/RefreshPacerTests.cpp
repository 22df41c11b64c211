#include "editor/RefreshPacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// The panel's refresh runs 25 times a second. On a window whose display sends vertical blanks,
// each tick runs at the blank nearest to its time, whatever the display's rate.

namespace
{
    constexpr double interval = 40.0;

    /** The ticks that blanks at `blankHz` start over `seconds`, optionally each blank a little
        early or late (a fixed pseudo-random pattern within +/- jitterMs), and with no blanks at
        all between the times in `gap`. */
    std::vector<double> ticksAtBlanks (double blankHz, double seconds, double jitterMs = 0.0,
                                       std::pair<double, double> gap = { -1.0, -1.0 })
    {
        RefreshPacer pacer (interval);
        pacer.start (0.0);

        std::vector<double> ticks;
        std::uint32_t noise = 12345;
        const auto period = 1000.0 / blankHz;

        for (double nominal = period; nominal < seconds * 1000.0; nominal += period)
        {
            noise = noise * 1664525u + 1013904223u;
            const auto t = nominal + jitterMs * ((double) (noise >> 8) / (double) (1u << 24) * 2.0 - 1.0);

            if (t > gap.first && t < gap.second)
                continue;

            if (pacer.isDueAtVBlank (t))
            {
                pacer.ticked (t);
                ticks.push_back (t);
            }
        }

        return ticks;
    }
}

TEST (RefreshPacer, TicksAtTheRefreshRateAtTheBlankNearestToEachTick)
{
    for (const double hz : { 100.0, 60.0, 75.0, 144.0, 50.0, 30.0 })
    {
        SCOPED_TRACE (hz);
        const auto ticks = ticksAtBlanks (hz, 10.0);
        const auto period = 1000.0 / hz;

        // 250 in ten seconds, the last one perhaps a blank after the end.
        EXPECT_NEAR ((double) ticks.size(), 250.0, 1.0);

        // Tick k is due at 40 (k + 1) ms: no blank is nearer to that time than the one it ran at.
        for (size_t k = 0; k < ticks.size(); ++k)
            ASSERT_LE (std::abs (ticks[k] - interval * (double) (k + 1)), period / 2.0 + 1e-9) << "tick " << k;
    }
}

TEST (RefreshPacer, UnevenBlanksKeepTheRate)
{
    // A vertical blank sent by a timer comes a millisecond or two early or late.
    for (const double hz : { 100.0, 60.0 })
    {
        SCOPED_TRACE (hz);
        EXPECT_NEAR ((double) ticksAtBlanks (hz, 10.0, 2.0).size(), 250.0, 2.0);
    }
}

TEST (RefreshPacer, ADisplaySlowerThanTheRefreshTicksAtEveryBlank)
{
    const auto ticks = ticksAtBlanks (20.0, 10.0);
    EXPECT_EQ (ticks.size(), 199u);   // every blank of the ten seconds
}

TEST (RefreshPacer, AfterAStallTheRefreshGoesOnWithoutCatchingUp)
{
    // The message thread was busy for half a second, or the window was away: no burst of ticks
    // to make up for the missed ones, and the rate afterwards is the rate.
    const auto ticks = ticksAtBlanks (100.0, 3.0, 0.0, { 1000.0, 1500.0 });

    int afterStall = 0;
    for (const auto t : ticks)
        afterStall += (t >= 1500.0 && t < 1600.0) ? 1 : 0;

    EXPECT_LE (afterStall, 3);
    EXPECT_NEAR ((double) ticks.size(), 3000.0 / interval - 500.0 / interval, 2.0);
}

TEST (RefreshPacer, FirstTickAnIntervalAfterTheStartAndExtraTicksLeaveTheSchedule)
{
    RefreshPacer pacer (interval);
    pacer.start (1000.0);

    // Blanks every 10 ms; a tick that ran for another reason between two of them, well before
    // the next one is due, moves nothing.
    std::vector<double> ticks;
    for (double t = 1010.0; t <= 1120.0; t += 10.0)
    {
        if (t == 1020.0)
            pacer.ticked (1015.0);

        if (pacer.isDueAtVBlank (t))
        {
            pacer.ticked (t);
            ticks.push_back (t);
        }
    }

    EXPECT_EQ (ticks, (std::vector<double> { 1040.0, 1080.0, 1120.0 }));
}
