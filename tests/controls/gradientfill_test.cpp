/*
 * Checks the gradient at three levels: the rectangle of a single band, a whole gradient painted
 * into an image, and the control that paints itself. Images are read back pixel by pixel against
 * worked-out colours. The last test counts paint events to tell setters that draw before they
 * return from those that leave it to the event loop.
 */
#include "controls/gradientfill.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace platform::colors;

namespace {

QImage render(QSize size, platform::TColor begin, platform::TColor end, TFillDirection dir, int n)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::magenta); // anything left uncovered shows up
    QPainter painter(&img);
    paintGradient(painter, size, begin, end, dir, n);
    return img;
}

// Reads one channel as the brightness, after checking that the three are equal; a tinted pixel
// fails the test but still returns its red.
int grey(const QImage &img, int x, int y)
{
    const QColor c = img.pixelColor(x, y);
    EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
    return c.red();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints.
        return false;
    }
};

} // namespace

TEST(GradientFill, FourBandsOverTenRows)
{
    const QImage img = render({3, 10}, clBlack, clWhite, TFillDirection::fdTopToBottom, 4);
    // Band edges fall at multiples of 10/4, with halves rounded up: 0, 3, 5, 8, 10, so the bands
    // are 3, 2, 3 and 2 rows high. Colours step by 255/3 = 85, which makes the last band exactly
    // the end colour.
    const int expected[10] = {0, 0, 0, 85, 85, 170, 170, 170, 255, 255};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(grey(img, x, y), expected[y]) << "row " << y;
}

TEST(GradientFill, HorizontalBandsRunFromTheLeftAndReverseTheColours)
{
    const int forward[10] = {0, 0, 0, 85, 85, 170, 170, 170, 255, 255};
    const QImage ltr = render({10, 2}, clBlack, clWhite, TFillDirection::fdLeftToRight, 4);
    const QImage rtl = render({10, 2}, clBlack, clWhite, TFillDirection::fdRightToLeft, 4);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(grey(ltr, x, 1), forward[x]) << x;
        // Same band layout from the left, the colours swapped end for end.
        EXPECT_EQ(grey(rtl, x, 1), 255 - forward[x]) << x;
    }
}

// With one band there is no step between colours. The two reversed directions swap the colours
// first, so they show red, the end colour passed in.
TEST(GradientFill, OneBandIsTheStartColourOfItsDirection)
{
    struct Case { TFillDirection dir; QColor expected; };
    const Case cases[] = {
        {TFillDirection::fdTopToBottom, QColor(0, 0, 255)},
        {TFillDirection::fdLeftToRight, QColor(0, 0, 255)},
        {TFillDirection::fdBottomToTop, QColor(255, 0, 0)},
        {TFillDirection::fdRightToLeft, QColor(255, 0, 0)},
    };
    for (const Case &c : cases) {
        const QImage img = render({7, 5}, clBlue, clRed, c.dir, 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(img.pixelColor(x, y), c.expected) << int(c.dir) << " " << x << "," << y;
    }
}

TEST(GradientFill, MoreBandsThanRowsLeaveSomeBandsEmptyAndCoverEveryRow)
{
    const QSize size(229, 253);
    std::vector<int> owner(253, -1);
    for (int i = 0; i < 255; ++i) {
        const QRect band = gradientBand(i, 255, size, TFillDirection::fdBottomToTop);
        // Edge i lies at i * 253 / 255, rounded. Edges 63 and 64 are 62.51 and 63.50 (just under
        // the half), both giving 63, so band 63 has no rows; edges 191 and 192 both give 190. The
        // other 253 bands get one row each.
        if (i == 63 || i == 191) {
            EXPECT_TRUE(band.isEmpty()) << i;
            continue;
        }
        ASSERT_EQ(band.height(), 1) << i;
        EXPECT_EQ(band.width(), 229);
        // Together with the final loop this proves that the bands neither overlap nor leave a gap.
        ASSERT_EQ(owner[band.top()], -1) << "row " << band.top() << " twice";
        owner[band.top()] = i;
    }
    for (int y = 0; y < 253; ++y)
        EXPECT_NE(owner[y], -1) << "row " << y << " uncovered";

    // The splash window's gradient: silver at the top, white at the bottom.
    const QImage img = render(size, clWhite, clSilver, TFillDirection::fdBottomToTop, 255);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(192, 192, 192));
    EXPECT_EQ(img.pixelColor(228, 252), QColor(255, 255, 255));
    // No row may be darker than the one above it, and grey() checks along the way that no magenta
    // is left in this column.
    for (int y = 1; y < 253; ++y)
        EXPECT_GE(grey(img, 100, y), grey(img, 100, y - 1));
}

TEST(GradientFill, SystemColoursAreInterpolatedFromTheirPresentValues)
{
    // The expected colour is read from the palette because a system colour has no fixed value; it
    // must be looked up before the bands are worked out.
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QImage img = render({4, 4}, clBtnFace, clBlack, TFillDirection::fdTopToBottom, 2);
    EXPECT_EQ(img.pixelColor(0, 0), face);
    EXPECT_EQ(img.pixelColor(0, 3), QColor(0, 0, 0));
}

TEST(GradientFill, NewControlAndItsPaint)
{
    TGradientFill fill;
    EXPECT_EQ(fill.size(), QSize(105, 105));
    EXPECT_EQ(fill.beginColor(), clBlue);
    EXPECT_EQ(fill.endColor(), clBlack);
    EXPECT_EQ(fill.fillDirection(), TFillDirection::fdTopToBottom);
    EXPECT_EQ(fill.numberOfColors(), 16);
    EXPECT_FALSE(fill.autoSize());
    const QImage shown = fill.grab().toImage();
    EXPECT_EQ(shown.pixelColor(50, 0), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(50, 104), QColor(0, 0, 0));

    // Both counts are ignored, not clamped: the count stays at 16 instead of becoming 1 or 255.
    fill.SetNumberOfColors(0);
    fill.SetNumberOfColors(256);
    EXPECT_EQ(fill.numberOfColors(), 16);
}

TEST(GradientFill, SettersDrawAtOnceOrNotAtAllByTheirRules)
{
    TGradientFill fill;
    PaintCounter counter;
    fill.installEventFilter(&counter);
    fill.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fill));
    // Uses up the paints caused by showing the window, so they are not counted against the first
    // case.
    QCoreApplication::processEvents();

    // "now" is the number of paints before the setter returns, and "later" tells whether more
    // follow once events are processed. Setting a colour to its present value still paints, while
    // setting the same direction does nothing.
    struct Case { const char *name; std::function<void()> set; int now; bool later; };
    // The order matters, as all cases share one control: the first relies on the direction still
    // being the default.
    const Case cases[] = {
        {"same direction", [&] { fill.SetFillDirection(TFillDirection::fdTopToBottom); }, 0, false},
        {"new direction", [&] { fill.SetFillDirection(TFillDirection::fdLeftToRight); }, 1, true},
        {"same begin colour", [&] { fill.SetBeginColor(fill.beginColor()); }, 1, true},
        {"same end colour", [&] { fill.SetEndColor(fill.endColor()); }, 1, true},
        {"colour count", [&] { fill.SetNumberOfColors(8); }, 0, true},
        {"auto size", [&] { fill.SetAutoSize(true); }, 0, true},
    };
    for (const Case &c : cases) {
        counter.paints = 0;
        c.set();
        EXPECT_EQ(counter.paints, c.now) << c.name;
        // Delivers the delayed paints of this case, which also keeps them out of the next one's
        // count.
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints > c.now, c.later) << c.name;
    }
}
