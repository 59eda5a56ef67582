/*
 * Turns dates and local times into week-second integers and zone-free readings.
 */
#include "moments.h"

namespace moments {

int weekdayOf(const QDate &date)
{
    // Qt counts Monday 1 to Sunday 7.
    return date.dayOfWeek() % 7 + 1;
}

int32_t momentOf(const QDateTime &local)
{
    const QTime t = local.time();
    // Sunday 00:00:00 gives 86400, not 0; Saturday 23:59:59 gives 691199.
    return weekdayOf(local.date()) * SecondsPerDay + t.hour() * 3600 + t.minute() * 60 + t.second();
}

QDateTime wallClock(const QDateTime &local)
{
    const QTime t = local.time();
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}

} // namespace moments
