#include "controls/stringgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(g.asked, (std::vector<int>{4, 3, 4}));
    EXPECT_EQ(g.grid.currentRow(), 2 - TStringGrid::FixedRows) << "the highlight stays on the current row";
}

TEST(StringGrid, RefusedCorrectionLeavesTheRowBelowTheEnd)
{
    Grid g;
    g.grid.setRow(4);
    g.refuse = true;
    g.grid.setRowCount(2);
    EXPECT_EQ(g.grid.row(), 4);
    g.refuse = false;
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
    QApplication::processEvents();
    EXPECT_EQ(g.grid.cells(1, 0), "Time");
    EXPECT_TRUE(g.grid.horizontalHeader()->isVisible());
    EXPECT_GT(g.grid.verticalScrollBar()->value(), 0) << "scrolled to the last row";
    EXPECT_EQ(g.grid.verticalScrollMode(), QAbstractItemView::ScrollPerItem) << "whole rows";
}
