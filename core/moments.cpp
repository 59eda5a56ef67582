/*
 * Turns local dates and times into seconds of the week, measures the distance between two such
 * moments across the week's end, and finds where a waiting interval ends by wall-clock arithmetic.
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
    return weekdayOf(local.date()) * SecondsPerDay + t.hour() * 3600 + t.minute() * 60 + t.second();
}

WaitTarget waitTarget(const timetext::Time &wait, const QDateTime &now)
{
    const QTime t = now.time();
    int weekday = weekdayOf(now.date());
    const int32_t todSeconds = t.hour() * 3600 + t.minute() * 60 + t.second();

    int s = wait.seconds + t.second();
    int m = wait.minutes + t.minute();
    int h = wait.hours + t.hour();
    if (s > 59) {
        m += 1;
        s -= 60;
    }
    if (m > 59) {
        h += 1;
        m -= 60;
    }
    if (h > 23)
        h -= 24;

    const int32_t evSeconds = h * 3600 + m * 60 + s;
    // An end earlier in the day than now means midnight was crossed: Saturday 23:50:30 plus
    // 0:15:40 gives 00:06:10, and weekday 7 goes on to 1.
    if (evSeconds < todSeconds) {
        weekday += 1;
        if (weekday == 8)
            weekday = 1;
    }
    return WaitTarget{weekday, evSeconds, timetext::format(h, m, s)};
}

int32_t weekDiff(int32_t a, int32_t b)
{
    // Sunday 00:05 less Saturday 23:55 is 86700 - 690900 = -604200; a week added makes it 600.
    int32_t d = (a - b) % SecondsPerWeek;
    if (d <= -SecondsPerWeek / 2)
        d += SecondsPerWeek;
    else if (d > SecondsPerWeek / 2)
        d -= SecondsPerWeek;
    return d;
}

QDateTime wallClock(const QDateTime &local)
{
    const QTime t = local.time();
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}

} // namespace moments
