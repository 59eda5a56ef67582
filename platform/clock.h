#pragma once

#include <QDateTime>

namespace platform {

// The one source of the present moment. Every reader of "now" asks here, so a
// test can set the time instead of waiting for it.
class Clock
{
public:
    static QDateTime now();

    // Freeze the clock at a moment; advance() then moves it on.
    static void setFixed(const QDateTime &moment);
    static void advance(qint64 msecs);
    // Back to the system clock.
    static void useSystem();

    // Milliseconds from msecOfDay to the next moment locked to the wall
    // clock's phase: a few milliseconds after the next multiple of the
    // interval (so a timer re-armed with it never fires just before the
    // boundary it is meant for).
    static int phaseDelay(int msecOfDay, int interval);
    static constexpr int PhaseOffsetMs = 3;
};

} // namespace platform
