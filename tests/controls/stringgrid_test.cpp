/*
 * Checks the string grid and the column setup for event lists that is built on it. Row numbers
 * count the fixed header as row 0, so the first row that can be current is 1, while the underlying
 * Qt view counts without the header. A selection hook may refuse each move, and the tests switch
 * that refusal on and off to see what stays put. The scrolling cases need a shown grid and
 * processed events before positions can be read.
 */
#include "controls/stringgrid.h"

#include "controls/eventgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A shown grid of four rows below the header, with a hook that records each row it is asked about
// and refuses while the flag is set. The hook holds a pointer to this object, so it has to stay
// where it was built.
struct Grid
{
    Grid()
    {
        grid.resize(300, 120);
        grid.setColCount(3);
        grid.setDefaultRowHeight(17);
        grid.setRowCount(5);
        grid.setOnSelectCell([this](int, int row, bool &canSelect) {
            asked.push_back(row);
            if (refuse)
                canSelect = false;
        });
        grid.show();
    }
    QPoint cellCentre(int col, int row) { return grid.cellRect(col, row).center(); }

    TStringGrid grid;
    bool refuse = false;
    std::vector<int> asked;
};

} // namespace

TEST(StringGrid, StartsOnRowOneWithTheHeaderFixed)
{
    Grid g;
    EXPECT_EQ(g.grid.row(), 1);
    g.grid.setCells(1, 0, "Time");
    EXPECT_EQ(g.grid.cells(1, 0), "Time");
    g.grid.setRow(0);
    EXPECT_EQ(g.grid.row(), 1) << "the fixed row is never current";
}

// Sizes are given without the one-pixel grid line. A column of 80 puts the next one 81 pixels
// further, and rows of 17 repeat every 18 pixels, the header included.
TEST(StringGrid, TheGridLineComesOnTopOfRowHeightsAndColumnWidths)
{
    Grid g;
    g.grid.setColWidths(0, 80);
    g.grid.setColWidths(1, 15);
    EXPECT_EQ(g.grid.colWidths(0), 80);
    EXPECT_EQ(g.grid.defaultRowHeight(), 17);
    EXPECT_EQ(g.grid.cellRect(1, 1).left() - g.grid.cellRect(0, 1).left(), 81);
    EXPECT_EQ(g.grid.cellRect(0, 2).top() - g.grid.cellRect(0, 1).top(), 18);
    EXPECT_EQ(g.grid.cellRect(0, 1).top() - g.grid.cellRect(0, 0).top(), 18) << "the fixed row too";
}

TEST(StringGrid, ClicksAndKeysMoveOnlyWhenTheHookAllows)
{
    Grid g;
    QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, {}, g.cellCentre(0, 3));
    EXPECT_EQ(g.grid.row(), 3);
    QTest::keyClick(&g.grid, Qt::Key_Up);
    EXPECT_EQ(g.grid.row(), 2);

    g.refuse = true;
    g.asked.clear();
    QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, {}, g.cellCentre(0, 4));
    QTest::keyClick(&g.grid, Qt::Key_Down);
    QTest::keyClick(&g.grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.grid.row(), 2);
    // The click asks for row 4, the Down key for 3, one below the current row 2, and Ctrl+End for
    // the last row, 4. Each move asks once, and a refused one does not change the row from which
    // the next is worked out.
    EXPECT_EQ(g.asked, (std::vector<int>{4, 3, 4}));
    EXPECT_EQ(g.grid.currentRow(), 2 - TStringGrid::FixedRows) << "the highlight stays on the current row";
}

TEST(StringGrid, RefusedCorrectionLeavesTheRowBelowTheEnd)
{
    Grid g;
    g.grid.setRow(4);
    g.refuse = true;
    // Two rows leave row 1 as the last, but the move there also goes through the hook. When
    // refused, the current row stays at 4, beyond the end, so callers cannot assume that it lies
    // within the row count.
    g.grid.setRowCount(2);
    EXPECT_EQ(g.grid.row(), 4);
    g.refuse = false;
    // Growing the grid back puts row 4 within the range again, so the next reduction starts from a
    // valid row.
    g.grid.setRowCount(5);
    g.grid.setRowCount(3);
    EXPECT_EQ(g.grid.row(), 2) << "an allowed correction moves to the last row";
}

