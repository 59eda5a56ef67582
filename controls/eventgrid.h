#pragma once

class TStringGrid;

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
