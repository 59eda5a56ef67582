// windowgrab OUT.png [configuration]: the main window (or the configuration
// dialog, whose lines then give the widgets in an outline face as "outline"
// and its notebook as "notebook") at the screen's scale (QT_SCALE_FACTOR),
// a fixed moment and schedule, its credits strip a few frames on, written as
// a picture of device pixels as the X server shows it (Qt's offscreen
// platform grabs a scaled window's top-left part only). On standard output, a line "x y w h text" in
// window pixels for each label and title, so that a test can leave out the
// texts in an outline face, which scale smoothly instead.
#include "app/fonts.h"
#include "app/mainform.h"
#include "config/confform.h"
#include "controls/classicstyle.h"
#include "controls/pixelscaler.h"
#include "controls/ledclock.h"
#include "controls/polycredits.h"
#include "controls/raisedlabel.h"
#include "formoptions.h"
#include "resources/resources.h"
#include "support/fakedesktop.h"
#include "support/fixtures.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <cstdio>

namespace {

fixtures::RecordSpec event(std::string desc, std::string time, int16_t timeType = 2)
{
    fixtures::RecordSpec s;
    s.desc = std::move(desc);
    s.time = std::move(time);
    s.timeType = timeType;
    s.fileName = "/usr/bin/true";
    std::fill(std::begin(s.days), std::end(s.days), 1);
    return s;
}

void printPlace(const QWidget *window, const QWidget *widget, const QString &text)
{
    const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    std::printf("%d %d %d %d %s\n", r.x(), r.y(), r.width(), r.height(), qPrintable(text));
}

// The dialog on its own, on the page it opens with.
int grabConfiguration(const QString &out)
{
    TEventArray table;
    TConfForm dialog(nullptr, table);
    dialog.move(0, 0); // all of it on the screen, whose picture is taken
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    QApplication::processEvents();
    const QImage shot = dialog.screen()->grabWindow(dialog.winId()).toImage();
    if (shot.isNull() || !shot.save(out))
        return 1;
    for (const QWidget *widget : dialog.findChildren<QWidget *>())
        if (widget->isVisible() && !TPixelScaler::isBitmapFace(widget->font()))
            printPlace(&dialog, widget, QStringLiteral("outline"));
    printPlace(&dialog, dialog.findChild<QTabWidget *>(), QStringLiteral("notebook"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && !(argc == 3 && QByteArray(argv[2]) == "configuration")) {
        std::fprintf(stderr, "usage: windowgrab OUT.png [configuration]\n");
        return 2;
    }
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    if (!initResources().isEmpty())
        return 1;
    app.setStyle(new TClassicStyle);
    registerApplicationFonts();

    testsupport::TempDir dir;
    if (!fixtures::writeDataFile(dir.file(QStringLiteral("qmlaunch.dat")),
                                 {event("Morning mail", "07:30:00"), event("Wait for mail", "00:15:00", 1),
                                  event("Close mail", "08:00:00"), event("Noon backup", "12:00:00")}))
        return 1;
    InstalledDesktop<testsupport::FakeDesktop> desktop;
    platform::Clock::setFixed(QDateTime(QDate(2026, 12, 21), QTime(7, 10, 25)));
    if (argc == 3)
        return grabConfiguration(QString::fromLocal8Bit(argv[1]));
    TMainForm form(testFormOptions(dir));
    form.SystemTime->setInterval(0);
    // Its frames come from here alone, however long the window takes to show.
    auto *credits = form.findChild<TPolyCredits *>();
    credits->SetRunning(false);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.launcher()->beat();
    form.SystemTimeTimer();
    for (int i = 0; i < 20; ++i)
        credits->WMTimer();
    QApplication::processEvents();

    // From the screen, which holds the strip's last frame.
    const QImage shot = form.screen()->grabWindow(form.winId()).toImage();
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1])))
        return 1;
    for (const QLabel *label : form.findChildren<QLabel *>())
        printPlace(&form, label, label->text());
    for (const TRzLabel *title : form.findChildren<TRzLabel *>())
        printPlace(&form, title, title->caption());
    return 0;
}
