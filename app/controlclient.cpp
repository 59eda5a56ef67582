/*
 * Asks the running launcher of one schedule over D-Bus and turns each answer into text or JSON and
 * an exit code. run picks the method to call; a command that changes something is followed by a
 * Status call, so the user sees the state that results. Replies other than a success mostly end in
 * failed, which sorts them by error name and passes on to noLauncher when nobody owns the bus
 * name. The instance lock is the second witness: it tells a launcher that does not run from one
 * that this bus cannot reach.
 */
#include "controlclient.h"

#include "core/runtable.h"
#include "platform/activationtoken.h"
#include "platform/clock.h"
#include "platform/instancelock.h"
#include "store/printable.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>
#include <QThread>

#include <optional>

namespace {

// The positions are those of ControlEndpoint::Status: the returned mode first, then its out
// parameters in their order. A change there has to be made here too.
ControlStatus statusFrom(const QDBusMessage &reply)
{
    const QVariantList a = reply.arguments();
    ControlStatus status;
    // Guards the indexing below; a shorter reply gives a default ControlStatus and no error.
    if (a.size() < 6)
        return status;
    status.mode = a[0].toString();
    status.description = a[1].toString();
    status.time = a[2].toString();
    status.weekday = a[3].toString();
    status.reason = a[4].toString();
    status.waiting = a[5].toBool();
    // A launcher of an older version tells no more.
    if (a.size() >= 9) {
        status.due = a[6].toString();
        status.held = a[7].toStringList();
        status.nextHeld = a[8].toBool();
    }
    return status;
}

// True when the bus itself answered that nobody owns the launcher's name. NameHasNoOwner is
// compared as text because QDBusError has no type of its own for it.
bool isNoOwner(const QDBusMessage &reply)
{
    return QDBusError(reply).type() == QDBusError::ServiceUnknown
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// A text from the schedule as a terminal may show it (store/printable.h): a
// description cannot set the title, clear the screen or break a line.
QString printable(const QString &text)
{
    return escapedForLine(text);
}

// How long a launcher that holds the lock may take to come onto the bus.
constexpr int StartingWaitMs = 5000;
// With this pause activate tries again at most 50 times (5000 / 100). The time the calls
// themselves take is not counted.
constexpr int StartingPollMs = 100;

} // namespace

QString timeUntil(const QDateTime &moment, const QDateTime &now)
{
    return secondsLeftText(now.secsTo(moment));
}

QString eventsText(const QJsonObject &document, const QDateTime &now)
{
    // A document without "events" gives an empty array, and so a table of no rows.
    QList<ListRow> rows;
    for (const QJsonValue &event : document.value(QStringLiteral("events")).toArray())
        rows.append(listRowOf(event.toObject()));
    return listText(rows, now.toSecsSinceEpoch());
}

QJsonObject statusJson(const ControlStatus &status, const QDateTime &asked)
{
    // Stays JSON null when there is a reason. Exactly one of "next" and "reason" is therefore null
    // in the document, and a reader can go by either.
    QJsonValue next;
    if (status.reason.isEmpty()) {
        next = QJsonObject{{QStringLiteral("description"), status.description},
                           {QStringLiteral("time"), status.time},
                           {QStringLiteral("weekday"), status.weekday},
                           {QStringLiteral("due"), status.due.isEmpty() ? QJsonValue() : QJsonValue(status.due)},
                           {QStringLiteral("held"), status.nextHeld}};
    }
    return {{QStringLiteral("mode"), status.mode},
            {QStringLiteral("next"), next},
            {QStringLiteral("reason"), status.reason.isEmpty() ? QJsonValue() : QJsonValue(status.reason)},
            {QStringLiteral("waiting"), status.waiting},
            {QStringLiteral("held"), QJsonArray::fromStringList(status.held)},
            {QStringLiteral("time"), isoTime(asked)}};
}

QString statusText(const ControlStatus &shown)
{
    ControlStatus status = shown;
    status.description = printable(status.description);
    status.time = printable(status.time);
    QString text = QStringLiteral("Mode: %1\n").arg(status.mode);
    // A reason means that there is no next event, so it is tested before the event's fields are
    // used. After that weekday may hold one of two markers in place of a day, and each needs its
    // own sentence.
    if (!status.reason.isEmpty())
        text += QStringLiteral("Next event: none (%1)\n").arg(status.reason);
    else if (status.weekday == control::WeekdayWaiting)
        text += QStringLiteral("Next event: \"%1\", %2 after the awaited program ends\n").arg(status.description, status.time);
    else if (status.weekday == control::WeekdayMissed)
        text += QStringLiteral("Next event: \"%1\" at %2, missed: its second passed without it running\n")
                    .arg(status.description, status.time);
    else
        text += QStringLiteral("Next event: \"%1\" at %2 on %3\n").arg(status.description, status.time, status.weekday);
    if (status.nextHeld)
        text += QStringLiteral("It is held: its moment passes it over (qmlaunch --run EVENT lets it run)\n");
    // Left out when the next event is itself the one that waits, since its line above already says
    // so.
    if (status.waiting && status.weekday != control::WeekdayWaiting)
        text += QStringLiteral("Waiting for a launched program to end: wait-for rows count from then\n");
    if (!status.held.isEmpty()) {
        QStringList held;
        for (const QString &description : status.held)
            held << QLatin1Char('"') + printable(description) + QLatin1Char('"');
        text += QStringLiteral("Held: %1\n").arg(held.join(QStringLiteral(", ")));
    }
    return text;
}

ControlClient::ControlClient(const QString &dataPath, const QDBusConnection &bus)
    : m_dataPath(dataPath)
    , m_busName(control::busNameFor(dataPath))
    , m_bus(bus)
{
    control::registerTypes();
}

// Blocks until the answer or the timeout. A failure of any kind, a timeout included, comes back as
// an error message and not as an exception, so callers must check the reply's type before they
// read its arguments.
QDBusMessage ControlClient::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_busName, control::ObjectPath, control::InterfaceName, method);
    message.setArguments(arguments);
    return m_bus.call(message, QDBus::Block, control::CallTimeoutMs);
}

