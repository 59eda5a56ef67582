#include "controls/ledclock.h"
#include "platform/clock.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Sets the clock for each test and always gives the system clock back, also
// when an assertion ends the test early.
class LEDClockPhase : public ::testing::Test
{
protected:
    void TearDown() override { platform::Clock::useSystem(); }
    static void setTime(QTime time) { platform::Clock::setFixed(QDateTime(QDate(2026, 12, 21), time)); }
};

} // namespace

TEST_F(LEDClockPhase, TicksLandJustAfterEachHalfSecond)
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

TEST_F(LEDClockPhase, ATickReArmsTheTimerOntoThePhase)
{
    setTime(QTime(10, 0, 0, 120));
    TLEDClock clock;
    clock.setInterval(500);
    auto *timer = clock.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    clock.TimerExpired();
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    // Armed for 3 ms past 10:00:00.500 as the set clock reads it; what is left
    // of that depends on real time gone by, so only its bounds are checked.
    EXPECT_EQ(timer->interval(), 383);
    EXPECT_LE(timer->remainingTime(), 383);
    EXPECT_GE(timer->remainingTime(), 0);
    clock.setPhaseLocked(false);
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 500);
}
