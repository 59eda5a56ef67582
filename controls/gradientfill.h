#pragma once

#include "platform/colors.h"

#include <QColor>
#include <QRect>
#include <QWidget>

#include <cstdint>

class QPainter;

// Where BeginColor lies; EndColor lies on the opposite side.
enum class TFillDirection : uint8_t {
    fdTopToBottom = 0,
    fdBottomToTop = 1,
    fdLeftToRight = 2,
    fdRightToLeft = 3,
};

// Band i of n over a rectangle of the given size, laid out from the top
// (vertical directions) or from the left (horizontal ones). Bands may be
// empty when there are more bands than pixels; together they cover the
// rectangle without gaps or overlaps.
QRect gradientBand(int i, int n, QSize size, TFillDirection direction);

// Colour of band i of n between start (band 0) and stop (band n - 1).
QColor gradientBandColor(int i, int n, QColor start, QColor stop);

// Paints the whole gradient onto any painter, origin at (0, 0).
void paintGradient(QPainter &painter, QSize size, platform::TColor beginColor,
                   platform::TColor endColor, TFillDirection direction, int numberOfColors);

// A rectangle filled with a linear gradient of a chosen number of solid bands.
class TGradientFill : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxColors = 255;

    explicit TGradientFill(QWidget *parent = nullptr);

    platform::TColor beginColor() const { return FBeginColor; }
    void SetBeginColor(platform::TColor color);
    platform::TColor endColor() const { return FEndColor; }
    void SetEndColor(platform::TColor color);
    TFillDirection fillDirection() const { return FDirection; }
    void SetFillDirection(TFillDirection direction);
    int numberOfColors() const { return FNumberOfColors; }
    // 1 to 255; anything else is ignored.
    void SetNumberOfColors(int count);
    bool autoSize() const { return FAutoSize; }
    // Stored only; it has no effect on the drawing.
    void SetAutoSize(bool value);

    // Draws the gradient over the control's rectangle on the given painter.
    void GradientFill(QPainter &painter) const;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Draws at once, then asks for the usual repaint as well.
    void drawNowAndInvalidate();

    TFillDirection FDirection = TFillDirection::fdTopToBottom;
    platform::TColor FBeginColor = platform::colors::clBlue;
    platform::TColor FEndColor = platform::colors::clBlack;
    bool FAutoSize = false;
    uint8_t FNumberOfColors = 16;
};
