#pragma once

#include "platform/colors.h"

#include <QBasicTimer>
#include <QImage>
#include <QPointer>
#include <QStaticText>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;
class QWindow;

// Corner positions and per-tick velocities of one four-cornered polygon.
struct tpoly
{
    std::array<int16_t, 4> xpos{};
    std::array<int16_t, 4> ypos{};
    std::array<int16_t, 4> xvel{};
    std::array<int16_t, 4> yvel{};

    bool operator==(const tpoly &) const = default;
};

// Moves every corner of a polygon by its velocity inside a w x h strip,
// bouncing a corner that has passed an edge back inside with a new random
// speed. A corner landing exactly on 0, w or h stays there until it passes.
void moveCorners(tpoly &poly, int w, int h);

// An animated credits strip: up to five outlined polygons drift and bounce
// while a block of centred text lines scrolls upwards, one frame every 50 ms.
class TPolyCredits : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxPolygons = 5;
    static constexpr int TickMs = 50;

    explicit TPolyCredits(QWidget *parent = nullptr);
    ~TPolyCredits() override;

    int numberPolygons() const { return numpolys; }
    void setNumberPolygons(int count);

    QStringList credits() const { return credslist; }
    void setCredits(const QStringList &lines);

    platform::TColor background() const { return backcolor; }
    void setBackground(platform::TColor color);

    // Colour of the text; the face, size and style come from QWidget::font().
    platform::TColor fontColor() const { return FFontColor; }
    void setFontColor(platform::TColor color);

    platform::TColor polygonColor(int index) const { return polycolor.at(index); }
    void setPolygon1Color(platform::TColor color) { polycolor[0] = color; }
    void setPolygon2Color(platform::TColor color) { polycolor[1] = color; }
    void setPolygon3Color(platform::TColor color) { polycolor[2] = color; }
    void setPolygon4Color(platform::TColor color) { polycolor[3] = color; }
    void setPolygon5Color(platform::TColor color) { polycolor[4] = color; }

    int increment() const { return ftextincrement; }
    void setIncrement(int pixels);

    bool started() const { return FRunning; }
    // Starting always re-arms the timer and sends the text back below the
    // bottom edge, even when already running; the polygons keep their places.
    // While the window it sits in is off the screen (minimised, on another
    // desktop, hidden) a running strip makes no frames: it stands still and
    // goes on from the same picture when the window is back.
    void SetRunning(bool run);
    // Frames come from the timer: running, and the window on the screen.
    bool animating() const { return FTimer.isActive(); }

    // One frame, as the timer produces it; tests call it to step frames.
    void WMTimer();

    int textTop() const { return texttop; }
    int timerId() const { return FTimer.timerId(); }
    const tpoly &polygonAt(int index) const { return polygon.at(index); }
    // Pixel height of one text line: the font's pixel size, as the text is laid out.
    int lineHeight() const;
    // The picture a tick shows for the present corners and text position:
    // what the last frame showed, unless a setting changed since.
    QImage frame() const;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void initpolys();
    void watchWindow();
    void followWindowExposure();
    // The background alone: what a repaint shows that no tick asked for.
    void paint(QPainter &surface);
    // One whole frame: background, outlines, text.
    void drawFrame(QPainter &painter) const;
    void fillBackground(QPainter &painter) const;
    void movePolygons(int w, int h);
    void drawPolygons(QPainter &painter) const;
    void scrollText(int h);
    void drawText(QPainter &painter, int w) const;
    struct MeasuredLine
    {
        QStaticText text; // laid out once, drawn each tick without shaping again
        int width = 0;
    };
    const std::vector<MeasuredLine> &measuredLines() const;

    // Kept in 32 bits: a long list would wrap a 16-bit position before the
    // block has passed the top edge.
    int texttop = 0;
    int16_t numpolys = 0;
    QStringList credslist;
    platform::TColor backcolor = platform::colors::clBlack;
    std::array<platform::TColor, MaxPolygons> polycolor{};
    // credslist's lines laid out and measured in the current font, once per
    // list and font; stale when widthsValid is false.
    mutable std::vector<MeasuredLine> widthtester;
    mutable bool widthsValid = false;
    std::array<tpoly, MaxPolygons + 1> polygon{};
    QBasicTimer FTimer;
    bool FRunning = false;
    int16_t ftextincrement = 0;
    platform::TColor FFontColor = platform::colors::clWhite;
    // Set by a tick: the next paint shows a whole frame.
    bool framePending = false;
    // The top-level window whose exposure pauses the frames.
    QPointer<QWindow> watchedWindow;
    bool windowOffScreen = false;
};
