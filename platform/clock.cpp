#include "clock.h"

namespace platform {

namespace {
std::function<QDateTime()> g_source;
QDateTime g_fixed;
bool g_isFixed = false;
} // namespace

QDateTime Clock::now()
{
    if (g_isFixed)
        return g_fixed;
    if (g_source)
        return g_source();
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

void Clock::setSource(std::function<QDateTime()> source)
{
    g_isFixed = false;
    g_source = std::move(source);
}

void Clock::useSystem()
{
    g_isFixed = false;
    g_source = nullptr;
}

bool Clock::isFixed()
{
    return g_isFixed;
}

} // namespace platform
