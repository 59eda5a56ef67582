/*
 * Checks the scrolling strip of polygons and credits by advancing it one tick at a time and
 * examining its state and its last rendered frame. The fixture freezes the clock before building
 * the strip, since the strip seeds the shared random generator from it, so each run starts from
 * the same corners. Ticks are direct calls of the timer handler and mostly need no event loop. The
 * tests that show the window go further and compare what is painted or on the screen with that
 * frame.
 */
#include "controls/polycredits.h"

#include "platform/clock.h"
#include "platform/mathutil.h"
#include "platform/random.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimerEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform::colors;

namespace {

// The main window's strip: 453 x 53, a 13-pixel font, increment 1.
class StripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock has to be fixed before the strip is built, because the constructor takes its
        // random seed from the time of day. In the other order the polygons would differ from run
        // to run.
        platform::Clock::setFixed(QDateTime(QDate(2024, 3, 4), QTime(8, 15, 30, 250)));
        strip = std::make_unique<TPolyCredits>();
        strip->resize(453, 53);
        QFont font;
        // Set in pixels rather than points so that the 13 pixels per line in the expected text
        // positions do not depend on the screen's resolution.
        font.setPixelSize(13);
        strip->setFont(font);
    }
    // The fixed clock is global state, so it is released here to keep it from leaking into tests
    // that run later.
    void TearDown() override { platform::Clock::useSystem(); }

    // Calls the handler directly, so the number of frames is exact and does not depend on elapsed
    // time.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            strip->WMTimer();
    }

    // Columns of the last frame holding the given colour in rows top..bottom.
    std::pair<int, int> columnsOf(QColor colour, int top = 0, int bottom = 52) const
    {
        // The scan runs column by column from the left, so the first hit is the leftmost column
        // and the last hit the rightmost. Both stay -1 if the colour is absent. Colours must match
        // exactly, so the blended pixels on smoothed text edges do not count.
        const QImage img = strip->frame();
        int first = -1, last = -1;
        for (int x = 0; x < img.width(); ++x)
            for (int y = top; y <= bottom && y < img.height(); ++y)
                if (img.pixelColor(x, y) == colour) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return {first, last};
    }

    bool frameHolds(QColor colour) const { return columnsOf(colour).first >= 0; }

    std::unique_ptr<TPolyCredits> strip;
};

// A count of 0 gives an empty list, which the scrolling test uses for a strip without text.
QStringList lines(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("Line %1").arg(i);
    return out;
}

} // namespace

TEST_F(StripTest, NewStripHasItsDefaultsAndCornersInTheFirstHundredPixels)
{
    TPolyCredits fresh;
    EXPECT_EQ(fresh.size(), QSize(100, 100));
    EXPECT_EQ(fresh.numberPolygons(), 0);
    EXPECT_EQ(fresh.background(), clBlack);
    EXPECT_EQ(fresh.fontColor(), clWhite);
    EXPECT_EQ(fresh.increment(), 1);
    EXPECT_FALSE(fresh.started());
    EXPECT_TRUE(fresh.credits().isEmpty());
    const platform::TColor expected[] = {clBlue, clGreen, clRed, clYellow, clPurple};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fresh.polygonColor(i), expected[i]);
    // The bound is inclusive because there is one polygon record more than can be shown, and it
    // gets its corners and speeds like the others.
    for (int p = 0; p <= TPolyCredits::MaxPolygons; ++p) {
        const tpoly &poly = fresh.polygonAt(p);
        for (int c = 0; c < 4; ++c) {
            EXPECT_GE(poly.xpos[c], 1);
            EXPECT_LE(poly.xpos[c], 100);
            EXPECT_GE(poly.ypos[c], 1);
            EXPECT_LE(poly.ypos[c], 100);
            // A speed is never 0 in either direction, otherwise a corner could stand still on that
            // axis.
            EXPECT_TRUE(std::abs(poly.xvel[c]) >= 1 && std::abs(poly.xvel[c]) <= 3);
            EXPECT_TRUE(std::abs(poly.yvel[c]) >= 1 && std::abs(poly.yvel[c]) <= 3);
        }
    }
}

TEST_F(StripTest, ConstructionSeedsTheGeneratorFromTheTimeOfDay)
{
    // Same fixed moment, same corners; the generator's state before does not matter.
    platform::Random::seed(1);
    TPolyCredits a;
    platform::Random::seed(2);
    TPolyCredits b;
    for (int p = 0; p <= TPolyCredits::MaxPolygons; ++p)
        EXPECT_EQ(a.polygonAt(p), b.polygonAt(p));

    platform::Clock::advance(1);
    TPolyCredits c;
    // One different record is enough. Asking for all of them to differ would fail if two seeds
    // happened to agree on one.
    bool differs = false;
    for (int p = 0; p <= TPolyCredits::MaxPolygons; ++p)
        differs = differs || !(c.polygonAt(p) == a.polygonAt(p));
    EXPECT_TRUE(differs);
}

