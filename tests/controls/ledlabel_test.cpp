/*
 * Checks the LED label at three levels: the cells that a caption is laid out into, the size that
 * follows from the geometry properties, and the pixels that are painted. Painted cells are read
 * back by sampling one probe pixel per segment and packing the matches into a 16-bit pattern, the
 * same form the layout uses. The probes and cell origins hold for polygon mode at segment size 2
 * only, so tests of other sizes name their pixels directly. Small subclasses preset the label,
 * count its paints or deny it the off-screen bitmap.
 */
#include "controls/ledlabel.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QApplication>
#include <gtest/gtest.h>

#include <array>

namespace {

constexpr QRgb LIT = qRgb(0, 255, 0);
constexpr QRgb DIM = qRgb(0, 64, 0);
constexpr QRgb BACK = qRgb(0, 0, 0);

// One pixel well inside each segment of a size-2 polygon cell, from the
// cell's origin (segments 1 to 16, then the two colon dots).
constexpr std::array<QPoint, 18> probe = {{
    {7, 2}, {2, 8}, {5, 8}, {7, 8}, {9, 8}, {12, 8}, {4, 14}, {9, 14}, {2, 20},
    {5, 17}, {7, 20}, {9, 22}, {12, 20}, {7, 26}, {15, 26}, {14, 27}, {7, 11}, {7, 17},
}};

// RGB32 gives each pixel an opaque alpha, so pixels compare directly with qRgb values and two
// shots compare as whole images in one format.
QImage shot(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Cell origins of a size-2 polygon display.
QPoint cellOrigin(int column, int row = 0)
{
    // A size-2 cell is 17 wide and 30 high, and the first starts 2 pixels in from the left: column
    // 3 of row 1 is at (53, 30).
    return {2 + 17 * column, 30 * row};
}

// The segments (1 to 16) whose probe shows the colour, as a pattern.
uint16_t segmentsIn(const QImage &img, QPoint origin, QRgb color)
{
    // Segment 1 is the top bit and segment 16 the lowest, so 0x0002 is the point and 0x0001 the
    // comma. The two colon dots, probes 16 and 17, have no bit and are left out of the loop.
    uint16_t pattern = 0;
    for (int n = 0; n < 16; ++n) {
        if (img.pixel(origin + probe[size_t(n)]) == color)
            pattern |= uint16_t(0x8000 >> n);
    }
    return pattern;
}

// A character cell looks right: its pattern lit, the other fourteen
// segments dim, no unlit point or comma. The comma covers the point's probe.
void expectCell(const QImage &img, QPoint origin, uint16_t pattern)
{
    // A comma alone, 0x0001, therefore reads back as 0x0003.
    const uint16_t lit = pattern & 0x0001 ? pattern | 0x0002 : pattern;
    EXPECT_EQ(segmentsIn(img, origin, LIT), lit) << "lit segments of the cell at " << origin.x() << "," << origin.y();
    // The mask 0xFFFC drops the point and the comma, which are not drawn when unlit. For the digit
    // 1, 0x1020, the dim segments are 0xEFDC.
    EXPECT_EQ(segmentsIn(img, origin, DIM), uint16_t(~pattern & 0xFFFC))
        << "dim segments of the cell at " << origin.x() << "," << origin.y();
}

// Colon dots lie outside the 16-bit pattern, so they are probed one by one. The two pattern checks
// then make sure that no character segment shows in the cell, lit or dim.
void expectColon(const QImage &img, QPoint origin)
{
    EXPECT_EQ(img.pixel(origin + probe[16]), LIT);
    EXPECT_EQ(img.pixel(origin + probe[17]), LIT);
    EXPECT_EQ(segmentsIn(img, origin, LIT), 0);
    EXPECT_EQ(segmentsIn(img, origin, DIM), 0) << "a colon cell shows no dim segments";
}

// The next-event display of the main window.
struct NextEventDisplay : TLEDLabel
{
    NextEventDisplay()
    {
        setColumns(8);
        setCaption(QStringLiteral("00:00:00"));
    }
};

// Counts the paints that reach the control.
struct CountingLabel : TLEDLabel
{
    int paints = 0;
    void paintEvent(QPaintEvent *e) override
    {
        ++paints;
        TLEDLabel::paintEvent(e);
    }
};

// A control that can never have its off-screen bitmap.
struct NoMemoryLabel : TLEDLabel
{
    // A null pixmap makes the label take its path for painting without a bitmap.
    QPixmap createOffscreenBitmap(qreal) const override { return {}; }
};

} // namespace

TEST(LEDLabel, StartsWithItsDocumentedValues)
{
    TLEDLabel label;
    // Four columns at size 2 would make 68 x 30, so 75 x 31 shows that construction does not apply
    // the cell geometry.
    EXPECT_EQ(label.size(), QSize(75, 31)) << "no resize until a geometry property changes";
    EXPECT_EQ(label.backColor(), 0x000000u);
    EXPECT_EQ(label.litColor(), 0x00FF00u);
    EXPECT_EQ(label.unlitColor(), 0x004000u);
    EXPECT_EQ(label.drawMode(), TLEDDrawMode::dmPolygon);
    EXPECT_FALSE(label.drawOnScreen());
    EXPECT_EQ(label.segmentSize(), 2);
    EXPECT_EQ(label.columns(), 4);
    EXPECT_EQ(label.rows(), 1);
    EXPECT_TRUE(label.caption().isEmpty());
}

TEST(LEDLabel, SizesFollowTheGeometry)
{
    struct Case { const char *name; int columns, rows, size; TLEDDrawMode mode; QSize expected; };
    // In polygon mode the cell grows with the size less one: size 2 gives 17 x 30, and size 4
    // gives three times that, 51 x 90, so 3 columns by 2 rows make 153 x 180.
    const Case cases[] = {
        {"next-event display", 8, 1, 2, TLEDDrawMode::dmPolygon, {136, 30}},
        {"size 1, polygon", 8, 2, 1, TLEDDrawMode::dmPolygon, {72, 40}},
        {"size 1, line", 8, 2, 1, TLEDDrawMode::dmLine, {72, 40}},
        {"line, size 3, 4 columns", 4, 1, 3, TLEDDrawMode::dmLine, {87, 60}},
        {"polygon, size 4", 3, 2, 4, TLEDDrawMode::dmPolygon, {153, 180}},
    };
    for (const Case &c : cases) {
        TLEDLabel label;
        // The label is moved first to show that a resize keeps the top left corner where it is.
        label.move(5, 7);
        label.setDrawMode(c.mode);
        label.setSegmentSize(c.size);
        label.setColumns(int16_t(c.columns));
        label.setRows(int16_t(c.rows));
        EXPECT_EQ(label.size(), c.expected) << c.name;
        EXPECT_EQ(label.pos(), QPoint(5, 7)) << c.name;
    }
}

TEST(LEDLabel, OutOfRangeGeometryIsIgnored)
{
    TLEDLabel label;
    label.setColumns(8);
    for (int16_t bad : {int16_t(0), int16_t(-3)}) {
        label.setColumns(bad);
        label.setRows(bad);
    }
    // 0 and 17 lie just outside the accepted sizes 1 to 16. A rejected value leaves the property
    // and the widget's size as they were.
    for (int bad : {0, 17, -1, 300})
        label.setSegmentSize(bad);
    EXPECT_EQ(label.columns(), 8);
    EXPECT_EQ(label.rows(), 1);
    EXPECT_EQ(label.segmentSize(), 2);
    EXPECT_EQ(label.size(), QSize(136, 30));
}

TEST(LEDLabel, NextEventDisplayDrawsEveryCellWhereItBelongs)
{
    NextEventDisplay label;
    label.setCaption(QStringLiteral("12:34:56"));
    const QImage img = shot(label);
    ASSERT_EQ(img.size(), QSize(136, 30));
    EXPECT_EQ(img.pixel(0, 0), BACK);
    // One pattern per column; the zeros at 2 and 5 only hold the places of the colons. The digit 1
    // is 0x1020, segments 4 and 11, the two centre verticals.
    const uint16_t digits[] = {0x1020, 0x8784, 0, 0x870C, 0x4708, 0, 0xC30C, 0xC38C};
    for (int c = 0; c < 8; ++c) {
        if (c == 2 || c == 5)
            expectColon(img, cellOrigin(c));
        else
            expectCell(img, cellOrigin(c), digits[c]);
    }
    // The origins are 17 apart from x = 2: a cell's left verticals start
    // one pixel right of its origin.
    for (int x : {2, 19, 53, 70, 104, 121}) {
        EXPECT_EQ(img.pixel(x, 8), BACK) << x;
        EXPECT_NE(img.pixel(x + 1, 8), BACK) << x;
    }
}

TEST(LEDLabel, DiagonalsSitAtTheirRoundedCorners)
{
    // Segment 3 of the first cell is (6,3) (8,8) (8,13) (6,8); segment 5,
    // whose 8.5 and 10.5 round to the even 8 and 10, is (12,3) (12,8) (10,13) (10,8).
    TLEDLabel label;
    label.setColumns(8);
    label.setUnlitColor(0);
    const auto litBounds = [&](const char *caption) {
        label.setCaption(QLatin1String(caption));
        const QImage img = shot(label);
        QRect bounds;
        // Only the upper half of the cell is scanned, so that segments lit further down do not
        // widen the bounds. The rectangle starts out null, and uniting it with the first lit pixel
        // gives just that pixel.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 17; ++x)
                if (img.pixel(x, y) == LIT)
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    };
    EXPECT_EQ(litBounds(">"), QRect(QPoint(6, 4), QPoint(7, 11)));  // inside (6,3)-(8,13)
    EXPECT_EQ(litBounds("<"), QRect(QPoint(10, 4), QPoint(11, 11))); // inside (10,3)-(12,13)
}

TEST(LEDLabel, PointsAndCommasMergeIntoTheCellBefore)
{
    NextEventDisplay label;
    struct Case { const char *caption; std::array<uint16_t, 4> cells; };
    // A point adds 0x0002 to the cell before it and a comma 0x0001: 3 is 0x870C, so "3." is
    // 0x870E. A cell that already has its point takes no second one, so in "1..2" the second point
    // gets a blank cell of its own and the 2 moves on to the third.
    const Case cases[] = {
        {"3.5", {0x870E, 0xC30C, 0, 0}},
        {".5", {0x0002, 0xC30C, 0, 0}},     // a blank cell carries the point
        {"1..2", {0x1022, 0x0002, 0x8784, 0}},
        {"A,B", {0xC789, 0x952C, 0, 0}},
        {"  ,", {0, 0x0001, 0, 0}},         // a blank cell takes the comma
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        label.setCaption(QLatin1String(c.caption));
        EXPECT_EQ(label.caption(), QLatin1String(c.caption)) << "the caption reads back unchanged";
        const QImage img = shot(label);
        for (int i = 0; i < 4; ++i)
            expectCell(img, cellOrigin(i), c.cells[size_t(i)]);
        for (int i = 4; i < 8; ++i)
            expectCell(img, cellOrigin(i), 0);
    }
}

// A point cannot merge into a colon cell. It is dropped and takes no column, so the 2 lands in
// column 2, right after the colon.
TEST(LEDLabel, PointAfterAColonLeavesTheColon)
{
    NextEventDisplay label;
    label.setCaption(QStringLiteral("1:.2"));
    const QImage img = shot(label);
    expectCell(img, cellOrigin(0), 0x1020);
    expectColon(img, cellOrigin(1));
    expectCell(img, cellOrigin(2), 0x8784);
}

TEST(LEDLabel, LaysCaptionsOutInRowsAndColumns)
{
    using Cells = std::vector<TLEDCell>;
    // Builds one row of expected cells, with the column counted up from 0. The comparison covers
    // the order too, so rows are joined from top to bottom, the way the layout returns them.
    const auto row = [](int r, std::initializer_list<uint16_t> patterns) {
        Cells cells;
        int c = 0;
        for (uint16_t p : patterns)
            cells.push_back({c++, r, p});
        return cells;
    };
    const auto join = [](Cells a, const Cells &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case { const char *name; QString caption; int columns, rows; Cells expected; };
    // Whether the rest of the grid is filled with blanks depends on the caption's length, not on
    // the cells it uses. "A.B.C.D." has 8 characters but needs 4 cells: in a grid of 2 x 4 = 8 the
    // last two rows get no cells, while in 3 x 3 = 9 the remaining cells are added as blanks.
    const Case cases[] = {
        {"empty caption: all blank", QString(), 3, 2, join(row(0, {0, 0, 0}), row(1, {0, 0, 0}))},
        {"wraps to the next row", QStringLiteral("ABCDEF"), 4, 2,
         join(row(0, {0xC788, 0x952C, 0xC084, 0x942C}), row(1, {0xC384, 0xC380, 0, 0}))},
        {"stops where the grid ends", QStringLiteral("ABCDEFGHIJ"), 4, 2,
         join(row(0, {0xC788, 0x952C, 0xC084, 0x942C}), row(1, {0xC384, 0xC380, 0xC18C, 0x4788}))},
        {"carriage return ends the row", QStringLiteral("A\rB"), 3, 3,
         join(join(row(0, {0xC788, 0, 0}), row(1, {0x952C, 0, 0})), row(2, {0, 0, 0}))},
        {"line feed has no effect", QStringLiteral("A\nB"), 3, 1, row(0, {0xC788, 0x952C, 0})},
        {"point after a line feed still attaches", QStringLiteral("A\n."), 2, 1, row(0, {0xC78A, 0})},
        {"point on a new row gets a blank cell", QStringLiteral("A\r.5"), 2, 2,
         join(row(0, {0xC788, 0}), row(1, {0x0002, 0xC30C}))},
        {"point after a full row stays on it", QStringLiteral("12.3"), 2, 2,
         join(row(0, {0x1020, 0x8786}), row(1, {0x870C, 0}))},
        {"a second point takes a column", QStringLiteral("1..2"), 3, 2,
         join(row(0, {0x1022, 0x0002, 0x8784}), row(1, {0, 0, 0}))},
        {"lower case as upper case, others blank", QStringLiteral("a?z "), 4, 1, row(0, {0xC788, 0, 0x8844, 0})},
        {"codes beyond 'z' are blank", QStringLiteral("{\u00e9\U0001F600"), 3, 1, row(0, {0, 0, 0})},
        {"rows below are left bare when the caption is as long as the grid", QStringLiteral("A.B.C.D."), 2, 4,
         join(row(0, {0xC78A, 0x952E}), row(1, {0xC086, 0x942E}))},
        {"and filled when it is shorter", QStringLiteral("A.B.C.D."), 3, 3,
         join(join(row(0, {0xC78A, 0x952E, 0xC086}), row(1, {0x942E, 0, 0})), row(2, {0, 0, 0}))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLEDGadget::layoutCaption(c.caption, c.columns, c.rows), c.expected) << c.name;
}

TEST(LEDLabel, TwoRowsShowTheSecondRowBelowTheFirst)
{
    TLEDLabel label;
    label.setRows(2);
    label.setCaption(QStringLiteral("ABCDEF"));
    const QImage img = shot(label);
    // The four default columns make 4 * 17 = 68 pixels and the two rows 2 * 30 = 60.
    ASSERT_EQ(img.size(), QSize(68, 60));
    const uint16_t cells[2][4] = {{0xC788, 0x952C, 0xC084, 0x942C}, {0xC384, 0xC380, 0, 0}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            expectCell(img, cellOrigin(c, r), cells[r][c]);
}

TEST(LEDLabel, SegmentsInTheBackgroundColourAreNotDrawn)
{
    NextEventDisplay label;
    label.setCaption(QStringLiteral("8"));
    // The unlit colour now equals the background, so only the lit segments of the 8 remain and the
    // other seven cells show nothing.
    label.setUnlitColor(0x000000);
    QImage img = shot(label);
    EXPECT_EQ(segmentsIn(img, cellOrigin(0), LIT), 0xC78C);
    for (int c = 1; c < 8; ++c)
        EXPECT_EQ(segmentsIn(img, cellOrigin(c), LIT) | segmentsIn(img, cellOrigin(c), DIM), 0) << c;

    // A system colour is compared by what it resolves to.
    label.setUnlitColor(platform::colors::clLEDDim);
    label.setBackColor(platform::colors::clBtnFace);
    // The background is set as a system colour and the lit colour as the plain RGB value behind
    // it. The two numbers need not be equal, so the label has to resolve both before it compares
    // them.
    label.setLitColor(platform::colorToRGB(platform::colors::clBtnFace));
    img = shot(label);
    const QRgb face = platform::toQColor(platform::colors::clBtnFace).rgb();
    // Lit segments vanish, and so do (as always) the unlit point and comma.
    EXPECT_EQ(segmentsIn(img, cellOrigin(0), face), 0xC78F);
    EXPECT_EQ(segmentsIn(img, cellOrigin(0), DIM), uint16_t(~0xC78C & 0xFFFC));
}

TEST(LEDLabel, SizeOneAndLineModeUseOnePixelAndWideLines)
{
    TLEDLabel label;
    label.setColumns(2);
    label.setSegmentSize(1);
    label.setUnlitColor(0);
    label.setCaption(QStringLiteral("-:"));
    QImage img = shot(label);
    ASSERT_EQ(img.size(), QSize(18, 20));
    // Middle bar of cell 0 at origin (1, 0): (2,8) to (6,8), end point unpainted.
    for (int x = 3; x < 7; ++x)
        EXPECT_EQ(img.pixel(x, 8), LIT) << x;
    EXPECT_EQ(img.pixel(7, 8), BACK);
    EXPECT_EQ(img.pixel(3, 9), BACK) << "one pixel wide";
    // The colon of cell 1 at origin (9, 0): dots of one pixel at (13,5) and (13,9).
    EXPECT_EQ(img.pixel(13, 5), LIT);
    EXPECT_EQ(img.pixel(13, 6), BACK);
    EXPECT_EQ(img.pixel(13, 9), LIT);

    // In image coordinates the bar now runs from x = 9 to 15, so column 10 is well inside it. Rows
    // 22 and 26 bound its thickness of three from both sides.
    label.setDrawMode(TLEDDrawMode::dmLine);
    label.setSegmentSize(3);
    img = shot(label);
    // Middle bar from (6,24) to (12,24), shifted by the origin (3, 0), three pixels thick.
    for (int y = 23; y <= 25; ++y)
        EXPECT_EQ(img.pixel(10, y), LIT) << y;
    EXPECT_EQ(img.pixel(10, 22), BACK);
    EXPECT_EQ(img.pixel(10, 26), BACK);
}

// The two ways of painting must agree to the pixel. The caption mixes digits, a colon, a point and
// a comma so that each kind of shape is compared.
TEST(LEDLabel, WithoutAnOffscreenBitmapItDrawsTheSameStraightOn)
{
    NextEventDisplay composed;
    NoMemoryLabel direct;
    direct.setColumns(8);
    for (auto *label : {static_cast<TLEDLabel *>(&composed), static_cast<TLEDLabel *>(&direct)})
        label->setCaption(QStringLiteral("09:15.3,"));
    EXPECT_EQ(shot(direct), shot(composed));
    // Drawing on screen is a choice here, where the other label has no bitmap to use; the picture
    // must stay the same.
    composed.setDrawOnScreen(true);
    EXPECT_EQ(shot(direct), shot(composed));
}

TEST(LEDLabel, RepaintsOnlyWhenSomethingChanged)
{
    CountingLabel label;
    label.setColumns(8);
    label.setCaption(QStringLiteral("00:00:00"));
    // The label has to be visible to receive paint events, and its first paints must be over
    // before counting starts.
    label.show();
    QApplication::processEvents();
    // Pending paints are flushed before the counter is cleared, so the result holds only those the
    // change causes. The second round of events delivers them, since update() merely schedules a
    // paint.
    const auto paintsFor = [&](auto change) {
        QApplication::processEvents();
        label.paints = 0;
        change();
        QApplication::processEvents();
        return label.paints;
    };
    // The first three set a value the label already has, the starting lit colour among them, and
    // must not cause a paint.
    EXPECT_EQ(paintsFor([&] { label.setCaption(QStringLiteral("00:00:00")); }), 0);
    EXPECT_EQ(paintsFor([&] { label.setLitColor(platform::colors::clLime); }), 0);
    EXPECT_EQ(paintsFor([&] { label.setColumns(8); }), 0);
    EXPECT_EQ(paintsFor([&] { label.setDrawOnScreen(false); }), 1) << "always repaints";
    EXPECT_EQ(paintsFor([&] { label.setCaption(QStringLiteral("00:00:01")); }), 1);
    EXPECT_EQ(paintsFor([&] { label.setLitColor(platform::colors::clRed); }), 1);
}

TEST(LEDLabel, HugeGridsPaintOnlyWhatShows)
{
    // 32767 x 32767 cells: painting must neither hang nor crash.
    TLEDLabel label;
    label.setColumns(32767);
    label.setRows(32767);
    label.setSegmentSize(16);
    label.setCaption(QStringLiteral("88"));
    QImage img(200, 100, QImage::Format_RGB32);
    QPainter painter(&img);
    // The clip is what bounds the work: only cells that touch it may be visited, since going
    // through a grid of about a billion cells would take far too long.
    painter.setClipRect(img.rect());
    label.paintLED(painter);
    painter.end();
    // At size 16 the unit is 15 pixels and the first cell starts at x = 16. The probe (7, 2) of
    // segment 1 thus becomes (121, 30), inside the 200 x 100 image.
    EXPECT_EQ(img.pixel(16 + 7 * 15, 2 * 15), LIT) << "top bar of the first 8";
}

TEST(LEDLabel, APartialRepaintDrawsTheExposedCellsInFull)
{
    NextEventDisplay label;
    label.setCaption(QStringLiteral("12:34:56"));
    const QImage full = shot(label);
    QImage part(full.size(), QImage::Format_RGB32);
    // White is none of the label's colours, so a pixel in the exposed area that is not painted
    // shows up as a difference.
    part.fill(Qt::white);
    // The area covers x = 60 to 109. Cell 3 starts at 53 and cell 6 at 104, so both are cut by its
    // edges and must be drawn although they are only partly exposed.
    const QRect exposed(60, 5, 50, 20); // from inside cell 3 to inside cell 6
    QPainter painter(&part);
    painter.setClipRect(exposed);
    label.paintLED(painter);
    painter.end();
    // Only the exposed area is compared; outside the clip the image keeps its white fill.
    EXPECT_EQ(part.copy(exposed), full.copy(exposed));
}
