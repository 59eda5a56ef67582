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

// The wall-clock reading of a local time as a zone-free value, so two
// readings of the same second in a repeated daylight-saving hour are equal.
// Whole seconds: the schedule counts no finer.
QDateTime wallClock(const QDateTime &local);

} // namespace moments
