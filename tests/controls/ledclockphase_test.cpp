#include "controls/ledclock.h"
#include "platform/clock.h"

#include <QTimer>
#include <gtest/gtest.h>

TEST(LEDClockPhase, TicksLandJustAfterEachHalfSecond)
{
    struct Case { int msecOfDay, expected; };
    const Case cases[] = {
        {0, 503},      // on a boundary: the next one
        {3, 500},      // on time: the next half second + 3 ms
        {10, 493},     // late: back onto the phase
        {499, 504},    // a little early: the coming boundary is already covered
        {251, 252},
        {86399999, 4 + 500}, // 23:59:59.999
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLEDClock::phaseDelay(c.msecOfDay, 500), c.expected) << c.msecOfDay;
}

TEST(LEDClockPhase, ATickReArmsTheTimerOntoThePhase)
{
    platform::Clock::setFixed(QDateTime(QDate(2026, 12, 21), QTime(10, 0, 0, 120)));
    TLEDClock clock;
    clock.setInterval(500);
    auto *timer = clock.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    clock.TimerExpired();
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->remainingTime() <= 383 && timer->remainingTime() >= 370, true) << timer->remainingTime();
    clock.setPhaseLocked(false);
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 500);
    platform::Clock::useSystem();
}
