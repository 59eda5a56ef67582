#pragma once

#include "platform/colors.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

enum class TLEDDrawMode : uint8_t { dmPolygon = 0, dmLine = 1 };

// One character cell of the display: its place in the grid and which
// segments are lit (bit 0x8000 is segment 1; 0xFFFF is the colon).
struct TLEDCell
{
    int column = 0;
    int row = 0;
    uint16_t pattern = 0;

    friend bool operator==(const TLEDCell &, const TLEDCell &) = default;
};

// A grid of fourteen-segment LED characters with decimal point and comma.
// Segments that are off are drawn in a dim colour so the whole grid stays
// visible. All drawing lives here; TLEDLabel and TLEDClock only decide what
// the caption is and which properties they let callers set.
class TLEDGadget : public QWidget
{
    Q_OBJECT

public:
    explicit TLEDGadget(QWidget *parent = nullptr);

    platform::TColor backColor() const { return FBackColor; }
    void setBackColor(platform::TColor color);
    platform::TColor litColor() const { return FLitColor; }
    void setLitColor(platform::TColor color);
    platform::TColor unlitColor() const { return FUnlitColor; }
    void setUnlitColor(platform::TColor color);
    TLEDDrawMode drawMode() const { return FDrawMode; }
    void setDrawMode(TLEDDrawMode mode);
    bool drawOnScreen() const { return FDrawOnScreen; }
    void setDrawOnScreen(bool onScreen);
    // 1 to 16; other values are ignored.
    int segmentSize() const { return FSegmentSize; }
    void setSegmentSize(int size);

    QString caption() const { return FCaption; }
    int16_t columns() const { return FColumns; }
    int16_t rows() const { return FRows; }

    QSize sizeHint() const override;

    // Draws the whole display, background included, on any painter whose
    // origin is the control's top-left corner.
    void paintLED(QPainter &painter);

    // Lays the caption out in a grid of columns x rows cells. Only cells
    // inside visibleCells (columns and rows, from 0) are returned, so a huge
    // grid costs no more than the part that can be seen.
    static std::vector<TLEDCell> layoutCaption(const QString &caption, int columns, int rows,
                                               const QRect &visibleCells = QRect(0, 0, 0x7FFF, 0x7FFF));

signals:
    void clicked();
    void doubleClicked();

protected:
    // Columns, Rows and the caption are settable only where a descendant
    // says so (the label does, the clock sets them itself).
    void setCaption(const QString &caption);
    // 1 or more; other values are ignored.
    void setColumns(int16_t columns);
    void setRows(int16_t rows);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

    // The off-screen bitmap a paint is composed in; a null pixmap (no memory
    // for it) makes the paint draw straight onto the control. Its pixel
    // ratio is that of the device painted on, which need not be the screen's.
    virtual QPixmap createOffscreenBitmap(qreal ratio) const;

private:
    // Corners of every segment in pixels, for the current size and mode.
    using TSegPoints = std::array<std::array<QPoint, 6>, 18>;
    struct PaintContext;

    void initSeg(TSegPoints &pts);
    void parseCaption(const PaintContext &ctx);
    void WhatSegs(uint16_t seg, const PaintContext &ctx, QPoint origin) const;
    void paintSeg(int seg, const QColor &color, const PaintContext &ctx, QPoint origin) const;
    void ResetBounds(int16_t rows, int16_t columns, int segmentSize);

    bool lineGeometry() const;
    int cellWidth() const;
    int rowHeight() const;
    QSize gridSize() const;
    QRect visibleCells(const QRect &area) const;

    bool special = false;
    platform::TColor FBackColor = platform::colors::clBlack;
    int16_t FColumns = 4;
    TLEDDrawMode FDrawMode = TLEDDrawMode::dmPolygon;
    platform::TColor FUnlitColor = platform::colors::clLEDDim;
    platform::TColor FLitColor = platform::colors::clLime;
    bool FDrawOnScreen = false;
    int16_t FRows = 1;
    uint8_t FSegmentSize = 2;
    QString FCaption;
    bool leftPressed = false;
};
