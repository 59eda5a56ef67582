#include "eventgrid.h"

#include "stringgrid.h"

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
