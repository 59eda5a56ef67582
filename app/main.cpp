// The main block: hints on, the application's title, the main window, the
// event loop until that window closes. Before any of that: the options that
// steer a running launcher, and the rule of one launcher per schedule.
#include "app/commandline.h"
#include "app/controlclient.h"
#include "app/controlservice.h"
#include "app/errorreport.h"
#include "app/fonts.h"
#include "app/historycommand.h"
#include "app/mainform.h"
#include "app/scheduletextcommand.h"
#include "controls/classicstyle.h"
#include "controls/noticewindow.h"
#include "platform/brokenpipes.h"
#include "platform/desktop.h"
#include "platform/displayloss.h"
#include "platform/graphicalsession.h"
#include "platform/instancelock.h"
#include "platform/clock.h"
#include "platform/stopsignals.h"
#include "resources/resources.h"
#include "store/datafile.h"
#include "store/historylog.h"
#include "store/settingsfile.h"

#include <QDialog>
#include <QPointer>
#include <QTextStream>
#include <QThreadPool>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace {

// The project's version, from the build.
const char *const Version = QMLAUNCH_VERSION;

void printUsage(FILE *to)
{
    const QByteArray schedule = DataFile::defaultPath().toLocal8Bit();
    const QByteArray settings = SettingsFile::defaultPath().toLocal8Bit();
    const QByteArray history = THistoryLog::defaultPath().toLocal8Bit();
    const QByteArray options = controlOptionsUsage().toLocal8Bit();
    const QByteArray others = otherOptionsUsage().toLocal8Bit();
    const QByteArray busName = control::busNameFor(DataFile::defaultPath()).toLocal8Bit();
    const QByteArray objectPath = control::ObjectPath.toLatin1();
    std::fprintf(to,
                 "Usage: qmlaunch [CONFIG]\n"
                 "       qmlaunch OPTION [ARGUMENT]\n"
                 "\n"
                 "QmLaunch %s, a timed event launcher: it runs the events of its weekly\n"
                 "schedule unattended (launch, close, notify, restart, exit).\n"
                 "One launcher runs per schedule: a second start brings the running\n"
                 "launcher's window to the front (and opens its configuration with CONFIG).\n"
                 "\n"
                 "  CONFIG          open the configuration dialog before the window shows\n"
                 "                  (any first argument containing the word, in any case)\n"
                 "\n"
                 "For the running launcher of this schedule, from any terminal:\n"
                 "%s"
                 "\n"
                 "Without a launcher or a display:\n"
                 "%s"
                 "\n"
                 "Exit codes: 0 done; 1 no launcher runs for this schedule, or it cannot be\n"
                 "reached, or a file cannot be read or written; 2 bad usage, or a schedule\n"
                 "text with faults; 3 the launcher cannot do it while a dialog is open;\n"
                 "4 the launcher stopped because its display connection broke (the\n"
                 "compositor or the X server went): start it again with the desktop.\n"
                 "See man qmlaunch for the schedule's text form.\n"
                 "\n"
                 "The schedule:  %s\n"
                 "The settings:  %s\n"
                 "The history:   %s\n"
                 "On the session bus:  %s, object %s\n",
                 Version, options.constData(), others.constData(), schedule.constData(), settings.constData(),
                 history.constData(), busName.constData(), objectPath.constData());
}

// Qt's platform plugin ends the process when its display connection breaks
// (sway restarted, Xwayland killed), saying so in a message just before: the
// history is told why, and the exit status is one of its own, so that what
// started the launcher can tell this end from a failure to start.
QtMessageHandler g_previousHandler = nullptr;
QPointer<TMainForm> g_form;
bool g_windowing = false; // the application object is made: a launcher has started

void writeDisplayLoss(const QString &words)
{
    const QDateTime now = platform::Clock::now();
    if (g_form && g_form->launcher()) {
        g_form->launcher()->stopped(now, TEventHistory::Stop::DisplayBroke, 0, words);
        return;
    }
    // The window is still being made (the splash shows): written as its
    // launcher would.
    TEventHistory history;
    history.setSchedule(platform::InstanceLock::keyFor(DataFile::defaultPath()));
    history.launcherStopped(now, TEventHistory::Stop::DisplayBroke, 0, words);
}

void watchForDisplayLoss(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (!platform::isDisplayLoss(message))
        return;
    // The plugin's threads may each say it: the first writes the line and
    // ends the process, the others wait for that.
    static std::mutex ending;
    ending.lock();
    if (g_windowing)
        writeDisplayLoss(message);
    std::fflush(stderr);
    ::_exit(exitcode::DisplayBroke);
}

QStringList argumentsAfterName(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The options need no display: a core application, not a window system.
int runControlCommand(int argc, char *argv[], const CommandLine &line, const QString &schedule)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return ControlClient(schedule, QDBusConnection::sessionBus()).run(line, out, err);
}

