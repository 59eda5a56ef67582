#include "polycredits.h"

#include "platform/mathutil.h"
#include "platform/random.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QWindow>

#include <cstdlib>

using platform::Random;
using platform::TColor;
namespace colors = platform::colors;

namespace {

// Outline colours of polygons 0 to 4 on a new strip.
constexpr std::array<TColor, TPolyCredits::MaxPolygons> DefaultPolygonColors = {
    colors::clBlue, colors::clGreen, colors::clRed, colors::clYellow, colors::clPurple,
};

// Gap between the text block's reference line and the top of its first line.
constexpr int TextOffset = 3;
// How far the whole block must have passed above the top before it restarts.
constexpr int WrapMargin = 10;

int16_t randomSpeed()
{
    return int16_t(Random::next(3) + 1);
}

} // namespace

void moveCorners(tpoly &poly, int w, int h)
{
    for (int c = 0; c < 4; ++c) {
        poly.xpos[c] = int16_t(poly.xpos[c] + poly.xvel[c]);
        poly.ypos[c] = int16_t(poly.ypos[c] + poly.yvel[c]);
        if (poly.xpos[c] < 0) {
            poly.xpos[c] = 1;
            poly.xvel[c] = randomSpeed();
        }
        if (poly.xpos[c] > w) {
            poly.xpos[c] = int16_t(w - 1);
            poly.xvel[c] = int16_t(-randomSpeed());
        }
        if (poly.ypos[c] < 0) {
            poly.ypos[c] = 1;
            poly.yvel[c] = randomSpeed();
        }
        if (poly.ypos[c] > h) {
            poly.ypos[c] = int16_t(h - 1);
            poly.yvel[c] = int16_t(-randomSpeed());
        }
    }
}

TPolyCredits::TPolyCredits(QWidget *parent)
    : QWidget(parent)
    , polycolor(DefaultPolygonColors)
{
    // Every paint covers the whole strip, so Qt need not draw what lies behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setIncrement(1);
    resize(100, 100);
    // The corners start inside the strip's first 100 x 100 pixels, whatever
    // size the host gives it later.
    initpolys();
}

TPolyCredits::~TPolyCredits()
{
    FRunning = false;
    FTimer.stop();
    if (watchedWindow)
        watchedWindow->removeEventFilter(this);
}

void TPolyCredits::initpolys()
{
    Random::seedFromTimeOfDay();
    const int w = width();
    const int h = height();
    for (tpoly &poly : polygon) {
        for (int c = 0; c < 4; ++c) {
            poly.xpos[c] = int16_t(Random::next(w) + 1);
            poly.ypos[c] = int16_t(Random::next(h) + 1);
            const int quadrant = Random::next(4);
            const int16_t xspeed = randomSpeed();
            const int16_t yspeed = randomSpeed();
            // Quadrants 1 and 3 head left, 2 and 3 head up.
            poly.xvel[c] = (quadrant & 1) ? int16_t(-xspeed) : xspeed;
            poly.yvel[c] = (quadrant & 2) ? int16_t(-yspeed) : yspeed;
        }
    }
}

void TPolyCredits::setNumberPolygons(int count)
{
    if (FRunning || count < 0 || count > MaxPolygons)
        return;
    numpolys = int16_t(count);
}

void TPolyCredits::setCredits(const QStringList &lines)
{
    credslist = lines;
    widthsValid = false;
}

void TPolyCredits::setBackground(TColor color)
{
    if (color == backcolor)
        return;
    backcolor = color;
    // The new background alone, even if the last frame has not been shown yet.
    framePending = false;
    update();
}

void TPolyCredits::setFontColor(TColor color)
{
    FFontColor = color;
}

void TPolyCredits::setIncrement(int pixels)
{
    if (pixels == ftextincrement || pixels < 1 || pixels > 5)
        return;
    ftextincrement = int16_t(pixels);
}

void TPolyCredits::SetRunning(bool run)
{
    if (run) {
        if (!windowOffScreen)
            FTimer.start(TickMs, this);
        texttop = height() + 1;
        FRunning = true;
    } else {
        FTimer.stop();
        FRunning = false;
    }
}

void TPolyCredits::showEvent(QShowEvent *event)
{
    // The top-level window exists once shown; it may be a new one after a
    // change of parent.
    watchWindow();
    QWidget::showEvent(event);
}

void TPolyCredits::watchWindow()
{
    QWindow *handle = window()->windowHandle();
    if (handle == watchedWindow)
        return;
    if (watchedWindow)
        watchedWindow->removeEventFilter(this);
    watchedWindow = handle;
    windowOffScreen = false;
    if (handle)
        handle->installEventFilter(this);
    followWindowExposure();
}

