#include "ledgadget.h"

#include "platform/mathutil.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEngine>
#include <QPixmap>

#include <algorithm>

namespace {

struct TMultPoint
{
    float X;
    float Y;
};

// Segment outlines in cell units for the polygon geometry: a cell is 17 units
// wide and 30 high. Unused corners stay zero (nSegs says how many count).
constexpr std::array<std::array<TMultPoint, 6>, 18> multPts = {{
    {{{2, 2}, {3, 1}, {11, 1}, {12, 2}, {11, 3}, {3, 3}}},             // 1 top bar
    {{{2, 3}, {3, 4}, {3, 12}, {2, 13}, {1, 12}, {1, 4}}},             // 2 upper left
    {{{3.5f, 2.8f}, {5.5f, 7.8f}, {5.5f, 13}, {3.5f, 8}, {}, {}}},     // 3 upper left diagonal
    {{{7, 3}, {8, 4}, {8, 12}, {7, 13}, {6, 12}, {6, 4}}},             // 4 upper centre
    {{{10.5f, 2.8f}, {10.5f, 8}, {8.5f, 13}, {8.5f, 7.8f}, {}, {}}},   // 5 upper right diagonal
    {{{12, 3}, {13, 4}, {13, 12}, {12, 13}, {11, 12}, {11, 4}}},       // 6 upper right
    {{{2, 14}, {3, 13}, {6, 13}, {7, 14}, {6, 15}, {3, 15}}},          // 7 middle bar, left
    {{{7, 14}, {8, 13}, {11, 13}, {12, 14}, {11, 15}, {8, 15}}},       // 8 middle bar, right
    {{{2, 15}, {3, 16}, {3, 24}, {2, 25}, {1, 24}, {1, 16}}},          // 9 lower left
    {{{5.5f, 15}, {5.5f, 20.2f}, {3.5f, 25.2f}, {3.5f, 20}, {}, {}}},  // 10 lower left diagonal
    {{{7, 15}, {8, 16}, {8, 24}, {7, 25}, {6, 24}, {6, 16}}},          // 11 lower centre
    {{{8.5f, 15}, {10.5f, 20}, {10.5f, 25.2f}, {8.5f, 20.2f}, {}, {}}}, // 12 lower right diagonal
    {{{12, 15}, {13, 16}, {13, 24}, {12, 25}, {11, 24}, {11, 16}}},    // 13 lower right
    {{{2, 26}, {3, 25}, {11, 25}, {12, 26}, {11, 27}, {3, 27}}},       // 14 bottom bar
    {{{14, 25}, {16, 25}, {16, 27}, {14, 27}, {}, {}}},                // 15 decimal point
    {{{14, 25}, {16, 25}, {16, 27}, {13, 30}, {14, 27}, {}}},          // 16 comma
    {{{6, 10}, {8, 10}, {8, 12}, {6, 12}, {}, {}}},                    // 17 colon, upper dot
    {{{6, 16}, {8, 16}, {8, 18}, {6, 18}, {}, {}}},                    // 18 colon, lower dot
}};

// Corners of each polygon above that are used.
constexpr std::array<int16_t, 18> nSegs = {6, 6, 4, 6, 4, 6, 6, 6, 6, 4, 6, 4, 6, 6, 4, 5, 4, 4};

// Segment end points in cell units for the line geometry: a cell is 8 units
// wide and 20 high.
constexpr std::array<std::array<TMultPoint, 2>, 18> multLinePts = {{
    {{{2, 2}, {6, 2}}},       // 1 top bar
    {{{2, 3}, {2, 7}}},       // 2 upper left
    {{{2, 3}, {3.5f, 7}}},    // 3 upper left diagonal
    {{{4, 3}, {4, 7}}},       // 4 upper centre
    {{{6, 3}, {4.5f, 7}}},    // 5 upper right diagonal
    {{{6, 3}, {6, 7}}},       // 6 upper right
    {{{2, 8}, {4, 8}}},       // 7 middle bar, left
    {{{4, 8}, {6, 8}}},       // 8 middle bar, right
    {{{2, 9}, {2, 13}}},      // 9 lower left
    {{{3.5f, 9}, {2, 13}}},   // 10 lower left diagonal
    {{{4, 9}, {4, 13}}},      // 11 lower centre
    {{{4.5f, 9}, {6, 13}}},   // 12 lower right diagonal
    {{{6, 9}, {6, 13}}},      // 13 lower right
    {{{2, 14}, {6, 14}}},     // 14 bottom bar
    {{{7, 14}, {7.5f, 14}}},  // 15 decimal point
    {{{7, 14}, {6, 16}}},     // 16 comma
    {{{4, 5}, {4, 6}}},       // 17 colon, upper dot
    {{{4, 9}, {4, 10}}},      // 18 colon, lower dot
}};

struct CharPattern
{
    char character;
    uint16_t pattern;
};

constexpr uint16_t COLON = 0xFFFF;

// Segment n is lit when bit 0x8000 >> (n - 1) is set.
constexpr CharPattern Segments[] = {
    {'*', 0x3B70},  // 3 4 5 7 8 10 11 12
    {'+', 0x1320},  // 4 7 8 11
    {',', 0x0001},  // 16
    {'-', 0x0300},  // 7 8
    {'.', 0x0002},  // 15
    {'/', 0x0840},  // 5 10
    {'0', 0xCCCC},  // 1 2 5 6 9 10 13 14
    {'1', 0x1020},  // 4 11
    {'2', 0x8784},  // 1 6 7 8 9 14
    {'3', 0x870C},  // 1 6 7 8 13 14
    {'4', 0x4708},  // 2 6 7 8 13
    {'5', 0xC30C},  // 1 2 7 8 13 14
    {'6', 0xC38C},  // 1 2 7 8 9 13 14
    {'7', 0x8408},  // 1 6 13
    {'8', 0xC78C},  // 1 2 6 7 8 9 13 14
    {'9', 0xC70C},  // 1 2 6 7 8 13 14
    {':', COLON},   // the two colon dots only
    {'<', 0x0810},  // 5 12
    {'>', 0x2040},  // 3 10
    {'A', 0xC788},  // 1 2 6 7 8 9 13
    {'B', 0x952C},  // 1 4 6 8 11 13 14
    {'C', 0xC084},  // 1 2 9 14
    {'D', 0x942C},  // 1 4 6 11 13 14
    {'E', 0xC384},  // 1 2 7 8 9 14
    {'F', 0xC380},  // 1 2 7 8 9
    {'G', 0xC18C},  // 1 2 8 9 13 14
    {'H', 0x4788},  // 2 6 7 8 9 13
    {'I', 0x9024},  // 1 4 11 14
    {'J', 0x048C},  // 6 9 13 14
    {'K', 0x4A90},  // 2 5 7 9 12
    {'L', 0x4084},  // 2 9 14
    {'M', 0x6C88},  // 2 3 5 6 9 13
    {'N', 0x6498},  // 2 3 6 9 12 13
    {'O', 0xC48C},  // 1 2 6 9 13 14
    {'P', 0xC780},  // 1 2 6 7 8 9
    {'Q', 0xC49E},  // 1 2 6 9 12 13 14 15
    {'R', 0xC790},  // 1 2 6 7 8 9 12
    {'S', 0xC214},  // 1 2 7 12 14
    {'T', 0x9020},  // 1 4 11
    {'U', 0x448C},  // 2 6 9 13 14
    {'V', 0x48C0},  // 2 5 9 10
    {'W', 0x44D8},  // 2 6 9 10 12 13
    {'X', 0x2850},  // 3 5 10 12
    {'Y', 0x2820},  // 3 5 11
    {'Z', 0x8844},  // 1 5 10 14
    {'\\', 0x2010}, // 3 12
};

// Character code (up to 'z') to its pattern; lower case shows as upper case,
// everything not listed is blank.
constexpr std::array<uint16_t, 123> SegIndex = [] {
    std::array<uint16_t, 123> index{};
    for (const CharPattern &c : Segments) {
        index[size_t(c.character)] = c.pattern;
        if (c.character >= 'A' && c.character <= 'Z')
            index[size_t(c.character - 'A' + 'a')] = c.pattern;
    }
    return index;
}();

constexpr char32_t LF = 10;
constexpr char32_t CR = 13;

bool isDrawable(char32_t c)
{
    return c < SegIndex.size() && SegIndex[c] != 0;
}

uint16_t patternOf(char32_t c)
{
    return c < SegIndex.size() ? SegIndex[c] : 0;
}

bool isPointOrComma(char32_t c)
{
    return c == '.' || c == ',';
}

} // namespace

