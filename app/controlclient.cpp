/*
 * Sends requests to the running launcher over the session bus, prints its answers as plain text
 * and turns each outcome into an exit code. Calls block until a reply, an error or the timeout.
 * Hold, Run and Skip are followed by a Status call, so the user sees the resulting state. When the
 * bus gives no launcher, the schedule's instance lock is asked as well, which tells a launcher
 * that does not run from one that runs out of reach.
 */
#include "controlclient.h"

#include "platform/activationtoken.h"
#include "platform/instancelock.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QTextStream>

namespace {

// Reads by position: the mode is the method's return value and comes first, then the output
// parameters in the order in which ControlEndpoint::Status declares them. A change there must be
// made here too.
ControlStatus statusFrom(const QDBusMessage &reply)
{
    const QVariantList a = reply.arguments();
    ControlStatus status;
    // A shorter reply gives an empty status instead of an index past the end of the list.
    if (a.size() < 6)
        return status;
    status.mode = a[0].toString();
    status.description = a[1].toString();
    status.time = a[2].toString();
    status.weekday = a[3].toString();
    status.reason = a[4].toString();
    status.waiting = a[5].toBool();
    return status;
}

bool isNoOwner(const QDBusMessage &reply)
{
    // QDBusError has no type of its own for NameHasNoOwner, so that one is compared by name.
    return QDBusError(reply).type() == QDBusError::ServiceUnknown
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

QString statusText(const ControlStatus &status)
{
    QString text = QStringLiteral("Mode: %1\n").arg(status.mode);
    // The reason is tested first, because with one there is no event and the other fields are
    // empty. After that the weekday may hold a marker in place of a day, which must be caught
    // before it is printed as one.
    if (!status.reason.isEmpty())
        text += QStringLiteral("Next event: none (%1)\n").arg(status.reason);
    else if (status.weekday == control::WeekdayWaiting)
        text += QStringLiteral("Next event: \"%1\", %2 after the awaited program ends\n").arg(status.description, status.time);
    else if (status.weekday == control::WeekdayMissed)
        text += QStringLiteral("Next event: \"%1\" at %2, missed: its second passed without it running\n")
                    .arg(status.description, status.time);
    else
        text += QStringLiteral("Next event: \"%1\" at %2 on %3\n").arg(status.description, status.time, status.weekday);
    // Left out when the next event is itself the waiting row, as the line above has said so
    // already.
    if (status.waiting && status.weekday != control::WeekdayWaiting)
        text += QStringLiteral("Waiting for a launched program to end: wait-for rows count from then\n");
    return text;
}

QString rowsText(const ControlRows &rows, const QString &whyNone)
{
    // The reason is used only here; with rows to print it is ignored.
    if (rows.isEmpty())
        return QStringLiteral("No events listed (%1)\n").arg(whyNone);
    // Nine columns hold a time such as "@08:00:00" exactly, and a longer one is not cut. The next
    // event's row reads "> @08:00:00  .M.W...  " and then its description.
    QString text;
    for (const ControlRow &row : rows)
        // In one pass: a time read from a damaged file may hold a "%".
        text += QStringLiteral("%1 %2  %3  %4\n")
                    .arg(QString(row.current ? QLatin1Char('>') : QLatin1Char(' ')), row.time.leftJustified(9),
                         row.days, row.description);
    return text;
}

ControlClient::ControlClient(const QString &dataPath, const QDBusConnection &bus)
    : m_dataPath(dataPath)
    , m_busName(control::busNameFor(dataPath))
    , m_bus(bus)
{
    // Costs nothing for a further client, as the registration runs once per process.
    control::registerTypes();
}

QDBusMessage ControlClient::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_busName, control::ObjectPath, control::InterfaceName, method);
    message.setArguments(arguments);
    // Errors and the timeout come back as a message too, so callers must check its type before
    // they read the arguments.
    return m_bus.call(message, QDBus::Block, control::CallTimeoutMs);
}

int ControlClient::run(ControlCommand command, QTextStream &out, QTextStream &err)
{
    // Checked before any call, so that the message can carry the reason why there is no bus.
    if (!m_bus.isConnected())
        return noLauncher(QStringLiteral("no session bus: %1").arg(m_bus.lastError().message()), err);
    const char *method = nullptr;
    switch (command) {
    case ControlCommand::Status:
        return printStatus(out, err);
    case ControlCommand::List:
        return printRows(out, err);
    case ControlCommand::Hold:
        method = "Hold";
        break;
    case ControlCommand::Run:
        method = "Run";
        break;
    case ControlCommand::Skip:
        method = "Skip";
        break;
    }
    // The endpoint replies to these methods only once the control service has carried the action
    // out, so the Status call below is sent after it.
    const QDBusMessage reply = call(QLatin1String(method));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failed(reply, err);
    // The exit code is then that of the Status call: if only that fails, the command reports a
    // failure although its action was done.
    return printStatus(out, err);
}

