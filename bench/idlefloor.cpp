// The floors of the idle figures (bench/idle-figures.sh), and the schedule the
// launcher waits on there:
//
//   idlefloor animate
//       a bare Qt window of the main window's size animating the same strip
//       (three outlined polygons and the credits lines, 20 frames a second)
//       and the same LED time display, painted the cheapest plain way: straight
//       into the window's back buffer from paintEvent, the lines of text laid
//       out once, and a clip rectangle so that Qt writes the outlines' pixels
//       directly.
//   idlefloor heartbeat
//       the same window with nothing animating and a 500 ms timer that reads
//       the clock: what a heartbeat costs at the least.
//   idlefloor still
//       the same window with nothing animating and no timer.
//   idlefloor controls
//       the launcher's own strip and LED clock in a bare window of the same
//       size: what the rest of the main window adds to them.
//   idlefloor schedule DIR
//       writes DIR/qmlaunch.dat: a day of events, none of them due for hours.
#include "controls/creditslines.h"
#include "controls/ledclock.h"
#include "controls/ledlabel.h"
#include "controls/polycredits.h"
#include "platform/random.h"
#include "store/datafile.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// What the main window's strip shows, drawn with one call per polygon and
// per line of text.
class PlainStrip : public QWidget
{
public:
    explicit PlainStrip(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        QFont system(QStringLiteral("System"));
        system.setPixelSize(13);
        setFont(system);
        const QFontMetrics metrics(system);
        for (const QString &line : defaultCreditsLines()) {
            lines.push_back({QStaticText(line), metrics.horizontalAdvance(line)});
            lines.back().text.prepare(QTransform(), system);
        }
        platform::Random::seedFromTimeOfDay();
        for (tpoly &poly : polygons) {
            for (int c = 0; c < 4; ++c) {
                poly.xpos[c] = int16_t(platform::Random::next(100) + 1);
                poly.ypos[c] = int16_t(platform::Random::next(100) + 1);
                poly.xvel[c] = int16_t(platform::Random::next(3) + 1);
                poly.yvel[c] = int16_t(platform::Random::next(3) + 1);
            }
        }
    }

    void step()
    {
        for (tpoly &poly : polygons)
            moveCorners(poly, width(), height());
        if (--top < -(13 * int(lines.size()) + 10))
            top = height() + 1;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        static const QColor colours[] = {Qt::blue, QColor(0, 128, 0), Qt::red};
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setClipRect(rect(), Qt::IntersectClip);
        for (size_t i = 0; i < polygons.size(); ++i) {
            const tpoly &poly = polygons[i];
            const QPoint corners[4] = {{poly.xpos[0], poly.ypos[0]}, {poly.xpos[1], poly.ypos[1]},
                                       {poly.xpos[2], poly.ypos[2]}, {poly.xpos[3], poly.ypos[3]}};
            p.setPen(colours[i]);
            p.drawPolygon(corners, 4);
        }
        p.setPen(Qt::white);
        for (int i = 0; i < int(lines.size()); ++i) {
            const int y = top + 3 + 13 * i;
            if (y > -20 && y < height())
                p.drawStaticText((width() - lines[i].width) / 2, y, lines[i].text);
        }
    }

private:
    struct Line
    {
        QStaticText text;
        int width;
    };
    std::vector<Line> lines;
    std::array<tpoly, 3> polygons{};
    int top = 54;
};

enum class Floor { Animate, Heartbeat, Still };

int window(Floor floor)
{
    const bool animate = floor == Floor::Animate;
    for (const char *file : {"/usr/share/wine/fonts/system.ttf"})
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    QWidget form;
    form.setWindowTitle(QStringLiteral("floor"));
    form.setFixedSize(478, 331);
    auto *strip = new PlainStrip(&form);
    strip->setGeometry(16, 265, 453, 53);
    auto *display = new TLEDLabel(&form);
    display->setGeometry(28, 193, 136, 30);
    display->setColumns(8);
    display->setUnlitColor(platform::colors::clLEDDim);
    display->setCaption(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    QTimer frames;
    QTimer seconds;
    if (animate) {
        QObject::connect(&frames, &QTimer::timeout, strip, &PlainStrip::step);
        frames.start(TPolyCredits::TickMs);
        QObject::connect(&seconds, &QTimer::timeout, display, [display] {
            display->setCaption(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        });
        seconds.setTimerType(Qt::PreciseTimer);
        seconds.start(500);
    }
    if (floor == Floor::Heartbeat) {
        QObject::connect(&seconds, &QTimer::timeout, display, [] { QDateTime::currentDateTime(); });
        seconds.setTimerType(Qt::PreciseTimer);
        seconds.start(500);
    }
    form.show();
    return qApp->exec();
}

int controlsWindow()
{
    for (const char *file : {"/usr/share/wine/fonts/system.ttf"})
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    QWidget form;
    form.setWindowTitle(QStringLiteral("floor: controls"));
    form.setFixedSize(478, 331);
    auto *strip = new TPolyCredits(&form);
    strip->setGeometry(16, 265, 453, 53);
    strip->setNumberPolygons(3);
    QFont system(QStringLiteral("System"));
    system.setPixelSize(13);
    strip->setFont(system);
    strip->setCredits(defaultCreditsLines());
    strip->SetRunning(true);
    auto *display = new TLEDClock(&form);
    display->setGeometry(28, 193, 136, 30);
    display->setUnlitColor(platform::colors::clLEDDim);
    display->setInterval(500);
    form.show();
    return qApp->exec();
}

int schedule(const QString &dir)
{
    TEventArray table;
    // Two hours ago: listed, shown as the next event, never due.
    const QTime first = QTime::currentTime().addSecs(-2 * 3600);
    for (int i = 0; i < 12; ++i) {
        auto e = std::make_unique<TEvent>();
        e->Desc.assign(QStringLiteral("Event %1").arg(i + 1));
        e->Time.assign(first.addSecs(60 * i).toString(QStringLiteral("HH:mm:ss")));
        e->TimeType = TIME_SETTIME;
        e->Days.fill(1);
        e->Days[0] = 0;
        e->Action = CMD_MAINTENANCE;
        table.append(std::move(e));
    }
    DataFile::save(dir + QStringLiteral("/qmlaunch.dat"), table);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == QLatin1String("schedule") && argc > 2)
        return schedule(QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("controls")) {
        QApplication app(argc, argv);
        return controlsWindow();
    }
    const Floor floors[] = {Floor::Animate, Floor::Heartbeat, Floor::Still};
    const char *const names[] = {"animate", "heartbeat", "still"};
    for (size_t i = 0; i < std::size(floors); ++i) {
        if (mode == QLatin1String(names[i])) {
            QApplication app(argc, argv);
            return window(floors[i]);
        }
    }
    std::fprintf(stderr, "usage: idlefloor animate|still|schedule DIR\n");
    return 2;
}