// The text starts one pixel below the 53-pixel strip, at 54, and restarts once it is more than 10
// pixels past its own height above the top. With one line the pass is 13 + 65 = 78 ticks: tick 77
// leaves it at 54 - 77 = -23, which is -(13 + 10), and tick 78 puts it back to 54.
TEST_F(StripTest, TextRisesOnePixelPerTickAndRestartsAfterThePass)
{
    for (int n : {0, 1, 20}) {
        SCOPED_TRACE(n);
        strip->setCredits(lines(n));
        strip->SetRunning(true);
        ASSERT_EQ(strip->textTop(), 54);
        const int pass = 13 * n + 65;
        for (int k = 1; k < pass; ++k) {
            strip->WMTimer();
            ASSERT_EQ(strip->textTop(), 54 - k) << "tick " << k;
        }
        EXPECT_EQ(strip->textTop(), -(13 * n + 10));
        strip->WMTimer();
        EXPECT_EQ(strip->textTop(), 54);
    }
}

// Polygon counts from 0 to 5 and increments from 1 to 5 are accepted, and anything else leaves the
// old value in place. The polygon count is also locked while the strip runs, so even the valid 1
// is refused until it stops.
TEST_F(StripTest, OutOfRangeOrRunningSettersAreIgnored)
{
    strip->setNumberPolygons(3);
    for (int bad : {-1, 6}) {
        strip->setNumberPolygons(bad);
        EXPECT_EQ(strip->numberPolygons(), 3) << bad;
    }
    strip->SetRunning(true);
    strip->setNumberPolygons(1);
    EXPECT_EQ(strip->numberPolygons(), 3);
    strip->SetRunning(false);
    strip->setNumberPolygons(0);
    EXPECT_EQ(strip->numberPolygons(), 0);

    strip->setIncrement(3);
    for (int bad : {0, 6, -1}) {
        strip->setIncrement(bad);
        EXPECT_EQ(strip->increment(), 3) << bad;
    }
    // The upper limit itself is accepted, and the first tick then moves the text by the full
    // increment, from 54 to 49.
    strip->setIncrement(5);
    strip->SetRunning(true);
    strip->WMTimer();
    EXPECT_EQ(strip->textTop(), 54 - 5);
}

TEST_F(StripTest, StartingARunningStripRestartsTheTextButKeepsThePolygons)
{
    strip->setNumberPolygons(3);
    strip->setCredits(lines(4));
    strip->SetRunning(true);
    ticks(30);
    const tpoly before = strip->polygonAt(0);
    // A second start resets only the text position. The polygon is compared with its state after
    // 30 ticks, so moving it or drawing new corners here would show.
    strip->SetRunning(true);
    EXPECT_TRUE(strip->started());
    EXPECT_EQ(strip->textTop(), 54);
    EXPECT_EQ(strip->polygonAt(0), before);

    strip->SetRunning(false);
    EXPECT_FALSE(strip->started());
    strip->SetRunning(false);
    EXPECT_FALSE(strip->started());
    EXPECT_EQ(strip->polygonAt(0), before);
}

TEST_F(StripTest, OnlyItsOwnTimerDrivesFrames)
{
    strip->SetRunning(true);
    ASSERT_GT(strip->timerId(), 0);
    // An id that is not the strip's own. Sending the events by hand delivers them at once, so the
    // text moves by exactly one tick and only for the second event.
    QTimerEvent foreign(strip->timerId() + 1000);
    QCoreApplication::sendEvent(strip.get(), &foreign);
    EXPECT_EQ(strip->textTop(), 54);
    QTimerEvent own(strip->timerId());
    QCoreApplication::sendEvent(strip.get(), &own);
    EXPECT_EQ(strip->textTop(), 53);

    strip->SetRunning(false);
    // Qt hands out timer ids above 0, so zero or less means that no timer is held.
    EXPECT_LE(strip->timerId(), 0);
}

