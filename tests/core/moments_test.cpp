/*
 * Checks weekday numbers and the count of seconds built on them.
 */
#include "core/moments.h"

#include <gtest/gtest.h>

using namespace moments;

namespace {
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}
} // namespace

TEST(Moments, CountsSecondsOfTheWeekFromSunday)
{
    EXPECT_EQ(weekdayOf(QDate(2026, 12, 20)), 1); // Sunday
    EXPECT_EQ(weekdayOf(QDate(2026, 12, 26)), 7); // Saturday
    // Monday adds two whole days, its weekday number: 172800 + 28800 = 201600.
    EXPECT_EQ(momentOf(at(2026, 12, 21, 8, 0, 0)), 2 * 86400 + 8 * 3600);
}
