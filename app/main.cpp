// The main block: hints on, the application's title, the main window, the
// event loop until that window closes.
#include "app/errorreport.h"
#include "app/fonts.h"
#include "app/mainform.h"
#include "controls/classicstyle.h"
#include "platform/paths.h"
#include "store/datafile.h"
#include "store/settingsfile.h"

#include <QThreadPool>

#include <cstdio>
#include <cstring>

namespace {

const char *const Version = "0.96";

void printUsage()
{
    const QByteArray schedule = (platform::executableDir() + DataFile::FileName).toLocal8Bit();
    const QByteArray settings = SettingsFile::defaultPath().toLocal8Bit();
    std::printf("Usage: qmlaunch [CONFIG]\n"
                "\n"
                "QmLaunch %s, a timed event launcher: it runs the events of its weekly\n"
                "schedule unattended (launch, close, notify, restart, exit).\n"
                "\n"
                "  CONFIG     open the configuration dialog before the window shows\n"
                "             (any first argument containing the word, in any case)\n"
                "  --help     show this text\n"
                "  --version  show the version\n"
                "\n"
                "The schedule:  %s\n"
                "The settings:  %s\n",
                Version, schedule.constData(), settings.constData());
}

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(icons);
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("QmLaunch %s\n", Version);
        return 0;
    }

    TApplication app(argc, argv);
    // Qt's raster engine hands long runs of pixels (a grid's lines) to the
    // global thread pool. One worker does for this window; the heap arena of
    // every worker it starts stays for the rest of the run.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    app.setStyle(new TClassicStyle); // over the platform's own style
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/qmlaunch-48.png")));
    registerApplicationFonts();
    // Hints (tool tips) are on by default in Qt.

    MainFormOptions options;
    options.arguments = app.arguments().mid(1);
    auto *form = new TMainForm(options);
    QObject::connect(form, &TMainForm::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form->show();
    const int result = app.exec();
    delete form;
    return result;
}
