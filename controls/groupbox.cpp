#include "groupbox.h"

#include <QStyleOptionFrame>
#include <QStylePainter>

void TGroupBox::paintEvent(QPaintEvent *event)
{
    if (!title().isEmpty()) {
        QGroupBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect().adjusted(0, fontMetrics().height() / 2, 0, 0);
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    painter.drawPrimitive(QStyle::PE_FrameGroupBox, frame);
}
