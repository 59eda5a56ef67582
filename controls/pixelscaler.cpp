#include "pixelscaler.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

TPixelScaler &TPixelScaler::instance()
{
    static TPixelScaler scaler;
    return scaler;
}

void TPixelScaler::install(QWidget *widget)
{
    widget->installEventFilter(this);
}

void TPixelScaler::uninstall(QWidget *widget)
{
    widget->removeEventFilter(this);
}

bool TPixelScaler::isBitmapFace(const QFont &font)
{
    // Asked at every paint; the answer per face does not change.
    static QHash<QString, bool> known;
    const QFontInfo info(font);
    const QString key = info.family() + QLatin1Char('\n') + info.styleName();
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return *it;
    const bool bitmap = !QFontDatabase::isSmoothlyScalable(info.family(), info.styleName());
    known.insert(key, bitmap);
    return bitmap;
}

bool TPixelScaler::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->devicePixelRatioF() == 1.0 || m_rendering.contains(widget) || !isBitmapFace(widget->font()))
        return false;
    paintEnlarged(widget, static_cast<const QPaintEvent *>(event));
    return true;
}

void TPixelScaler::paintEnlarged(QWidget *widget, const QPaintEvent *event)
{
    // Begun first: the picture below is painted through the widget's own
    // paint event, and afterwards the widget no longer leads to the screen.
    QPainter screen(widget);
    screen.setClipRegion(event->region());

    // The whole widget each time: a part of it would begin at a fractional
    // device pixel at 1.5, and smoothing would show its edges.
    QImage plain(widget->size(), QImage::Format_ARGB32_Premultiplied);
    if (plain.isNull())
        return;
    plain.fill(Qt::transparent);
    m_rendering.insert(widget);
    // Qt refuses to paint a widget that is in its paint event; it is, for
    // the screen, while this picture is another paint.
    widget->setAttribute(Qt::WA_WState_InPaintEvent, false);
    // Its background only where it fills one on the screen too: a widget
    // that leaves it to its parent shows what the parent drew there (the
    // line a tab bar stands on is its tab widget's).
    const QWidget::RenderFlags flags = widget->autoFillBackground() || widget->isWindow()
        ? QWidget::DrawWindowBackground
        : QWidget::RenderFlags();
    widget->render(&plain, QPoint(), QRegion(widget->rect()), flags);
    widget->setAttribute(Qt::WA_WState_InPaintEvent, true);
    m_rendering.remove(widget);

    const qreal ratio = widget->devicePixelRatioF();
    const int whole = int(std::ceil(ratio));
    QImage enlarged = plain.scaled(plain.size() * whole, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    enlarged.setDevicePixelRatio(whole);
    screen.setRenderHint(QPainter::SmoothPixmapTransform, whole != ratio);
    screen.drawImage(QPoint(0, 0), enlarged);
}
