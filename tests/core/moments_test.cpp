/*
 * Checks the arithmetic on weekdays and seconds that waits rest on. A moment of the week is the
 * weekday, with Sunday as 1, times 86400 plus the seconds of the day. A wait's target is given as
 * a weekday and the seconds of that day, so both have to roll over at midnight and from Saturday
 * to Sunday.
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
    EXPECT_EQ(momentOf(at(2026, 12, 21, 8, 0, 0)), 2 * 86400 + 8 * 3600);
}

TEST(Moments, WaitTargets)
{
    struct Case { const char *wait; QDateTime now; int weekday; int32_t seconds; const char *text; };
    const Case cases[] = {
        {"01:30:00", at(2026, 12, 22, 23, 0, 10), 4, 1810, "00:30:10"},     // Tuesday night into Wednesday
        {"00:00:45", at(2026, 12, 22, 10, 15, 30), 3, 36975, "10:16:15"},   // same day
        {"00:10:00", at(2026, 12, 26, 23, 55, 0), 1, 300, "00:05:00"},      // Saturday into Sunday
        {"23:59:59", at(2026, 12, 22, 0, 0, 1), 4, 0, "00:00:00"},         // the longest wait ends at midnight
    };
    for (const Case &c : cases) {
        const auto wait = timetext::parse(QString::fromLatin1(c.wait));
        ASSERT_TRUE(wait);
        // 23:00:10 plus 01:30:00 is 24:30:10; less one day that leaves 1810 s on the next weekday.
        const WaitTarget t = waitTarget(*wait, c.now);
        EXPECT_EQ(t.weekday, c.weekday) << c.wait;
        EXPECT_EQ(t.seconds, c.seconds) << c.wait;
        EXPECT_EQ(t.text, QString::fromLatin1(c.text));
    }
}

TEST(Moments, WeekDiffCrossesTheEndOfTheWeek)
{
    const int32_t satLate = 7 * 86400 + 23 * 3600 + 55 * 60;
    const int32_t sunEarly = 86400 + 5 * 60;
    // The plain difference is 604200 s; less a week of 604800 s it is -600, the shorter way round.
    EXPECT_EQ(weekDiff(satLate, sunEarly), -600);
    EXPECT_EQ(weekDiff(sunEarly, satLate), 600);
    EXPECT_EQ(weekDiff(2 * 86400, 2 * 86400), 0);
    EXPECT_EQ(weekDiff(3 * 86400, 2 * 86400), 86400);
}