TEST(StringGrid, TheFixedRowStaysInViewWhileTheRowsScroll)
{
    Grid g;
    g.grid.setRowCount(30);
    g.grid.setCells(1, 0, "Time");
    g.grid.setCells(1, 29, "last");
    g.grid.setRow(29);
    // Lets the pending layout and scrolling take place before the scroll bar is read.
    QApplication::processEvents();
    EXPECT_EQ(g.grid.cells(1, 0), "Time");
    EXPECT_TRUE(g.grid.horizontalHeader()->isVisible());
    EXPECT_GT(g.grid.verticalScrollBar()->value(), 0) << "scrolled to the last row";
    EXPECT_EQ(g.grid.verticalScrollMode(), QAbstractItemView::ScrollPerItem) << "whole rows";
}

namespace {

// The row drawn at the top of the viewport, and how far it starts above it.
struct TopRow
{
    int row;
    int hiddenPixels;
};

TopRow topRow(const TStringGrid &grid)
{
    for (int r = TStringGrid::FixedRows; r < grid.rowCount(); ++r) {
        const QRect cell = grid.cellRect(0, r);
        // The first row whose bottom edge reaches the viewport is the top one. If its top is at
        // -5, five of its pixels are hidden; 0 means it starts exactly at the edge.
        if (cell.bottom() >= 0)
            return {r, -cell.top()};
    }
    // Reached only when no row is in the viewport, for instance in a grid with just the header.
    return {-1, 0};
}

} // namespace

TEST(StringGrid, ScrollsByWholeRowsToTheEnd)
{
    // A viewport that holds four rows and two pixels of a fifth, as the
    // windows' grids do.
    struct Case
    {
        const char *name;
        std::function<void(TStringGrid &)> scroll;
        bool atTheEnd;
    };
    const Case cases[] = {
        {"Ctrl+End", [](TStringGrid &g) { QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier); }, true},
        {"thumb at the end", [](TStringGrid &g) { g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum()); }, true},
        {"one row back", [](TStringGrid &g) {
             // Goes to the end first and then a single step back. The last row need not show whole
             // after that, so this case checks only the alignment at the top.
             QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier);
             g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
         }, false},
    };
    for (const Case &c : cases) {
        TStringGrid grid;
        // A horizontal scroll bar would take height from the viewport and upset the sum below.
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setColCount(2);
        grid.setDefaultRowHeight(17);
        grid.setRowCount(12);
        // Header and frame are added so that the viewport itself gets 4 * 18 + 2 = 74 pixels. At
        // the end rows 8 to 11 fill 72 of them, and the spare two must stay below the last row
        // rather than cut into the first.
        grid.resize(200, grid.horizontalHeader()->height() + 4 * 18 + 2 + 2 * grid.frameWidth());
        grid.show();
        QApplication::processEvents();
        // Confirms the two spare pixels, without which the case would prove nothing about partly
        // shown rows.
        ASSERT_EQ(grid.viewport()->height() % 18, 2) << c.name;

        c.scroll(grid);
        QApplication::processEvents();
        const TopRow top = topRow(grid);
        EXPECT_GT(top.row, 1) << c.name << ": scrolled";
        EXPECT_EQ(top.hiddenPixels, 0) << c.name << ": row " << top.row << " starts above the viewport";
        if (c.atTheEnd) {
            // The bottom of a QRect is its last pixel row, so it has to be strictly less than the
            // height.
            EXPECT_LT(grid.cellRect(0, grid.rowCount() - 1).bottom(), grid.viewport()->height())
                << c.name << ": the last row shows whole";
        }
    }
}

TEST(EventGrid, TimeSevenDaysAndDescription)
{
    TStringGrid grid;
    // Taken before the setup, which must fill in the headers and widths but leave the number of
    // rows alone.
    const int rows = grid.rowCount();
    setUpEventGrid(grid);
    const QStringList headers{"Time", "S", "M", "T", "W", "T", "F", "S", "Description"};
    const std::vector<int> widths{80, 15, 15, 15, 15, 15, 15, 15, 220};
    ASSERT_EQ(grid.colCount(), 9);
    for (int c = 0; c < grid.colCount(); ++c) {
        EXPECT_EQ(grid.cells(c, 0), headers[c]) << "column " << c;
        EXPECT_EQ(grid.colWidths(c), widths[size_t(c)]) << "column " << c;
    }
    EXPECT_EQ(grid.defaultRowHeight(), 17);
    EXPECT_EQ(grid.rowCount(), rows) << "rows are the caller's";
}