struct TLEDGadget::PaintContext
{
    QPainter &painter;
    const TSegPoints &pts;
    QColor lit;
    QColor unlit;
    // A segment in the background's colour is not drawn: the fill shows it.
    bool litShows;
    bool unlitShows;
};

TLEDGadget::TLEDGadget(QWidget *parent)
    : QWidget(parent)
{
    // Every paint covers the whole control, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(75, 31);
}

void TLEDGadget::setBackColor(platform::TColor color)
{
    if (color == FBackColor)
        return;
    FBackColor = color;
    update();
}

void TLEDGadget::setLitColor(platform::TColor color)
{
    if (color == FLitColor)
        return;
    FLitColor = color;
    update();
}

void TLEDGadget::setUnlitColor(platform::TColor color)
{
    if (color == FUnlitColor)
        return;
    FUnlitColor = color;
    update();
}

void TLEDGadget::setDrawMode(TLEDDrawMode mode)
{
    if (mode == FDrawMode)
        return;
    FDrawMode = mode;
    ResetBounds(FRows, FColumns, FSegmentSize);
}

void TLEDGadget::setDrawOnScreen(bool onScreen)
{
    // Repaints even when unchanged: callers use it to force a redraw.
    FDrawOnScreen = onScreen;
    update();
}

void TLEDGadget::setSegmentSize(int size)
{
    if (size == FSegmentSize || size < 1 || size > 16)
        return;
    ResetBounds(FRows, FColumns, size);
}

