/*
 * Paints a linear gradient as solid bands and offers it as a clickable widget. paintGradient asks
 * gradientBand for each band's rectangle and gradientBandColor for its colour; paintEvent reaches
 * it through GradientFill with the widget's stored settings. The setters change those settings and
 * then ask for a repaint, some of them at once.
 */
#include "gradientfill.h"

#include "platform/mathutil.h"

#include <QMouseEvent>
#include <QPainter>

using platform::MulDiv;
using platform::TColor;

namespace {

bool isVertical(TFillDirection direction)
{
    return direction == TFillDirection::fdTopToBottom
        || direction == TFillDirection::fdBottomToTop;
}

// The reversed directions start their bands with EndColor.
bool startsWithBeginColor(TFillDirection direction)
{
    return direction == TFillDirection::fdTopToBottom
        || direction == TFillDirection::fdLeftToRight;
}

int interpolate(int i, int n, int start, int stop)
{
    // With start 0, stop 255 and 16 bands, band 1 gets 0 + 1 * 255 / 15 = 17 and band 15 exactly
    // 255. A falling channel gives a negative difference. n must be above 1.
    return start + MulDiv(i, stop - start, n - 1);
}

} // namespace

QRect gradientBand(int i, int n, QSize size, TFillDirection direction)
{
    if (isVertical(direction)) {
        const int top = MulDiv(i, size.height(), n);
        // Computed just as the next band's top is, so neighbours meet however MulDiv rounds: at
        // height 160 with 16 bands, band 1 spans rows 10 to 19.
        const int bottom = MulDiv(i + 1, size.height(), n);
        // QRect includes both corners, hence the minus one; equal top and bottom give an empty
        // rectangle.
        return QRect(QPoint(0, top), QPoint(size.width() - 1, bottom - 1));
    }
    const int left = MulDiv(i, size.width(), n);
    const int right = MulDiv(i + 1, size.width(), n);
    return QRect(QPoint(left, 0), QPoint(right - 1, size.height() - 1));
}

QColor gradientBandColor(int i, int n, QColor start, QColor stop)
{
    if (n <= 1)
        return start;
    return QColor(interpolate(i, n, start.red(), stop.red()),
                  interpolate(i, n, start.green(), stop.green()),
                  interpolate(i, n, start.blue(), stop.blue()));
}

void paintGradient(QPainter &painter, QSize size, TColor beginColor, TColor endColor,
                   TFillDirection direction, int numberOfColors)
{
    const bool forward = startsWithBeginColor(direction);
    // System colours resolve to their present RGB before interpolating.
    const QColor start = platform::toQColor(forward ? beginColor : endColor);
    const QColor stop = platform::toQColor(forward ? endColor : beginColor);
    for (int i = 0; i < numberOfColors; ++i) {
        const QRect band = gradientBand(i, numberOfColors, size, direction);
        if (!band.isEmpty())
            painter.fillRect(band, gradientBandColor(i, numberOfColors, start, stop));
    }
}

TGradientFill::TGradientFill(QWidget *parent)
    : QWidget(parent)
{
    // Qt then leaves out erasing the background, which works because the bands cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(105, 105);
}

void TGradientFill::GradientFill(QPainter &painter) const
{
    paintGradient(painter, size(), FBeginColor, FEndColor, FDirection, FNumberOfColors);
}

void TGradientFill::drawNowAndInvalidate()
{
    repaint();
    update();
}

void TGradientFill::SetBeginColor(TColor color)
{
    FBeginColor = color;
    drawNowAndInvalidate();
}

void TGradientFill::SetEndColor(TColor color)
{
    FEndColor = color;
    drawNowAndInvalidate();
}

void TGradientFill::SetFillDirection(TFillDirection direction)
{
    if (direction == FDirection)
        return;
    FDirection = direction;
    drawNowAndInvalidate();
}

void TGradientFill::SetNumberOfColors(int count)
{
    // A byte-sized count: anything outside 1..255 would wrap or divide by zero.
    if (count < 1 || count > MaxColors)
        return;
    FNumberOfColors = uint8_t(count);
    // Queued only, so the new count appears at the next paint event.
    update();
}

void TGradientFill::SetAutoSize(bool value)
{
    FAutoSize = value;
    update();
}

// Qt composes widget paints in the window's back buffer and flushes it in one
// step, so the bands never appear one by one and no extra bitmap is needed.
void TGradientFill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    GradientFill(painter);
}

void TGradientFill::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TGradientFill::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the widget cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void TGradientFill::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    // The base handler calls mousePressEvent, and a second release still follows: a left double
    // click emits clicked, doubleClicked, clicked.
    QWidget::mouseDoubleClickEvent(event);
}
