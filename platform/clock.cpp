#include "clock.h"

namespace platform {

namespace {
QDateTime g_fixed;
bool g_isFixed = false;
} // namespace

QDateTime Clock::now()
{
    if (g_isFixed)
        return g_fixed;
    return QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime &moment)
{
    g_fixed = moment;
    g_isFixed = true;
}

void Clock::advance(qint64 msecs)
{
    if (g_isFixed)
        g_fixed = g_fixed.addMSecs(msecs);
}

void Clock::useSystem()
{
    g_isFixed = false;
}

} // namespace platform

int platform::Clock::phaseDelay(int msecOfDay, int interval)
{
    if (interval <= 0)
        return 0;
    int delay = interval - msecOfDay % interval + PhaseOffsetMs;
    // A tick that came a little early already covers the coming boundary.
    if (delay < interval / 2)
        delay += interval;
    return delay;
}