int ControlClient::run(const CommandLine &line, QTextStream &out, QTextStream &err)
{
    if (!m_bus.isConnected())
        return noLauncher(QStringLiteral("no session bus: %1").arg(m_bus.lastError().message()), err);
    switch (line.command) {
    case ControlCommand::Status:
        return line.json() ? printStatusJson(out, err) : printStatus(out, err);
    case ControlCommand::List:
        return line.json() ? printEvents(true, out, err) : printTable(out, err);
    case ControlCommand::RunNow:
        return oneEvent(QStringLiteral("RunNow"), line.argument, out, err);
    case ControlCommand::SkipNext:
        return oneEvent(QStringLiteral("SkipNext"), line.argument, out, err);
    case ControlCommand::Hold:
    case ControlCommand::Run:
        // The same option has two meanings: "--hold" alone calls Hold for the whole schedule,
        // "--hold EVENT" calls HoldEvent for that event.
        if (!line.argument.isEmpty())
            return oneEvent(line.command == ControlCommand::Hold ? QStringLiteral("HoldEvent")
                                                                 : QStringLiteral("RunEvent"),
                            line.argument, out, err);
        return run(line.command, out, err);
    default:
        return run(line.command, out, err);
    }
}

int ControlClient::oneEvent(const QString &method, const QString &event, QTextStream &out, QTextStream &err)
{
    const QDBusMessage reply = call(method, {event});
    // Must come before the general test below: these two mean that the user named the event badly,
    // which is exit code 2, while failed would report a launcher that did not answer.
    if (reply.errorName() == control::ErrorUnknownEvent || reply.errorName() == control::ErrorAmbiguousEvent) {
        // The candidates come one to a line; each line is escaped on its own.
        QStringList lines = reply.errorMessage().split(QLatin1Char('\n'));
        for (QString &line : lines)
            line = printable(line);
        err << lines.join(QLatin1Char('\n')) << '\n';
        return exitcode::BadUsage;
    }
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failed(reply, err);
    return printStatus(out, err);
}

