/*
 * Paints a group box from geometry derived from the font and the title. drawFrame runs first with
 * an unbroken top line, then drawCaption fills the caption's rectangle over it and writes the
 * title, so that order must stay.
 */
#include "groupbox.h"

#include <QPainter>
#include <QStyle>

namespace {
constexpr int CaptionLeft = 8;
constexpr int LineWidth = 2; // a shadow line and a highlight line
} // namespace

int TGroupBox::frameTop() const
{
    // A font 16 pixels high puts the shadow at row 7 and the highlight at row 8.
    return std::max(0, fontMetrics().height() / 2 - 1);
}

QRect TGroupBox::innerRect() const
{
    const int top = frameTop() + LineWidth;
    return QRect(LineWidth, top, width() - 2 * LineWidth, height() - top - LineWidth);
}

QRect TGroupBox::captionRect() const
{
    if (title().isEmpty())
        return {};
    return QRect(CaptionLeft, 0, fontMetrics().horizontalAdvance(title()), fontMetrics().height());
}

void TGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(painter);
    drawCaption(painter);
}

void TGroupBox::drawFrame(QPainter &painter) const
{
    // The highlight one pixel right of and below the shadow: an etched line.
    const int top = frameTop();
    // drawRect with a one-pixel pen reaches one pixel beyond the given size: at width 100 the
    // shadow ends at column 98, the highlight at 99.
    const QRect line(0, top, width() - LineWidth, height() - top - LineWidth);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(line.translated(1, 1));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(line);
}

void TGroupBox::drawCaption(QPainter &painter) const
{
    const QRect where = captionRect();
    if (where.isEmpty())
        return;
    painter.fillRect(where, palette().brush(backgroundRole()));
    style()->drawItemText(&painter, where, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(),
                          isEnabled(), title(), QPalette::WindowText);
}
