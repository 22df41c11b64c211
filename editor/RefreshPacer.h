#pragma once

/** Paces a refresh of a fixed interval by the display's vertical blanks.

    A window paints what its components marked at the display's next vertical blank, so a
    refresh that runs at a vertical blank is painted in the same turn of the message loop and
    needs no wake-up of its own. The pacer keeps the refresh on its schedule, one tick an
    interval, and runs each tick at the blank nearest to its time: at 100 Hz every fourth blank
    for 40 ms, at 60 Hz after two or three blanks in turn. A display slower than the refresh
    gets a tick at every blank. Times are in milliseconds of one steady clock. */
class RefreshPacer
{
public:
    explicit RefreshPacer (double intervalMs) noexcept : interval (intervalMs) {}

    /** The refresh starts: its first tick is due an interval from now. */
    void start (double nowMs) noexcept;

    /** A tick ran, whatever started it. One near its time keeps the schedule's phase, so that
        rounding to the blanks never adds up; a late one starts the schedule anew from now; one
        far ahead of its time (an extra tick) leaves the schedule as it was. */
    void ticked (double nowMs) noexcept;

    /** A vertical blank: whether the tick that is due runs at it. Until two blanks have come, the
        pacer takes them for a 60 Hz display's. */
    bool isDueAtVBlank (double nowMs) noexcept;

    /** When the last vertical blank came; below 0 before the first. */
    double lastBlankAt() const noexcept { return lastBlank; }

private:
    double interval;
    double nextTick = 0.0;
    double lastBlank = -1.0;
    double blankPeriod = 1000.0 / 60.0;   // between the last two blanks, at most an interval
};
