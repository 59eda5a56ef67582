#pragma once

#include <QString>

class TStringGrid;
struct TEvent;

// The layout the main window and the configuration dialog share for their
// grids of events: the time, the seven weekdays Sunday first (column d for
// weekday d), the description.
namespace eventgrid {
constexpr int TimeColumn = 0;
constexpr int DescriptionColumn = 8;
constexpr int ColumnCount = 9;
constexpr int RowHeight = 17;
} // namespace eventgrid

// Gives the grid those columns, their widths (80, 15 for each day, 220), the
// row height and the header row "Time", "S" ... "S", "Description".
void setUpEventGrid(TStringGrid &grid);

// Rows for count events under the header, at least one, the first emptied.
void setEventRowCount(TStringGrid &grid, int count);
// Row r (from 1) shows the event: its time, "*" under each of its weekdays,
// its description.
void showEventInRow(TStringGrid &grid, int row, const TEvent &event);