// The schedule as text; a running launcher takes an imported one at once.
int runTextCommand(int argc, char *argv[], const CommandLine &line, const QString &schedule)
{
    QCoreApplication app(argc, argv);
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    ControlClient launcher(schedule, QDBusConnection::sessionBus());
    ScheduleTextCommand command(schedule, launcher, in, out, err);
    switch (line.kind) {
    case CommandLine::Kind::Export:
        return command.exportTo(line.argument);
    case CommandLine::Kind::Import:
        return command.importFrom(line.argument);
    case CommandLine::Kind::Check:
        return command.check(line.argument);
    default:
        return command.edit();
    }
}

// The lock is held: this start never runs events. It needs no display either.
int askRunningLauncher(int argc, char *argv[], const QString &schedule, const QString &firstArgument)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return ControlClient(schedule, QDBusConnection::sessionBus()).activate(firstArgument, out, err);
}

int runLauncher(int argc, char *argv[], const QString &schedule)
{
    // Before the platform plugin connects, which may already fail.
    g_previousHandler = qInstallMessageHandler(watchForDisplayLoss);
    TApplication app(argc, argv);
    g_windowing = true;
    app.setApplicationVersion(QString::fromLatin1(Version));
    if (const QStringList missing = initResources(); !missing.isEmpty()) {
        std::fprintf(stderr, "qmlaunch: pictures missing from the program: %s\n",
                     qPrintable(missing.join(QStringLiteral(", "))));
        return exitcode::CannotStart;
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
    ControlService service(schedule);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    switch (service.registerOn(bus)) {
    case ControlService::Registration::NameTaken: {
        // Its lock lies elsewhere (/run/user/UID came or went between the starts), but it runs this
        // schedule on this bus: it is the launcher.
        QTextStream out(stdout);
        QTextStream err(stderr);
        return ControlClient(schedule, bus).activate(arguments.value(0), out, err);
    }
    case ControlService::Registration::Failed:
        std::fprintf(stderr, "QmLaunch: not on the session bus (%s); --status and the other options cannot "
                             "reach this launcher.\n", qPrintable(service.registrationError()));
        break;
    case ControlService::Registration::Registered:
        break;
    }

    // Where no notification service shows a notice, this window does; it is
    // made with the first such notice, as most desktops have the service.
    // (The context goes first, and the connection with it.)
    std::unique_ptr<TNoticeWindow> notices;
    QObject noticesContext;
    QObject::connect(&platform::desktop(), &platform::Desktop::noticeNotDelivered, &noticesContext,
                     [&notices](const platform::Notice &notice) {
                         if (!notices)
                             notices = std::make_unique<TNoticeWindow>();
                         notices->add(notice);
                     });

    // Stopped by a signal: the history says so, and the launcher ends as by
    // its close box. The schedule runs from the window's creation on, while
    // the splash shows too, so the signals are caught from before it; a
    // dialog of the start-up has a loop of its own, and ends with them.
    platform::StopSignals stopSignals;
    bool stopped = false;
    QObject::connect(&stopSignals, &platform::StopSignals::received, &app, [&stopped](int sig) {
        stopped = true;
        if (TLauncher *launcher = MainForm ? MainForm->launcher() : nullptr)
            launcher->stopped(platform::Clock::now(), TEventHistory::Stop::Signal, sig);
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isModal() && dialog->isVisible())
                dialog->reject();
        QCoreApplication::quit();
    });
    MainFormOptions options;
    options.arguments = arguments;
    auto *form = new TMainForm(options);
    g_form = form;
    if (stopped) {
        delete form;
        return 0;
    }
    QObject::connect(form, &TMainForm::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form->show();
    service.attach(form->launcher(), form);
    const int result = app.exec();
    service.detach();
    delete form;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    platform::ignoreBrokenPipes();
    // Before any bus connection, whose thread must not meet a half-made registry.
    control::registerTypes();
    const QStringList arguments = argumentsAfterName(argc, argv);
    const CommandLine line = parseCommandLine(arguments);
    const QString schedule = DataFile::defaultPath();
    switch (line.kind) {
    case CommandLine::Kind::BadUsage:
        std::fprintf(stderr, "qmlaunch: %s\n\n", qPrintable(line.error));
        printUsage(stderr);
        return exitcode::BadUsage;
    case CommandLine::Kind::Help:
        printUsage(stdout);
        return exitcode::Done;
    case CommandLine::Kind::Version:
        std::printf("QmLaunch %s\n", Version);
        return exitcode::Done;
    case CommandLine::Kind::History:
        return printHistory(arguments.mid(1));
    case CommandLine::Kind::Control:
        return runControlCommand(argc, argv, line, schedule);
    case CommandLine::Kind::Export:
    case CommandLine::Kind::Import:
    case CommandLine::Kind::Check:
    case CommandLine::Kind::Edit:
        return runTextCommand(argc, argv, line, schedule);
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
        return exitcode::CannotStart;
    default:
        break;
    }

    // Before Qt, whose platform plugin aborts where its display is missing.
    if (const QString problem = platform::GraphicalSession::prepare(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return exitcode::CannotStart;
    }
    return runLauncher(argc, argv, schedule);
}
