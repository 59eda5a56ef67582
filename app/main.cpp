// The main block: hints on, the application's title, the main window, the
// event loop until that window closes. Before any of that: the options that
// steer a running launcher, and the rule of one launcher per schedule.
#include "app/commandline.h"
#include "app/controlclient.h"
#include "app/controlservice.h"
#include "app/errorreport.h"
#include "app/fonts.h"
#include "app/mainform.h"
#include "controls/classicstyle.h"
#include "platform/brokenpipes.h"
#include "platform/graphicalsession.h"
#include "platform/instancelock.h"
#include "resources/resources.h"
#include "store/datafile.h"
#include "store/historylog.h"
#include "store/settingsfile.h"

#include <QTextStream>
#include <QThreadPool>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The project's version, from the build.
const char *const Version = QMLAUNCH_VERSION;

void printUsage()
{
    const QByteArray schedule = DataFile::defaultPath().toLocal8Bit();
    const QByteArray settings = SettingsFile::defaultPath().toLocal8Bit();
    const QByteArray history = THistoryLog::defaultPath().toLocal8Bit();
    const QByteArray options = controlOptionsUsage().toLocal8Bit();
    const QByteArray busName = control::busNameFor(DataFile::defaultPath()).toLocal8Bit();
    std::printf("Usage: qmlaunch [CONFIG]\n"
                "       qmlaunch --status | --list | --hold | --run | --skip\n"
                "       qmlaunch --history [N]\n"
                "\n"
                "QmLaunch %s, a timed event launcher: it runs the events of its weekly\n"
                "schedule unattended (launch, close, notify, restart, exit).\n"
                "One launcher runs per schedule: a second start brings the running\n"
                "launcher's window to the front (and opens its configuration with CONFIG).\n"
                "\n"
                "  CONFIG     open the configuration dialog before the window shows\n"
                "             (any first argument containing the word, in any case)\n"
                "  --history [N]\n"
                "             print the last N lines of the history, oldest first\n"
                "             (20 unless N is given), and exit; needs no display\n"
                "  --help     show this text\n"
                "  --version  show the version\n"
                "\n"
                "For the running launcher of this schedule, from any terminal:\n"
                "%s"
                "They exit 0 when done, 1 when no launcher runs for this schedule,\n"
                "2 on bad usage, 3 when the launcher cannot do it while a dialog is open.\n"
                "\n"
                "The schedule:  %s\n"
                "The settings:  %s\n"
                "The history:   %s\n"
                "On the session bus:  %s, object /org/kestrion/QmLaunch\n",
                Version, options.constData(), schedule.constData(), settings.constData(), history.constData(),
                busName.constData());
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

QStringList argumentsAfterName(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The options need no display: a core application, not a window system.
int runControlCommand(int argc, char *argv[], ControlCommand command, const QString &schedule)
{
    QCoreApplication app(argc, argv);
    // Before the bus's own thread starts: it must not meet a half-made registry.
    control::registerTypes();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return ControlClient(schedule, QDBusConnection::sessionBus()).run(command, out, err);
}

// The lock is held: this start never runs events. It needs no display either.
int askRunningLauncher(int argc, char *argv[], const QString &schedule, const QString &firstArgument)
{
    QCoreApplication app(argc, argv);
    control::registerTypes();
    QTextStream out(stdout);
    ControlClient(schedule, QDBusConnection::sessionBus()).activate(firstArgument, out);
    return 0;
}

int runLauncher(int argc, char *argv[], const QString &schedule)
{
    TApplication app(argc, argv);
    if (const QStringList missing = initResources(); !missing.isEmpty()) {
        std::fprintf(stderr, "qmlaunch: pictures missing from the program: %s\n",
                     qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }
    // Qt's raster engine hands long runs of pixels (a grid's lines) to the
    // global thread pool. One worker does for this window; the heap arena of
    // every worker it starts stays for the rest of the run.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    app.setStyle(new TClassicStyle); // over the platform's own style
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/qmlaunch-48.png")));
    registerApplicationFonts();
    // Hints (tool tips) are on by default in Qt.

    const QStringList arguments = app.arguments().mid(1);
    // On the bus before the window exists, so a second start during the
    // splash or a start-up configuration reaches this launcher.
    control::registerTypes();
    ControlService service(schedule);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    switch (service.registerOn(bus)) {
    case ControlService::Registration::NameTaken: {
        // Its lock lies elsewhere (another XDG_RUNTIME_DIR), but it runs this
        // schedule on this bus: it is the launcher.
        QTextStream out(stdout);
        ControlClient(schedule, bus).activate(arguments.value(0), out);
        return 0;
    }
    case ControlService::Registration::Failed:
        std::fprintf(stderr, "QmLaunch: not on the session bus (%s); --status and the other options cannot "
                             "reach this launcher.\n", qPrintable(service.registrationError()));
        break;
    case ControlService::Registration::Registered:
        break;
    }

    MainFormOptions options;
    options.arguments = arguments;
    auto *form = new TMainForm(options);
    QObject::connect(form, &TMainForm::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form->show();
    service.attach(form);
    const int result = app.exec();
    delete form;
    return result;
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

    const QStringList arguments = argumentsAfterName(argc, argv);
    const CommandLine line = parseCommandLine(arguments);
    const QString schedule = DataFile::defaultPath();
    switch (line.kind) {
    case CommandLine::Kind::BadUsage:
        std::fprintf(stderr, "qmlaunch: %s (see qmlaunch --help)\n", qPrintable(line.error));
        return exitcode::BadUsage;
    case CommandLine::Kind::Control:
        return runControlCommand(argc, argv, line.command, schedule);
    case CommandLine::Kind::Start:
        break;
    }

    // Held until the process ends, however it ends.
    platform::InstanceLock lock(schedule);
    switch (lock.acquire()) {
    case platform::InstanceLock::State::HeldElsewhere:
        return askRunningLauncher(argc, argv, schedule, arguments.value(0));
    case platform::InstanceLock::State::Failed:
        // Without the lock nothing keeps a second launcher from running every
        // event again.
        std::fprintf(stderr, "QmLaunch cannot start for the schedule %s: %s\n", qPrintable(schedule),
                     qPrintable(lock.error()));
        return 1;
    default:
        break;
    }

    const QString noDisplay = platform::missingGraphicalSession();
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr,
                     "QmLaunch needs a graphical session (%s): start it from the desktop's menu or at login; "
                     "from a terminal, qmlaunch --status, --list, --hold, --run and --skip steer the running "
                     "launcher.\n",
                     qPrintable(noDisplay));
        return 1;
    }
    return runLauncher(argc, argv, schedule);
}
