#include "editor/RefreshPacer.h"

#include <algorithm>

void RefreshPacer::start (double nowMs) noexcept
{
    nextTick = nowMs + interval;
}

void RefreshPacer::ticked (double nowMs) noexcept
{
    const auto lateBy = nowMs - nextTick;

    if (lateBy < -interval * 0.5)
        return;

    // Blanks further apart than half an interval put a tick as far from its time.
    const auto onTime = std::max (interval * 0.5, blankPeriod);
    nextTick = lateBy <= onTime ? nextTick + interval : nowMs + interval;
}

bool RefreshPacer::isDueAtVBlank (double nowMs) noexcept
{
    if (lastBlank >= 0.0 && nowMs > lastBlank)
        blankPeriod = std::min (nowMs - lastBlank, interval);

    lastBlank = nowMs;

    // Half a blank period early is nearer to the tick's time than the next blank would be.
    return nowMs >= nextTick - blankPeriod * 0.5;
}
