/*
 * Paints a caption over two offset copies of itself for a relief look. Each setter compares before
 * it stores, and asks for a repaint only on a real change. The paint handler reads caption, style
 * and colour afresh, so nothing derived from them has to be kept in step.
 */
#include "raisedlabel.h"

#include <QPainter>

TRzLabel::TRzLabel(const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
{
}

QFont TRzLabel::titleFont(int pixels)
{
    QFont f;
    f.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                   QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

void TRzLabel::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TRzLabel::setTextStyle(TextStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
}

void TRzLabel::setTextColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TRzLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A substitute face wider than the layout's is condensed to fit, never cut.
    QFont f = font();
    // The 2 extra pixels make room for the copies shifted one pixel each way. With 120 needed and
    // a width of 90 the stretch is 75 percent; it goes no lower than 50.
    const int needed = QFontMetrics(f).horizontalAdvance(m_caption) + 2;
    if (needed > width() && needed > 0)
        f.setStretch(std::max(50, 100 * width() / needed));
    p.setFont(f);
    const QRect r = rect();
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (m_style != TextStyle::Normal) {
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        // Recessed swaps the two colours. Both copies are drawn before the text, which has to
        // cover them.
        const bool raised = m_style == TextStyle::Raised;
        p.setPen(raised ? light : dark);
        p.drawText(r.translated(-1, -1), flags, m_caption);
        p.setPen(raised ? dark : light);
        p.drawText(r.translated(1, 1), flags, m_caption);
    }
    p.setPen(m_color);
    p.drawText(r, flags, m_caption);
}