bool TPolyCredits::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already updated isExposed() when the event arrives. Only a
    // change of exposure counts: until the first one the strip runs.
    if (watched == watchedWindow && event->type() == QEvent::Expose) {
        windowOffScreen = !watchedWindow->isExposed();
        followWindowExposure();
    }
    return QWidget::eventFilter(watched, event);
}

void TPolyCredits::followWindowExposure()
{
    // Frames nobody can see cost a wake-up and a composition 20 times a
    // second; the window system shows nothing of them.
    if (!FRunning)
        return;
    if (windowOffScreen)
        FTimer.stop();
    else if (!FTimer.isActive())
        FTimer.start(TickMs, this);
}

int TPolyCredits::lineHeight() const
{
    const int pixels = font().pixelSize();
    return std::abs(pixels > 0 ? pixels : QFontInfo(font()).pixelSize());
}

void TPolyCredits::WMTimer()
{
    movePolygons(width(), height());
    scrollText(height());
    framePending = true;
    // Shown at once. The paint composes the frame in the window's back
    // buffer, which reaches the screen in one copy: a buffer of our own
    // would only add a second copy of every frame.
    repaint();
}

QImage TPolyCredits::frame() const
{
    if (size().isEmpty())
        return {};
    QImage picture(size() * devicePixelRatioF(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(&picture);
    drawFrame(painter);
    return picture;
}

void TPolyCredits::drawFrame(QPainter &painter) const
{
    fillBackground(painter);
    // With a clip rectangle set, Qt's raster engine writes the outlines'
    // pixels straight into the buffer instead of through its span blender:
    // the same pixels at well under half the cost.
    painter.setClipRect(rect(), Qt::IntersectClip);
    drawPolygons(painter);
    drawText(painter, width());
}

void TPolyCredits::fillBackground(QPainter &painter) const
{
    painter.fillRect(rect(), platform::toQColor(backcolor));
}

void TPolyCredits::movePolygons(int w, int h)
{
    for (int i = 0; i < numpolys; ++i)
        moveCorners(polygon[i], w, h);
}

void TPolyCredits::drawPolygons(QPainter &painter) const
{
    for (int i = 0; i < numpolys; ++i) {
        const tpoly &poly = polygon[i];
        const QPoint corners[4] = {
            {poly.xpos[0], poly.ypos[0]},
            {poly.xpos[1], poly.ypos[1]},
            {poly.xpos[2], poly.ypos[2]},
            {poly.xpos[3], poly.ypos[3]},
        };
        painter.setPen(QPen(platform::toQColor(polycolor[i]), 0));
        painter.drawPolyline(corners, 4);
        painter.drawLine(corners[3], corners[0]);
    }
}

void TPolyCredits::scrollText(int h)
{
    texttop -= ftextincrement;
    const int blockHeight = lineHeight() * int(credslist.size());
    if (texttop < -(blockHeight + WrapMargin))
        texttop = h + 1;
}

const std::vector<TPolyCredits::MeasuredLine> &TPolyCredits::measuredLines() const
{
    if (!widthsValid) {
        const QFontMetrics metrics(font());
        widthtester.clear();
        widthtester.reserve(credslist.size());
        for (const QString &line : credslist) {
            MeasuredLine measured{QStaticText(line), metrics.horizontalAdvance(line)};
            measured.text.setTextFormat(Qt::PlainText);
            measured.text.prepare(QTransform(), font());
            widthtester.push_back(std::move(measured));
        }
        widthsValid = true;
    }
    return widthtester;
}

void TPolyCredits::drawText(QPainter &painter, int w) const
{
    if (credslist.isEmpty())
        return;
    const std::vector<MeasuredLine> &lines = measuredLines();
    const int lineStep = lineHeight();
    const int cellHeight = QFontMetrics(font()).height();
    painter.setFont(font());
    painter.setPen(platform::toQColor(FFontColor));
    // Text goes on without a background box, so polygons show between letters.
    painter.setBackgroundMode(Qt::TransparentMode);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int textleft = platform::roundHalfEven(w / 2.0 - lines[i].width / 2.0);
        const int top = lineStep * int(i) + texttop + TextOffset;
        // Lines wholly outside the strip cost nothing to skip; the picture is the same.
        if (top >= height() || top + cellHeight + lineStep < 0)
            continue;
        painter.drawStaticText(textleft, top, lines[i].text);
    }
}

void TPolyCredits::paint(QPainter &surface)
{
    fillBackground(surface);
}

void TPolyCredits::paintEvent(QPaintEvent *)
{
    QPainter surface(this);
    if (framePending) {
        framePending = false;
        drawFrame(surface);
    } else {
        paint(surface);
    }
}

void TPolyCredits::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == FTimer.timerId())
        WMTimer();
    else
        QWidget::timerEvent(event);
}

void TPolyCredits::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        widthsValid = false;
    QWidget::changeEvent(event);
}

void TPolyCredits::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void TPolyCredits::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