int ControlClient::printStatusJson(QTextStream &out, QTextStream &err)
{
    const QDBusMessage reply = call(QStringLiteral("Status"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failed(reply, err);
    out << QString::fromUtf8(QJsonDocument(statusJson(statusFrom(reply), QDateTime::currentDateTime())).toJson());
    return exitcode::Done;
}

int ControlClient::printEvents(bool json, QTextStream &out, QTextStream &err)
{
    const QDBusMessage reply = call(QStringLiteral("Events"));
    // A reply without arguments goes the same way as an error, because first() below needs at
    // least one.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failed(reply, err);
    // Text that is not valid JSON becomes an empty object here, not an error.
    const QJsonObject document = QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).object();
    if (json)
        out << QString::fromUtf8(QJsonDocument(document).toJson());
    else
        out << eventsText(document, platform::Clock::now());
    return exitcode::Done;
}

int ControlClient::printTable(QTextStream &out, QTextStream &err)
{
    const QDBusMessage reply = call(QStringLiteral("Table"));
    // A launcher of an older version has the events only as JSON.
    if (reply.type() == QDBusMessage::ErrorMessage && QDBusError(reply).type() == QDBusError::UnknownMethod)
        return printEvents(false, out, err);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failed(reply, err);
    ControlTable lines;
    // Qt hands over a structured D-Bus value still packed in a QDBusArgument; the stream operator
    // unpacks it into the rows.
    reply.arguments().first().value<QDBusArgument>() >> lines;
    out << listText(lines, platform::Clock::now().toSecsSinceEpoch());
    return exitcode::Done;
}

int ControlClient::run(ControlCommand command, QTextStream &out, QTextStream &err)
{
    if (!m_bus.isConnected())
        return noLauncher(QStringLiteral("no session bus: %1").arg(m_bus.lastError().message()), err);
    // Each case below either sets it or returns, so it is not null at the call. The switch has no
    // default, which lets the compiler warn when a command is added to the enum and forgotten
    // here.
    const char *method = nullptr;
    switch (command) {
    case ControlCommand::Status:
        return printStatus(out, err);
    case ControlCommand::List:
        return printTable(out, err);
    case ControlCommand::Hold:
        method = "Hold";
        break;
    case ControlCommand::Run:
        method = "Run";
        break;
    case ControlCommand::Skip:
        method = "Skip";
        break;
    case ControlCommand::RunNow:
    case ControlCommand::SkipNext:
        return exitcode::BadUsage; // they name an event: run(CommandLine)
    }
    const QDBusMessage reply = call(QLatin1String(method));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failed(reply, err);
    return printStatus(out, err);
}

int ControlClient::printStatus(QTextStream &out, QTextStream &err)
{
    const QDBusMessage reply = call(QStringLiteral("Status"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failed(reply, err);
    out << statusText(statusFrom(reply));
    return exitcode::Done;
}

int ControlClient::failed(const QDBusMessage &reply, QTextStream &err)
{
    // In these cases a launcher did answer and only declines for now, so the code is Refused and a
    // script can tell it from a launcher that is gone.
    if (reply.errorName() == control::ErrorBusy || reply.errorName() == control::ErrorStarting
        || reply.errorName() == control::ErrorLimitsExceeded) {
        err << reply.errorMessage() << '\n';
        return exitcode::Refused;
    }
    if (reply.errorName() == control::ErrorNotSaved) {
        err << printable(reply.errorMessage()) << '\n';
        return exitcode::NoLauncher;
    }
    // The bus works here, so there is no bus problem to pass on, and noLauncher words its line
    // from the lock alone.
    if (isNoOwner(reply))
        return noLauncher({}, err);
    err << QStringLiteral("The launcher for the schedule %1 did not answer: %2\n").arg(m_dataPath, reply.errorMessage());
    return exitcode::NoLauncher;
}

int ControlClient::noLauncher(const QString &busProblem, QTextStream &err)
{
    // The lock knows whether one runs elsewhere: without a bus, or on another.
    const platform::InstanceLock lock(m_dataPath);
    // No value means that nobody holds the lock, so no launcher runs. A value that is not above 0
    // still means a holder, only without a pid to show. Either way the exit code is NoLauncher.
    if (const std::optional<pid_t> pid = lock.holder()) {
        const QString who = *pid > 0 ? QStringLiteral(" (pid %1)").arg(*pid) : QString();
        err << QStringLiteral("A launcher runs for the schedule %1%2, but it cannot be reached on this session bus%3.\n")
                   .arg(m_dataPath, who, busProblem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(busProblem));
    } else {
        err << QStringLiteral("No launcher runs for the schedule %1.\n").arg(m_dataPath);
    }
    return exitcode::NoLauncher;
}

int ControlClient::activate(const QString &firstArgument, QTextStream &out, QTextStream &err)
{
    const QString runs = QStringLiteral("QmLaunch already runs for the schedule %1").arg(m_dataPath);
    if (!m_bus.isConnected()) {
        err << runs << QStringLiteral("; without a session bus it cannot be asked to show its window.\n");
        return exitcode::NoLauncher;
    }
    // Fetched once, before the first try, so that each repeated request carries the same token.
    const QString token = platform::activationTokenForRaise();
    // Both requests are made anew on each try, as the launcher may come onto the bus between two
    // of them. A successful reply has no error type, so it does not set off the second call.
    const auto ask = [&] {
        QDBusMessage reply = call(QStringLiteral("ActivateWithToken"), {firstArgument, token});
        // A launcher from before the token knows only the plain request.
        if (QDBusError(reply).type() == QDBusError::UnknownMethod)
            reply = call(QStringLiteral("Activate"), {firstArgument});
        return reply;
    };
    QDBusMessage reply = ask();
    // It holds the lock, so it runs; until it has taken its name on the bus
    // it is still starting.
    for (int waited = 0; isNoOwner(reply) && waited < StartingWaitMs; waited += StartingPollMs) {
        // Only a missing owner is worth waiting for; any other reply, an error included, ends the
        // loop at once.
        QThread::msleep(StartingPollMs);
        reply = ask();
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (isNoOwner(reply))
            err << runs << QStringLiteral(", but it is still starting or on another session bus: it cannot be "
                                          "asked to show its window from here.\n");
        else
            err << runs << QStringLiteral("; it could not be asked to show its window (%1).\n").arg(reply.errorMessage());
        return exitcode::NoLauncher;
    }
    // This chooses the wording only. The launcher got the argument itself with the call.
    if (control::asksForConfiguration(firstArgument))
        out << runs << QStringLiteral("; it opens its configuration.\n");
    else
        out << runs << QStringLiteral("; its window comes to the front.\n");
    return exitcode::Done;
}

bool ControlClient::onTheBus()
{
    // The order matters: interface() can be null without a connection, so it is tested before it
    // is used. When the bus gives an error for the query, value() is false and the launcher counts
    // as absent.
    return m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(m_busName).value();
}

bool ControlClient::launcherUnreachable(QTextStream &err)
{
    // False has two meanings: the launcher can be reached, or none runs. The lock is asked only
    // when the name is not on the bus.
    if (onTheBus() || !platform::InstanceLock(m_dataPath).holder())
        return false;
    noLauncher(m_bus.isConnected() ? QString() : QStringLiteral("no session bus: %1").arg(m_bus.lastError().message()),
               err);
    return true;
}

int ControlClient::reload(bool &taken, QTextStream &err)
{
    // Set before any return, because Done alone is ambiguous: with taken true the launcher
    // accepted the reload, with false no launcher was there to be told.
    taken = false;
    if (!onTheBus())
        return launcherUnreachable(err) ? exitcode::NoLauncher : exitcode::Done;
    const QDBusMessage reply = call(QStringLiteral("Reload"));
    taken = reply.type() == QDBusMessage::ReplyMessage;
    if (taken)
        return exitcode::Done;
    // It ended meanwhile: the next start reads the file.
    if (isNoOwner(reply) && !platform::InstanceLock(m_dataPath).holder())
        return exitcode::Done;
    // Also reached when the name has gone but the lock is still held; failed then says that a
    // launcher runs and cannot be reached.
    return failed(reply, err);
}