// A corner may rest exactly on an edge and keeps its speed there. Only when the next step takes it
// beyond the edge is it put one pixel inside with a new random speed of 1 to 3 pointing inwards.
// Corner 0 goes 451 + 2 = 453, which is still allowed, then 455, which becomes 452 with a negative
// speed.
TEST(MoveCorners, CornersOnAnEdgeStayUntilTheyPassIt)
{
    constexpr int w = 453, h = 53;
    tpoly poly;
    // Corner 0 lands on w, 1 on 0 (x), 2 on h, 3 on 0 (y).
    poly.xpos = {451, 2, 100, 100};
    poly.xvel = {2, -2, 1, 1};
    poly.ypos = {20, 20, 51, 2};
    poly.yvel = {1, 1, 2, -2};
    platform::Random::seed(7);
    moveCorners(poly, w, h);
    EXPECT_EQ(poly.xpos[0], w);
    EXPECT_EQ(poly.xvel[0], 2);
    EXPECT_EQ(poly.xpos[1], 0);
    EXPECT_EQ(poly.xvel[1], -2);
    EXPECT_EQ(poly.ypos[2], h);
    EXPECT_EQ(poly.yvel[2], 2);
    EXPECT_EQ(poly.ypos[3], 0);
    EXPECT_EQ(poly.yvel[3], -2);

    moveCorners(poly, w, h);
    EXPECT_EQ(poly.xpos[0], w - 1);
    EXPECT_TRUE(poly.xvel[0] >= -3 && poly.xvel[0] <= -1);
    EXPECT_EQ(poly.xpos[1], 1);
    EXPECT_TRUE(poly.xvel[1] >= 1 && poly.xvel[1] <= 3);
    EXPECT_EQ(poly.ypos[2], h - 1);
    EXPECT_TRUE(poly.yvel[2] >= -3 && poly.yvel[2] <= -1);
    EXPECT_EQ(poly.ypos[3], 1);
    EXPECT_TRUE(poly.yvel[3] >= 1 && poly.yvel[3] <= 3);
}

// Corners are drawn in 1..100 whatever size the strip gets later, so in a strip 53 high some start
// below the bottom. The first tick must bring these to 52, one pixel inside, and send them
// upwards.
TEST_F(StripTest, CornersBelowAShortStripComeBackUpOnTheFirstTick)
{
    strip->setNumberPolygons(5);
    std::array<tpoly, 6> before;
    for (int p = 0; p < 6; ++p)
        before[p] = strip->polygonAt(p);
    strip->WMTimer();
    int corrected = 0;
    for (int p = 0; p < 5; ++p) {
        for (int c = 0; c < 4; ++c) {
            // The expected position comes from the state saved before the tick, as the tick may
            // replace both position and speed.
            const int moved = before[p].ypos[c] + before[p].yvel[c];
            const tpoly &now = strip->polygonAt(p);
            if (moved > 53) {
                ++corrected;
                EXPECT_EQ(now.ypos[c], 52);
                EXPECT_LT(now.yvel[c], 0);
            } else {
                // Relies on no corner passing the top in this tick, where it would be set to 1
                // instead. The fixed clock keeps the starting corners the same, so another fixed
                // time may need this looked at again.
                EXPECT_EQ(now.ypos[c], moved);
            }
        }
    }
    EXPECT_GT(corrected, 0); // corners start anywhere in 1..100
    EXPECT_EQ(strip->polygonAt(5), before[5]); // the spare record never moves
}

TEST_F(StripTest, FrameHoldsBackgroundPolygonOutlinesAndCentredText)
{
    strip->setBackground(clNavy);
    strip->setNumberPolygons(3);
    strip->setCredits({QStringLiteral("WWWWWW")});
    strip->SetRunning(true);
    ticks(30); // text now near the middle
    // Navy is a different blue from the first polygon's, so the background cannot be mistaken for
    // an outline.
    EXPECT_TRUE(frameHolds(QColor(0, 0, 128)));
    EXPECT_TRUE(frameHolds(QColor(0, 0, 255)));
    EXPECT_TRUE(frameHolds(QColor(0, 128, 0)));
    EXPECT_TRUE(frameHolds(QColor(255, 0, 0)));
    EXPECT_FALSE(frameHolds(QColor(255, 255, 0))); // polygon 4 is not shown

    // After 30 ticks the text top is 54 - 30 = 24, so rows 27 to 41 are searched. White occurs
    // only in the text here, since the three polygons are blue, green and red.
    const int top = strip->textTop() + 3;
    const auto [left, right] = columnsOf(Qt::white, top, top + 14);
    ASSERT_GE(left, 0);
    const int width = QFontMetrics(strip->font()).horizontalAdvance(QStringLiteral("WWWWWW"));
    // The text is centred with halves rounded to the even number: a width of 100 gives 226.5 - 50
    // = 176.5, hence 176. The tolerances below leave room for letters that do not fill their full
    // advance width.
    const int textleft = platform::roundHalfEven(453 / 2.0 - width / 2.0);
    EXPECT_NEAR(left, textleft, 2);
    EXPECT_NEAR(453 - 1 - right, textleft, 3);
}

TEST_F(StripTest, NoPolygonsMeansOnlyTextOnTheBackground)
{
    strip->setCredits(lines(3));
    strip->SetRunning(true);
    ticks(20);
    const QImage img = strip->frame();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Equal red, green and blue means a shade of grey, so a single outline pixel would
            // fail. Text smoothed by subpixels would fail as well, because it tints the edges.
            const QColor c = img.pixelColor(x, y);
            // Text is white over black, anti-aliased edges are greys.
            ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
        }
    EXPECT_TRUE(frameHolds(Qt::white));
}

