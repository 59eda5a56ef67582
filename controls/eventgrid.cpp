/*
 * Lays out and fills the grids that list events. setUpEventGrid takes headers and widths from one
 * table, indexed by the same column numbers that showEventInRow writes to, so the table's order
 * must match those constants. Row 0 holds the headers; events start at row 1.
 */
#include "eventgrid.h"

#include "stringgrid.h"
#include "store/eventtext.h"
#include "store/globals.h"

#include <algorithm>
#include <array>

namespace {

struct Column
{
    const char *header;
    int width;
};

constexpr std::array<Column, eventgrid::ColumnCount> Columns{{
    {"Time", 80},
    {"S", 15}, {"M", 15}, {"T", 15}, {"W", 15}, {"T", 15}, {"F", 15}, {"S", 15},
    {"Description", 220},
}};

// Texts of the weekday columns: a day not set, a day set.
const char *const Disp[2] = {"", "*"};

} // namespace

void setUpEventGrid(TStringGrid &grid)
{
    grid.setColCount(eventgrid::ColumnCount);
    grid.setDefaultRowHeight(eventgrid::RowHeight);
    for (int c = 0; c < eventgrid::ColumnCount; ++c) {
        grid.setColWidths(c, Columns[size_t(c)].width);
        grid.setCells(c, 0, QString::fromLatin1(Columns[size_t(c)].header));
    }
}

void setEventRowCount(TStringGrid &grid, int count)
{
    grid.setRowCount(std::max(count, 1) + TStringGrid::FixedRows);
    // Clears whatever row 1 showed before, so events are written after this call; without events
    // the row stays blank.
    for (int c = 0; c < eventgrid::ColumnCount; ++c)
        grid.setCells(c, 1, QString());
}

void showEventInRow(TStringGrid &grid, int row, const TEvent &event)
{
    grid.setCells(eventgrid::TimeColumn, row, eventTimeText(event));
    for (int d = 1; d <= 7; ++d)
        grid.setCells(d, row, QString::fromLatin1(Disp[event.runsOn(d) ? 1 : 0]));
    grid.setCells(eventgrid::DescriptionColumn, row, event.Desc.toQString());
}
