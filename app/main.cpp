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
#include "platform/clock.h"
#include "platform/stopsignals.h"
#include "resources/resources.h"
#include "store/datafile.h"
#include "core/historyquery.h"
#include "store/historyfollower.h"
#include "store/historylog.h"
#include "store/settingsfile.h"

#include <QTextStream>
#include <QThreadPool>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unistd.h>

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
                "       qmlaunch --history [N] [--since DATE] [--until DATE] [--event TEXT]\n"
                "                          [--outcome CLASS] [--follow] [--json]\n"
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
                "             (20 unless N or a filter is given), and exit; needs no display\n"
                "    --since DATE, --until DATE\n"
                "             only lines from DATE on, up to the end of DATE; DATE is\n"
                "             YYYY-MM-DD, YYYY-MM-DDTHH:MM[:SS], today or yesterday\n"
                "    --event TEXT   only events whose description holds TEXT (any case)\n"
                "    --outcome CLASS\n"
                "             only outcomes of CLASS: started, failed (could not start,\n"
                "             a status other than 0, a signal), ended (a program's end),\n"
                "             closed, not-run, operator (Skip, Hold, Run), notification,\n"
                "             restart, maintenance, exit, launcher (its own start and stop)\n"
                "    --follow print lines as they are written, across a rotation, until\n"
                "             ended (Ctrl+C)\n"
                "    --json   one JSON array of objects with the fields time (ISO 8601\n"
                "             with its UTC offset), due, event, outcome, classes,\n"
                "             identity, schedule, cut (and text for a line not in the\n"
                "             history's form); with --follow, one object a line\n"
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

QStringList argumentsAfterName(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// What `qmlaunch --history` is asked, its options read in this one place.
struct HistoryOptions
{
    THistoryQuery query;
    bool follow = false;
    bool json = false;
    QString error; // a usage error, when not empty
};

HistoryOptions parseHistoryOptions(const QStringList &arguments, const QDate &today)
{
    HistoryOptions options;
    bool countGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments[i];
        QString value;
        const bool takesValue = option.startsWith(QLatin1String("--since")) || option.startsWith(QLatin1String("--until"))
                             || option.startsWith(QLatin1String("--event")) || option.startsWith(QLatin1String("--outcome"));
        if (takesValue) {
            if (const qsizetype equals = option.indexOf(QLatin1Char('=')); equals > 0) {
                value = option.mid(equals + 1);
                option.truncate(equals);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                options.error = QStringLiteral("%1 needs a value").arg(option);
                return options;
            }
        }
        THistoryQuery &q = options.query;
        if (option == QLatin1String("--since") || option == QLatin1String("--until")) {
            const bool until = option == QLatin1String("--until");
            const auto moment = THistoryQuery::parseDate(value, until, today);
            if (!moment) {
                options.error = QStringLiteral("%1 takes YYYY-MM-DD, YYYY-MM-DDTHH:MM[:SS], today or yesterday, not \"%2\"")
                                    .arg(option, value);
                return options;
            }
            (until ? q.until : q.since) = *moment;
        } else if (option == QLatin1String("--event")) {
            q.eventText = value;
        } else if (option == QLatin1String("--outcome")) {
            q.outcome = THistoryQuery::parseOutcome(value);
            if (!q.outcome) {
                QStringList names;
                for (const auto &named : TEventHistory::outcomeClassNames())
                    names << QLatin1String(named.name);
                options.error = QStringLiteral("--outcome takes one of %1, not \"%2\"").arg(names.join(QStringLiteral(", ")), value);
                return options;
            }
        } else if (option == QLatin1String("--follow")) {
            options.follow = true;
        } else if (option == QLatin1String("--json")) {
            options.json = true;
        } else {
            bool ok = false;
            q.count = option.toInt(&ok);
            if (!ok || q.count < 1 || countGiven) {
                options.error = ok && q.count >= 1 ? QStringLiteral("takes one number of lines, not a second, \"%1\"").arg(option)
                                                   : QStringLiteral("takes a number of lines, 1 or more, or an option, not \"%1\"").arg(option);
                return options;
            }
            countGiven = true;
        }
    }
    // Without a filter, the newest lines; with one, every line it matches.
    if (!countGiven && !options.query.isFiltered())
        options.query.count = 20;
    return options;
}

// Standard output, byte for byte: a NUL cuts nothing. False once it is gone
// (the reader of a pipe has left).
bool putLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
}

bool putFound(const THistoryQuery::Found &found, bool json)
{
    return putLine(json ? THistoryQuery::json(found) : THistoryQuery::text(found));
}

// qmlaunch --history [N] [options]: 0, 1 when the history cannot be read, 2
// for bad usage. With --follow it runs until it is ended.
int printHistory(const QStringList &arguments)
{
    const HistoryOptions options = parseHistoryOptions(arguments, QDate::currentDate());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "qmlaunch: --history %s (see qmlaunch --help)\n", options.error.toLocal8Bit().constData());
        return 2;
    }
    const THistoryLog log;
    // Before the lines are read, so that none written meanwhile is missed.
    std::optional<THistoryFollower> follower;
    if (options.follow)
        follower.emplace(log.path());
    std::vector<THistoryQuery::Found> found;
    try {
        found = options.query.run(log);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qmlaunch: %s\n", e.what());
        return 1;
    }
    if (found.empty() && !options.json)
        std::fprintf(stderr, options.query.isFiltered() ? "qmlaunch: no line of the history in %s matches\n"
                                                        : "qmlaunch: no history yet in %s\n",
                     log.path().toLocal8Bit().constData());
    // Followed, a JSON document could never end: one object a line instead.
    if (options.json && !options.follow) {
        const QByteArray document = THistoryQuery::json(found).toUtf8();
        std::fwrite(document.constData(), 1, size_t(document.size()), stdout);
        return 0;
    }
    for (const THistoryQuery::Found &f : found)
        putFound(f, options.json);
    std::fflush(stdout);
    while (follower) {
        ::usleep(200 * 1000);
        for (const QString &line : follower->newLines())
            if (const auto f = THistoryQuery::Found::of(line); options.query.matches(f) && !putFound(f, options.json))
                return 0;
        if (std::fflush(stdout) != 0)
            return 0;
    }
    return 0;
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
    app.setApplicationVersion(QString::fromLatin1(Version));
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
    // Stopped by a signal: the history says so, and the launcher ends as
    // by its close box.
    platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &platform::StopSignals::received, form, [form](int sig) {
        if (TLauncher *launcher = form->launcher())
            launcher->stopped(platform::Clock::now(), TEventHistory::Stop::Signal, sig);
        QCoreApplication::quit();
    });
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
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--history") == 0)
        return printHistory(argumentsAfterName(argc, argv).mid(1));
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