TEST_F(StripTest, ChangedListOrFontIsMeasuredAfresh)
{
    strip->setCredits({QStringLiteral("WW")});
    strip->SetRunning(true);
    ticks(30);
    const int top = strip->textTop() + 3;
    const int narrow = columnsOf(Qt::white, top, top + 14).first;

    // The strip keeps running, so a width remembered from the old list would leave the new text
    // starting too far right. One tick moves the text up a pixel, which is why the searched rows
    // shift by one.
    strip->setCredits({QStringLiteral("WWWWWWWW")});
    ticks(1);
    const int wide = columnsOf(Qt::white, top - 1, top + 13).first;
    EXPECT_LT(wide, narrow - 10);

    QFont big = strip->font();
    big.setPixelSize(26);
    strip->setFont(big);
    ticks(1);
    const int bigTop = strip->textTop() + 3;
    const int bigger = columnsOf(Qt::white, bigTop, bigTop + 28).first;
    EXPECT_LT(bigger, wide - 10);
}

TEST_F(StripTest, RepaintShowsOnlyTheBackground)
{
    strip->setNumberPolygons(3);
    strip->setCredits(lines(3));
    strip->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    strip->SetRunning(true);
    ticks(25);
    strip->setBackground(clPurple);
    // Grabbing goes through the widget's paint event, which fills in the background and does not
    // redraw the last frame.
    const QImage shown = strip->grab().toImage();
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4)
            ASSERT_EQ(shown.pixelColor(x, y), QColor(128, 0, 128)) << x << "," << y;
    // The next frame brings polygons and text back on the new background.
    ticks(1);
    EXPECT_TRUE(frameHolds(QColor(128, 0, 128)));
    EXPECT_TRUE(frameHolds(Qt::white));
}

TEST_F(StripTest, FramesHoldTheOutlinesQtDrawsForTheCorners)
{
    // Polygons only, over enough ticks that corners meet every edge; each
    // frame against the outlines drawn by Qt's plain pen with no clip.
    strip->setNumberPolygons(5);
    strip->SetRunning(true);
    for (int tick = 0; tick < 300; ++tick) {
        strip->WMTimer();
        QImage expected(strip->size(), QImage::Format_RGB32);
        expected.fill(Qt::black);
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&expected);
            const QColor colours[] = {Qt::blue, QColor(0, 128, 0), Qt::red, Qt::yellow, QColor(128, 0, 128)};
            for (int p = 0; p < 5; ++p) {
                const tpoly &poly = strip->polygonAt(p);
                const QPoint corners[4] = {{poly.xpos[0], poly.ypos[0]}, {poly.xpos[1], poly.ypos[1]},
                                           {poly.xpos[2], poly.ypos[2]}, {poly.xpos[3], poly.ypos[3]}};
                // A pen of width 0 is always one pixel wide. The polygons are drawn in ascending
                // order, so where outlines cross the higher number lies on top, and the strip has
                // to use the same order.
                painter.setPen(QPen(colours[p], 0));
                // A polyline stays open, so the side from the last corner back to the first is
                // drawn separately.
                painter.drawPolyline(corners, 4);
                painter.drawLine(corners[3], corners[0]);
            }
        }
        const QImage frame = strip->frame();
        int differing = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                differing += frame.pixel(x, y) != expected.pixel(x, y);
        ASSERT_EQ(differing, 0) << "tick " << tick;
    }
}

TEST_F(StripTest, EachTickPutsItsWholeFrameOnTheScreen)
{
    strip->setNumberPolygons(3);
    strip->setCredits(lines(4));
    strip->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    strip->SetRunning(true);
    for (int tick = 0; tick < 40; ++tick) {
        // No event loop runs between the tick and the grab, so the tick itself must bring the
        // frame to the window. An update merely queued for later would leave the previous frame
        // there.
        strip->WMTimer();
        // What the window holds, without painting anew.
        const QImage shown = strip->screen()->grabWindow(strip->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown, strip->frame()) << "tick " << tick;
    }
}

// Being started and being animated are separate states: hiding the window suspends the frames but
// keeps the strip started, and showing it again resumes from the same text position.
TEST_F(StripTest, StandsStillWhileItsWindowIsOffTheScreen)
{
    strip->setCredits(lines(3));
    strip->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    strip->SetRunning(true);
    ASSERT_TRUE(strip->animating());

    strip->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(strip->animating());
    EXPECT_TRUE(strip->started());
    strip->SetRunning(true); // no frames either while off the screen
    EXPECT_FALSE(strip->animating());
    // Read after the second start, because starting resets the text.
    const int top = strip->textTop();

    strip->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    EXPECT_TRUE(strip->animating());
    EXPECT_EQ(strip->textTop(), top);
}
