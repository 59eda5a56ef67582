/*
 * Paints a panel as nested frames around an optional caption. The setters store a value and ask
 * for a repaint only when it really changed. paintEvent() then works inwards: background, outer
 * bevel, inner bevel and caption, each bevel handing the space left inside it to the next step.
 */
#include "bevelpanel.h"

#include <QPainter>

TBevelPanel::TBevelPanel(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent() fills the whole panel itself.
    setAutoFillBackground(false);
}

void TBevelPanel::setBevelOuter(Bevel bevel)
{
    if (bevel == m_outer)
        return;
    m_outer = bevel;
    update();
}

void TBevelPanel::setBevelInner(Bevel bevel)
{
    if (bevel == m_inner)
        return;
    m_inner = bevel;
    update();
}

void TBevelPanel::setBevelWidth(int width)
{
    // Zero and negative widths become 1; Bevel::None is the way to have no bevel.
    width = std::max(1, width);
    if (width == m_width)
        return;
    m_width = width;
    update();
}

void TBevelPanel::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

QRect TBevelPanel::drawBevel(QPainter &p, QRect r, Bevel bevel) const
{
    if (bevel == Bevel::None)
        return r;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor topLeft = bevel == Bevel::Raised ? light : dark;
    const QColor bottomRight = bevel == Bevel::Raised ? dark : light;
    // Each pass draws a ring one pixel thick and shrinks r by one on every side: width 2 turns 100
    // by 40 into 96 by 36. It stops early when a side is down to one pixel.
    for (int i = 0; i < m_width && r.width() > 1 && r.height() > 1; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        // Drawn second, so this colour takes the two corners both pairs of lines share.
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
    return r;
}

void TBevelPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    QRect r = drawBevel(p, rect(), m_outer);
    r = drawBevel(p, r, m_inner);
    if (!m_caption.isEmpty()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    }
}