void TLEDGadget::setCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    update();
}

void TLEDGadget::setColumns(int16_t columns)
{
    if (columns == FColumns || columns < 1)
        return;
    ResetBounds(FRows, columns, FSegmentSize);
}

void TLEDGadget::setRows(int16_t rows)
{
    if (rows == FRows || rows < 1)
        return;
    ResetBounds(rows, FColumns, FSegmentSize);
}

QSize TLEDGadget::sizeHint() const
{
    return gridSize();
}

void TLEDGadget::ResetBounds(int16_t rows, int16_t columns, int segmentSize)
{
    FRows = rows;
    FColumns = columns;
    FSegmentSize = uint8_t(segmentSize);
    resize(gridSize());
    update();
}

QSize TLEDGadget::gridSize() const
{
    const int s = FSegmentSize;
    if (s == 1)
        return {9 * FColumns, 20 * FRows};
    if (FDrawMode == TLEDDrawMode::dmPolygon)
        return {17 * FColumns * (s - 1), 30 * FRows * (s - 1)};
    // Narrower than the cells it holds below 8 columns; kept for the layouts
    // that were made with it.
    return {s * (9 * FColumns - 7), 20 * FRows * s};
}

bool TLEDGadget::lineGeometry() const
{
    return FDrawMode == TLEDDrawMode::dmLine || special;
}

int TLEDGadget::cellWidth() const
{
    return lineGeometry() ? 8 * FSegmentSize : 17 * (FSegmentSize - 1);
}

int TLEDGadget::rowHeight() const
{
    return lineGeometry() ? 20 * FSegmentSize : 30 * (FSegmentSize - 1);
}

QPixmap TLEDGadget::createOffscreenBitmap(qreal ratio) const
{
    QPixmap bitmap(size() * ratio);
    bitmap.setDevicePixelRatio(ratio);
    return bitmap;
}

void TLEDGadget::paintEvent(QPaintEvent *)
{
    QPainter screen(this);
    if (!FDrawOnScreen) {
        // The device really painted on: the screen, or a picture of the control.
        QPixmap bitmap = createOffscreenBitmap(screen.paintEngine()->paintDevice()->devicePixelRatioF());
        if (!bitmap.isNull()) {
            {
                QPainter offscreen(&bitmap);
                paintLED(offscreen);
            }
            screen.drawPixmap(0, 0, bitmap);
            return;
        }
        // No memory for the bitmap: draw straight on, flicker and all.
    }
    paintLED(screen);
}

void TLEDGadget::paintLED(QPainter &painter)
{
    TSegPoints pts;
    initSeg(pts);
    painter.fillRect(rect(), platform::toQColor(FBackColor));

    const platform::TColor back = platform::colorToRGB(FBackColor);
    const PaintContext ctx{painter, pts,
                           platform::toQColor(FLitColor), platform::toQColor(FUnlitColor),
                           platform::colorToRGB(FLitColor) != back,
                           platform::colorToRGB(FUnlitColor) != back};
    parseCaption(ctx);
}

void TLEDGadget::initSeg(TSegPoints &pts)
{
    special = FDrawMode == TLEDDrawMode::dmPolygon && FSegmentSize == 1;
    const auto scaled = [](const TMultPoint &p, int factor) {
        return QPoint(platform::roundHalfEven(double(factor) * double(p.X)),
                      platform::roundHalfEven(double(factor) * double(p.Y)));
    };
    for (size_t seg = 0; seg < pts.size(); ++seg) {
        if (lineGeometry()) {
            for (size_t i = 0; i < 2; ++i)
                pts[seg][i] = scaled(multLinePts[seg][i], FSegmentSize);
        } else {
            for (size_t i = 0; i < 6; ++i)
                pts[seg][i] = scaled(multPts[seg][i], FSegmentSize - 1);
        }
    }
}

