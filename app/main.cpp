// The main block: hints on, the application's title, the main window, the
// event loop until that window closes.
#include "app/errorreport.h"
#include "app/fonts.h"
#include "app/mainform.h"
#include "controls/classicstyle.h"
#include "platform/brokenpipes.h"
#include "platform/paths.h"
#include "resources/resources.h"
#include "store/datafile.h"
#include "store/historylog.h"
#include "store/settingsfile.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The project's version, from the build.
const char *const Version = QMLAUNCH_VERSION;

void printUsage()
{
    const QByteArray schedule = (platform::executableDir() + DataFile::FileName).toLocal8Bit();
    const QByteArray settings = SettingsFile::defaultPath().toLocal8Bit();
    const QByteArray history = THistoryLog::defaultPath().toLocal8Bit();
    std::printf("Usage: qmlaunch [CONFIG]\n"
                "       qmlaunch --history [N]\n"
                "\n"
                "QmLaunch %s, a timed event launcher: it runs the events of its weekly\n"
                "schedule unattended (launch, close, notify, restart, exit).\n"
                "\n"
                "  CONFIG     open the configuration dialog before the window shows\n"
                "             (any first argument containing the word, in any case)\n"
                "  --history [N]\n"
                "             print the last N lines of the history, oldest first\n"
                "             (20 unless N is given), and exit; needs no display\n"
                "  --help     show this text\n"
                "  --version  show the version\n"
                "\n"
                "The schedule:  %s\n"
                "The settings:  %s\n"
                "The history:   %s\n",
                Version, schedule.constData(), settings.constData(), history.constData());
}

// qmlaunch --history [N]: 0, 1 when the history cannot be read, 2 for a bad N.
int printHistory(int argc, char *argv[])
{
    int count = 20;
    if (argc > 2) {
        bool ok = false;
        count = QByteArray(argv[2]).toInt(&ok);
        if (!ok || count < 1 || argc > 3) {
            std::fprintf(stderr, "qmlaunch: --history takes one number of lines, 1 or more, not \"%s\"\n",
                         argc > 3 ? argv[3] : argv[2]);
            return 2;
        }
    }
    const THistoryLog log;
    try {
        const QStringList lines = log.lastLines(count);
        if (lines.isEmpty())
            std::fprintf(stderr, "qmlaunch: no history yet in %s\n", log.path().toLocal8Bit().constData());
        for (const QString &line : lines)
            std::printf("%s\n", line.toUtf8().constData());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qmlaunch: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    platform::ignoreBrokenPipes();
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--history") == 0)
        return printHistory(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("QmLaunch %s\n", Version);
        return 0;
    }

    TApplication app(argc, argv);
    if (const QStringList missing = initResources(); !missing.isEmpty()) {
        std::fprintf(stderr, "qmlaunch: pictures missing from the program: %s\n",
                     qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }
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
