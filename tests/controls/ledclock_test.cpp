/*
 * Drives the LED clock with a fixed platform clock and a set locale, so captions are exact and no
 * test waits for real time. A test sets the time before it builds the clock; where ticks matter it
 * moves the time on and delivers the timer event itself. The checks cover the caption and its
 * format per locale, the order of caption and handler, the size, and when the timer runs.
 */
#include "controls/ledclock.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QImage>
#include <QLocale>
#include <QTimer>
#include <QTimerEvent>
#include <gtest/gtest.h>

namespace {

const QDate someMonday(2026, 12, 21);

// Every test sets the clock and the locale and puts both back afterwards.
class LEDClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        setTime(QTime(14, 5, 3));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        platform::Clock::useSystem();
    }
    static void setTime(QTime time) { platform::Clock::setFixed(QDateTime(someMonday, time)); }
    static QTimer *timerOf(TLEDClock &clock) { return clock.findChild<QTimer *>(); }

    // One tick as the timer delivers it.
    static void tick(TLEDClock &clock)
    {
        // The event goes straight to the timer with its own id, because QTimer emits timeout only
        // for an id that matches. sendEvent returns after the event is handled, so the effects can
        // be checked at once without an event loop.
        QTimer *timer = timerOf(clock);
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }
};

} // namespace

TEST_F(LEDClockTest, ShowsTheTimeAsSoonAsItExists)
{
    int calls = 0;
    TLEDClock clock;
    clock.setOnTimer([&] { ++calls; });
    EXPECT_EQ(clock.caption(), QStringLiteral("14:05:03"));
    EXPECT_EQ(calls, 0);
    // Eight columns of 17 pixels make 136; without seconds there are five, which make 85.
    EXPECT_EQ(clock.size(), QSize(136, 30));
    EXPECT_EQ(clock.interval(), 100);
    EXPECT_TRUE(clock.showSeconds());
    QTimer *timer = timerOf(clock);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_LE(timer->interval(), 100 + TLEDClock::PhaseOffset);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
}

// A time of day of zero must still set the caption and not pass for "no time" or "no change".
TEST_F(LEDClockTest, ShowsMidnightWhenBuiltAtMidnight)
{
    setTime(QTime(0, 0, 0, 300));
    TLEDClock clock;
    EXPECT_EQ(clock.caption(), QStringLiteral("00:00:00"));
}

TEST_F(LEDClockTest, AtHalfSecondTicksTheCaptionChangesOncePerSecond)
{
    setTime(QTime(14, 5, 3, 100));
    TLEDClock clock;
    clock.setInterval(500);
    // Setting the interval arms one plain period of 500 ms. Joining the phase at 03.100 would give
    // 403 instead, to land 3 ms after the half second.
    EXPECT_EQ(timerOf(clock)->interval(), 500);
    int calls = 0;
    QStringList captionsSeenByHandler;
    clock.setOnTimer([&] {
        ++calls;
        captionsSeenByHandler << clock.caption();
    });
    QStringList captions{clock.caption()};
    // The four ticks come at 03.600, 04.100, 04.600 and 05.100, so only the second and the fourth
    // change the caption.
    for (int i = 0; i < 4; ++i) {
        platform::Clock::advance(500);
        tick(clock);
        if (clock.caption() != captions.last())
            captions << clock.caption();
    }
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(captions, (QStringList{"14:05:03", "14:05:04", "14:05:05"}));
    EXPECT_EQ(captionsSeenByHandler, (QStringList{"14:05:03", "14:05:04", "14:05:04", "14:05:05"}))
        << "the handler runs after the caption is up to date";
}

TEST_F(LEDClockTest, OneDigitHourGetsALeadingSpace)
{
    struct Case { QLocale locale; QTime time; const char *expected; };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(9, 5, 3), " 9:05:03 AM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(14, 5, 3), " 2:05:03 PM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(10, 5, 3), "10:05:03 AM"},
        {QLocale(QLocale::German, QLocale::Germany), QTime(9, 5, 3), "09:05:03"},
        // The zone stands first in this locale's format; it is left out.
        {QLocale(QLocale::Chinese, QLocale::China), QTime(9, 5, 3), "09:05:03"},
        // Digits the display can draw, whatever the locale writes.
        {QLocale(QLocale::Arabic, QLocale::Egypt), QTime(21, 5, 3), " 9:05:03 PM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLEDClock::timeCaption(c.time, c.locale), QLatin1String(c.expected)) << c.locale.name().toStdString();

    // The clock formats with the default locale, so this has to be set before the clock is built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    setTime(QTime(9, 5, 3));
    TLEDClock clock;
    EXPECT_EQ(clock.caption(), QStringLiteral(" 9:05:03 AM"));
    const QImage img = clock.grab().toImage();
    // The second cell starts at x = 2 + 17 = 19, so columns 0 to 18 come before it. Only the lit
    // colour is ruled out; dim segments may show.
    for (int x = 0; x < 19; ++x)
        for (int y = 0; y < 30; ++y)
            ASSERT_NE(img.pixel(x, y), qRgb(0, 255, 0)) << "the first cell is blank at " << x << "," << y;
}

TEST_F(LEDClockTest, ShowSecondsSetsTheColumns)
{
    TLEDClock clock;
    clock.setShowSeconds(false);
    EXPECT_EQ(clock.columns(), 5);
    EXPECT_EQ(clock.size(), QSize(85, 30));
    clock.setShowSeconds(true);
    EXPECT_EQ(clock.columns(), 8);
    EXPECT_EQ(clock.size(), QSize(136, 30));
}

TEST_F(LEDClockTest, EnabledAndIntervalStartAndStopTheTicks)
{
    TLEDClock clock;
    QTimer *timer = timerOf(clock);
    clock.setEnabled(false);
    EXPECT_FALSE(timer->isActive());
    clock.setEnabled(true);
    EXPECT_TRUE(timer->isActive());

    clock.setInterval(0);
    EXPECT_FALSE(timer->isActive()) << "a zero interval never ticks";
    clock.setInterval(500);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(clock.interval(), 500);
    EXPECT_LE(timer->interval(), 500 + TLEDClock::PhaseOffset) << "re-armed onto the phase";
    // Values out of range are ignored, not clamped, so the 500 set before stays.
    for (int bad : {-1, 70000})
        clock.setInterval(bad);
    EXPECT_EQ(clock.interval(), 500);

    // Disabling the parent does not stop the heartbeat.
    QWidget parent;
    clock.setParent(&parent);
    parent.setEnabled(false);
    EXPECT_TRUE(timer->isActive());
    // Detach before the scope ends: parent was declared later and so is destroyed first, and a
    // QWidget deletes its children, which would free the clock although it lives on the stack.
    clock.setParent(nullptr);
}
