#pragma once

// Moments in seconds of the week (weekday x 86400 + seconds since midnight,
// weekday 1 = Sunday to 7 = Saturday) and the small decisions the tick makes
// with them. Plain functions, so they can be tried at any chosen time.

#include "store/timetext.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace moments {

constexpr int32_t SecondsPerDay = 86400;
constexpr int32_t SecondsPerWeek = 7 * SecondsPerDay;

// 1 = Sunday to 7 = Saturday.
int weekdayOf(const QDate &date);

// weekday x 86400 + hour x 3600 + minute x 60 + second of a local time.
int32_t momentOf(const QDateTime &local);

// Where a waiting interval that starts now ends: its weekday, its seconds
// since midnight and its time text.
struct WaitTarget
{
    int weekday = 1;
    int32_t seconds = 0;
    QString text;
};
WaitTarget waitTarget(const timetext::Time &wait, const QDateTime &now);

// a - b on the week's circle, in (-half a week, half a week]: the week's count
// does not wrap, so Sunday 00:05 lies ten minutes after Saturday 23:55.
int32_t weekDiff(int32_t a, int32_t b);

// The wall-clock reading of a local time as a zone-free value, so two
// readings of the same second in a repeated daylight-saving hour are equal.
// Whole seconds: the schedule counts no finer.
QDateTime wallClock(const QDateTime &local);

} // namespace moments
