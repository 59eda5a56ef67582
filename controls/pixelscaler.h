#pragma once

#include <QObject>
#include <QSet>

class QFont;
class QPaintEvent;
class QWidget;

// Keeps the classic look on a scaled screen. The bitmap faces exist at one
// pixel size only, and the fixed layouts are counted in pixels: drawn
// straight at a device pixel ratio of 2 their letters come out at their one
// size with doubled advances. So a widget that draws in a bitmap face (and
// every widget whose font is one, the LED cells and grid lines with them) is
// painted as on a plain screen, into a picture of one pixel per pixel, and
// that picture is enlarged by the next whole ratio with every pixel kept
// square; at a fractional ratio the enlarged picture is then smoothed down.
// Widgets in an outline face draw at the screen's own resolution, which suits
// them. At a ratio of 1 nothing changes.
//
// One instance filters the paint events of the widgets it is installed on;
// the classic style installs it on every widget it polishes.
class TPixelScaler : public QObject
{
    Q_OBJECT

public:
    static TPixelScaler &instance();

    void install(QWidget *widget);
    void uninstall(QWidget *widget);

    // True when the face the font resolves to has no outlines.
    static bool isBitmapFace(const QFont &font);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    void paintEnlarged(QWidget *widget, const QPaintEvent *event);

    // Widgets painting into their picture just now, whose paint events pass.
    QSet<const QWidget *> m_rendering;
};