QRect TLEDGadget::visibleCells(const QRect &area) const
{
    const int w = cellWidth();
    const int h = rowHeight();
    const int left = std::max(0, (area.left() - FSegmentSize) / w - 1);
    const int right = std::max(0, (area.right() - FSegmentSize) / w + 1);
    const int top = std::max(0, area.top() / h - 1);
    const int bottom = std::max(0, area.bottom() / h + 1);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void TLEDGadget::parseCaption(const PaintContext &ctx)
{
    // Only cells that can show are laid out and drawn; the clip is the
    // exposed part when drawing straight onto the control.
    QRect area = rect();
    if (ctx.painter.hasClipping())
        area &= ctx.painter.clipBoundingRect().toAlignedRect();
    if (area.isEmpty())
        return;
    const int w = cellWidth();
    const int h = rowHeight();
    for (const TLEDCell &cell : layoutCaption(FCaption, FColumns, FRows, visibleCells(area)))
        WhatSegs(cell.pattern, ctx, QPoint(FSegmentSize + cell.column * w, cell.row * h));
}

std::vector<TLEDCell> TLEDGadget::layoutCaption(const QString &caption, int columns, int rows,
                                                const QRect &visibleCells)
{
    std::vector<TLEDCell> cells;
    if (columns < 1 || rows < 1)
        return cells;

    int column = 0; // also the count of columns used on this row
    int row = 0;
    char32_t lastChar = 0; // 0: no cell before on this row to attach a point to
    const auto put = [&](uint16_t pattern) {
        if (visibleCells.contains(column, row))
            cells.push_back({column, row, pattern});
        ++column;
    };
    const auto putBlanksToRowEnd = [&] {
        column = std::max(column, visibleCells.left());
        const int end = std::min(columns, visibleCells.right() + 1);
        while (column < end)
            put(0);
        column = columns;
    };
    // False when the grid is full (or the rest cannot be seen): stop.
    const auto startNewRow = [&] {
        ++row;
        column = 0;
        return row < rows && row <= visibleCells.bottom();
    };

    const QList<uint> characters = caption.toUcs4();
    for (const char32_t c : characters) {
        if (c == LF)
            continue; // no effect at all, so a point after it still attaches
        if (c == CR) {
            putBlanksToRowEnd();
            if (!startNewRow())
                return cells;
            lastChar = 0;
            continue;
        }
        if (isPointOrComma(c) && lastChar != 0 && !isPointOrComma(lastChar)) {
            // The point takes no column: it lights up in the cell before it,
            // also when that cell ended a full row.
            if (!cells.empty() && cells.back().column == column - 1 && cells.back().row == row)
                cells.back().pattern |= patternOf(c);
            lastChar = c;
            continue;
        }
        // A cell of its own: any character, and a point with no cell before
        // it on the row or after another point.
        if (column >= columns && !startNewRow())
            return cells;
        put(isDrawable(c) ? patternOf(c) : 0);
        lastChar = c;
    }
    // Complete the row; the rows below are filled only when the caption is
    // shorter than the grid has cells.
    putBlanksToRowEnd();
    if (qsizetype(columns) * rows > characters.size()) {
        while (startNewRow())
            putBlanksToRowEnd();
    }
    return cells;
}

void TLEDGadget::WhatSegs(uint16_t seg, const PaintContext &ctx, QPoint origin) const
{
    if (seg == COLON) {
        // Only the two dots, so the colon stands apart from the digits.
        paintSeg(17, ctx.lit, ctx, origin);
        paintSeg(18, ctx.lit, ctx, origin);
        return;
    }
    uint16_t bit = 0x8000;
    for (int n = 1; n <= 16; ++n, bit >>= 1) {
        const bool lit = seg & bit;
        if (!lit && n >= 15)
            continue; // unlit points and commas are never drawn
        if (lit ? ctx.litShows : ctx.unlitShows)
            paintSeg(n, lit ? ctx.lit : ctx.unlit, ctx, origin);
    }
}

void TLEDGadget::paintSeg(int seg, const QColor &color, const PaintContext &ctx, QPoint origin) const
{
    const std::array<QPoint, 6> &corners = ctx.pts[size_t(seg - 1)];
    QPainter &p = ctx.painter;
    if (lineGeometry()) {
        // A flat cap leaves the end point unpainted, as the segment tables assume.
        p.setPen(QPen(color, FSegmentSize, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawLine(corners[0] + origin, corners[1] + origin);
        return;
    }
    std::array<QPoint, 6> shifted;
    const int count = nSegs[size_t(seg - 1)];
    for (int i = 0; i < count; ++i)
        shifted[size_t(i)] = corners[size_t(i)] + origin;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(shifted.data(), count);
}

void TLEDGadget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        leftPressed = true;
    event->accept();
}

void TLEDGadget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && leftPressed) {
        leftPressed = false;
        if (rect().contains(event->position().toPoint()))
            emit clicked();
    }
    event->accept();
}

void TLEDGadget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    event->accept();
}