int ControlClient::printStatus(QTextStream &out, QTextStream &err)
{
    const QDBusMessage reply = call(QStringLiteral("Status"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failed(reply, err);
    // While the launcher is starting or closing, the endpoint answers with an error, so an empty
    // status from it is not printed as an answer.
    out << statusText(statusFrom(reply));
    return exitcode::Done;
}

int ControlClient::printRows(QTextStream &out, QTextStream &err)
{
    const QDBusMessage reply = call(QStringLiteral("Rows"));
    // The arguments are checked as well, because first() below needs at least one.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return failed(reply, err);
    // QtDBus delivers the list still packed; the cast unpacks it row by row with the operator>>
    // for ControlRow.
    const ControlRows rows = qdbus_cast<ControlRows>(reply.arguments().first());
    QString whyNone;
    // Rows carries no reason for an empty list, so the status is asked for it. Nothing has been
    // printed yet, so a failure here leaves out empty.
    if (rows.isEmpty()) {
        const QDBusMessage status = call(QStringLiteral("Status"));
        if (status.type() != QDBusMessage::ReplyMessage)
            return failed(status, err);
        whyNone = statusFrom(status).reason;
    }
    out << rowsText(rows, whyNone);
    return exitcode::Done;
}

int ControlClient::failed(const QDBusMessage &reply, QTextStream &err)
{
    // The launcher is there but refuses for now. Its own text is passed on, and the exit code
    // differs from that of an absent launcher so that a script can try again.
    if (reply.errorName() == control::ErrorBusy || reply.errorName() == control::ErrorStarting) {
        err << reply.errorMessage() << '\n';
        return exitcode::Refused;
    }
    if (isNoOwner(reply))
        return noLauncher({}, err);
    err << QStringLiteral("The launcher for the schedule %1 did not answer: %2\n").arg(m_dataPath, reply.errorMessage());
    return exitcode::NoLauncher;
}

int ControlClient::noLauncher(const QString &busProblem, QTextStream &err)
{
    // The lock knows whether one runs elsewhere: without a bus, or on another.
    const platform::InstanceLock lock(m_dataPath);
    // A pid that is not positive still means that the lock is held; the message then just leaves
    // the number out.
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
    // The common beginning of the messages below; each of them adds its own ending.
    const QString runs = QStringLiteral("QmLaunch already runs for the schedule %1").arg(m_dataPath);
    if (!m_bus.isConnected()) {
        err << runs << QStringLiteral("; without a session bus it cannot be asked to show its window.\n");
        return exitcode::NoLauncher;
    }
    QDBusMessage reply = call(QStringLiteral("ActivateWithToken"), {firstArgument, platform::activationTokenForRaise()});
    // A launcher from before the token knows only the plain request.
    if (QDBusError(reply).type() == QDBusError::UnknownMethod)
        reply = call(QStringLiteral("Activate"), {firstArgument});
    // Reached with the reply to whichever request was sent last, so a failed fallback is reported
    // here as well.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (isNoOwner(reply))
            err << runs << QStringLiteral(", but it cannot be reached on this session bus to show its window.\n");
        else
            err << runs << QStringLiteral("; it could not be asked to show its window (%1).\n").arg(reply.errorMessage());
        return exitcode::NoLauncher;
    }
    // The wording follows from the argument, not from the reply, which says only that the request
    // was carried out.
    if (control::asksForConfiguration(firstArgument))
        out << runs << QStringLiteral("; it opens its configuration.\n");
    else
        out << runs << QStringLiteral("; its window comes to the front.\n");
    return exitcode::Done;
}

bool ControlClient::onTheBus()
{
    // The order matters: interface() is null without a connection. A failed query counts as not
    // registered.
    return m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(m_busName).value();
}

bool ControlClient::launcherUnreachable(QTextStream &err)
{
    // The lock is asked only when the name is not on the bus. If nobody holds it, there is no
    // launcher to miss, and nothing is printed.
    if (onTheBus() || !platform::InstanceLock(m_dataPath).holder())
        return false;
    noLauncher(m_bus.isConnected() ? QString() : QStringLiteral("no session bus: %1").arg(m_bus.lastError().message()),
               err);
    return true;
}

int ControlClient::reload(bool &taken, QTextStream &err)
{
    // Set first, so that every early return leaves it false.
    taken = false;
    // With no launcher at all this is a success with taken still false; with one that holds the
    // lock but is not on this bus, it is a failure.
    if (!onTheBus())
        return launcherUnreachable(err) ? exitcode::NoLauncher : exitcode::Done;
    const QDBusMessage reply = call(QStringLiteral("Reload"));
    taken = reply.type() == QDBusMessage::ReplyMessage;
    if (taken)
        return exitcode::Done;
    // It ended meanwhile: the next start reads the file.
    if (isNoOwner(reply) && !platform::InstanceLock(m_dataPath).holder())
        return exitcode::Done;
    // Also covers a launcher that has lost its name but still holds the lock: it is then reported
    // as running but unreachable.
    return failed(reply, err);
}
