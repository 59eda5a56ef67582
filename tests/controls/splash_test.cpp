/*
 * Checks the splash window's layout, its logo and the ways it closes: a click on any part of it,
 * or its timer. The closing tests run it modally through a helper that acts from inside the
 * dialog's own event loop. The timer already runs once the window is constructed, so the timeout
 * counts from there and not from when the window is shown.
 */
#include "controls/splash.h"

#include "controls/gradientfill.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Runs the splash modally; `whileShown` runs inside its event loop. Returns
// false if the splash had to be closed by the safety net.
bool runModal(TSplash &splash, std::function<void()> whileShown)
{
    bool rescued = false;
    // Queued before exec, so it fires as soon as the modal loop starts. Called directly it would
    // run before the splash is shown.
    QTimer::singleShot(0, &splash, whileShown);
    // Ends the loop if nothing else does, so a failure is reported instead of hanging the run. The
    // timer is tied to the splash and goes away with it.
    QTimer::singleShot(20s, &splash, [&] { rescued = true; splash.done(QDialog::Rejected); });
    splash.exec();
    return !rescued;
}

} // namespace

TEST(Splash, LayoutAndLogo)
{
    TSplash splash;
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.size(), QSize(229, 253));
    EXPECT_EQ(splash.GradientFill1->geometry(), QRect(0, 0, 229, 253));
    EXPECT_EQ(splash.GradientFill1->fillDirection(), TFillDirection::fdBottomToTop);
    EXPECT_EQ(splash.GradientFill1->numberOfColors(), 255);
    EXPECT_EQ(splash.Image1->geometry(), QRect(34, 19, 161, 215));
    EXPECT_TRUE(splash.Timer1.isActive());
    EXPECT_EQ(splash.Timer1.interval(), 5000);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The slack of one pixel covers rounding when the window's odd size is centred on a screen of
    // even size.
    EXPECT_LE((splash.geometry().center() - screen.center()).manhattanLength(), 1);

    const QImage logo(QString::fromLatin1(TSplash::LogoResource));
    ASSERT_FALSE(logo.isNull()) << "logo resource missing";
    EXPECT_EQ(logo.size(), QSize(161, 215));
    EXPECT_FALSE(logo.hasAlphaChannel());
    EXPECT_LE(logo.colorCount(), 16);
    const QColor ground = logo.pixelColor(4, 4);
    // The lowest of the three channels must reach 240, so the logo's ground is close to white.
    EXPECT_GE(std::min({ground.red(), ground.green(), ground.blue()}), 240);

    // Gradient in the margins, the picture above it.
    const QImage shown = splash.grab().toImage();
    // The fill runs from white in the bottom row, 252, to silver in the top row. Column 10 lies
    // left of the picture, which starts at 34.
    EXPECT_EQ(shown.pixelColor(10, 0), QColor(192, 192, 192));
    EXPECT_EQ(shown.pixelColor(10, 252), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(34 + 80, 19 + 100), logo.pixelColor(80, 100));
    EXPECT_EQ(shown.pixelColor(34 + 4, 19 + 4), ground);
}

TEST(Splash, AClickAnywhereClosesIt)
{
    // The target is a function because each case builds its own splash, whose widgets do not exist
    // yet when the table is made.
    struct Case { const char *name; std::function<QWidget *(TSplash &)> target; QPoint at; };
    const Case cases[] = {
        {"picture", [](TSplash &s) -> QWidget * { return s.Image1; }, QPoint(80, 100)},
        {"gradient margin", [](TSplash &s) -> QWidget * { return s.GradientFill1; }, QPoint(10, 240)},
        {"window", [](TSplash &s) -> QWidget * { return &s; }, QPoint(220, 5)},
    };
    for (const Case &c : cases) {
        TSplash splash;
        const bool closed = runModal(splash, [&] {
            QTest::mouseClick(c.target(splash), Qt::LeftButton, {}, c.at);
        });
        EXPECT_TRUE(closed) << c.name;
        EXPECT_FALSE(splash.isVisible()) << c.name;
    }
}

TEST(Splash, AReleaseAwayFromThePictureIsNoClick)
{
    TSplash splash;
    bool stillShown = false;
    EXPECT_TRUE(runModal(splash, [&] {
        QTest::mousePress(splash.Image1, Qt::LeftButton, {}, QPoint(80, 100));
        // The pointer has left the picture to the left, so press and release together must not
        // close the window.
        QTest::mouseRelease(splash.Image1, Qt::LeftButton, {}, QPoint(-20, 100));
        stillShown = splash.isVisible();
        // The splash is still open here, so the timer's handler is called to end the modal loop.
        splash.Timer1Timer();
    }));
    EXPECT_TRUE(stillShown);
}

TEST(Splash, ItsTimerClosesIt)
{
    TSplash fired;
    EXPECT_TRUE(runModal(fired, [&] { fired.Timer1Timer(); }));

    // The real timer path, with a short timeout instead of five seconds.
    TSplash timed(nullptr, 1ms);
    // The empty action leaves the timer as the only thing that can close it before the safety net.
    EXPECT_TRUE(runModal(timed, [] {}));
}

TEST(Splash, ItClosesNoEarlierThanItsTimeout)
{
    // Qt's default coarse timers may fire up to 5 % early.
    QElapsedTimer sinceCreation;
    // Started before the splash is built so that the measured time cannot be shorter than the
    // timer's own. Firing 5 % early would mean 38 ms and fail.
    sinceCreation.start();
    TSplash splash(nullptr, 40ms);
    EXPECT_EQ(splash.Timer1.timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(runModal(splash, [] {}));
    EXPECT_GE(sinceCreation.elapsed(), 40);
}
