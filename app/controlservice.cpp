#include "controlservice.h"

#include "app/errorreport.h"
#include "app/launcherwindow.h"
#include "core/launcher.h"
#include "core/runtable.h"
#include "store/datafile.h"
#include "store/eventtext.h"
#include "store/ioerror.h"
#include "config/confform.h"
#include "platform/clock.h"
#include "platform/windowactivator.h"

#include <QApplication>
#include <QWindow>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>

namespace {

QString noEventReason(const TLauncher &launcher)
{
    const TSchedule &schedule = launcher.schedule();
    if (launcher.isEditing())
        return QStringLiteral("the configuration is open");
    if (schedule.tableSize() == 0)
        return QStringLiteral("the schedule has no events");
    const TSchedule::Next &next = schedule.next();
    if (next.position < 0 || next.position >= schedule.tableSize())
        return schedule.todaysNum() <= 0 ? QStringLiteral("no events today") : QStringLiteral("no event ahead");
    if (next.state == TSchedule::NextState::Damaged)
        return QStringLiteral("the time of \"%1\" is not HH:MM:SS").arg(schedule.eventAt(next.position)->Desc.toQString());
    return {};
}

// How many of the history's newest lines tell the events' last runs.
constexpr int LastRunsRead = 2000;

// How long a broken connection to the bus waits before the next attempt.
constexpr int ReconnectIntervalMs = 3000;

// libdbus stops reading a connection while the messages it holds pass a
// total (63 MiB by default) and starts again when one is freed: from
// whichever thread frees it, which Qt's socket notifier cannot follow, so one
// large call left the service deaf for good. Above the longest message the
// bus can carry the limit is never met; what is too long is refused at once.
void allowLongestMessage(const QDBusConnection &bus)
{
    using SetMaxReceived = void (*)(void *, long);
    // Looked up by name while running, once for the whole process. If no loaded library has the
    // function the pointer is null and the limit stays as it was.
    static const auto setMaxReceived =
        reinterpret_cast<SetMaxReceived>(dlsym(RTLD_DEFAULT, "dbus_connection_set_max_received_size"));
    if (setMaxReceived && bus.internalPointer())
        setMaxReceived(bus.internalPointer(), 512L * 1024 * 1024);
}

// Stands in for the reconnect function when registerOn() was given none.
QDBusConnection sessionBusAgain()
{
    // Every attempt needs a new connection name: connectToBus() hands back the existing connection
    // for a name it already knows, which here would be the broken one. The first attempt is
    // "qmlaunch-control-1", the second "qmlaunch-control-2".
    static int attempt = 0;
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("qmlaunch-control-%1").arg(++attempt));
}

// The Next property: weekday (or Waiting, Missed), time and description.
QString nextText(const ControlStatus &status)
{
    if (!status.reason.isEmpty())
        return {};
    return QStringList{status.weekday, status.time, status.description}.join(QLatin1Char(' '));
}

// The row an operator names: its number in today's listing, or its
// description. Zero when none or more than one matches, with why; scope
// names where it was looked for ("today", "the schedule").
int rowNamed(const TSchedule &schedule, const QString &event, ControlService::Refusal &refusal,
             const QString &scope = QStringLiteral("today"))
{
    const int rows = schedule.todaysNum();
    auto rowLine = [&](int r) {
        const TEvent &e = *schedule.eventOfRow(r);
        return QStringLiteral("  %1  %2  %3").arg(r).arg(eventTimeText(e), e.Desc.toQString());
    };
    bool isNumber = false;
    const int number = event.trimmed().toInt(&isNumber);
    if (isNumber && number >= 1 && number <= rows)
        return number;
    QList<int> exact, similar;
    for (int r = 1; r <= rows; ++r) {
        const QString desc = schedule.eventOfRow(r)->Desc.toQString();
        if (desc == event)
            exact << r;
        else if (!event.isEmpty() && desc.contains(event, Qt::CaseInsensitive))
            similar << r;
    }
    if (exact.size() == 1)
        return exact.first();
    QStringList lines;
    const QList<int> &candidates = !exact.isEmpty() ? exact : similar;
    for (int r : candidates)
        lines << rowLine(r);
    if (exact.size() > 1) {
        refusal = {control::ErrorAmbiguousEvent,
                   QStringLiteral("%1 of today's events are called \"%2\"; name one by its row:\n%3")
                       .arg(exact.size())
                       .arg(event, lines.join(QLatin1Char('\n')))};
        return 0;
    }
    const QString which = lines.isEmpty() ? QStringLiteral("today's rows") : QStringLiteral("the rows that contain it");
    if (lines.isEmpty())
        for (int r = 1; r <= rows; ++r)
            lines << rowLine(r);
    refusal = {control::ErrorUnknownEvent,
               rows == 0 ? QStringLiteral("No event is listed today, so none is \"%1\".").arg(event)
                         : QStringLiteral("No event of %1 is \"%2\"; %3:\n%4")
                               .arg(scope, event, which, lines.join(QLatin1Char('\n')))};
    return 0;
}

// The longest list of candidates a refusal shows.
constexpr int CandidatesShown = 20;

QString candidateLines(const TSchedule &schedule, const std::vector<int> &positions)
{
    QStringList lines;
    for (size_t i = 0; i < positions.size() && i < size_t(CandidatesShown); ++i) {
        const TEvent &e = *schedule.eventAt(positions[i]);
        lines << QStringLiteral("  %1  %2  %3").arg(eventTimeText(e), eventDaysText(e), e.Desc.toQString());
    }
    if (positions.size() > size_t(CandidatesShown))
        lines << QStringLiteral("  and %1 more").arg(positions.size() - size_t(CandidatesShown));
    return lines.join(QLatin1Char('\n'));
}

// The event of the schedule an operator names: one of today's rows by its
// number or description, else the one event of the whole schedule of that
// description (an event and its copies for each weekday are one). Its table
// position, or -1 with why.
int eventNamed(const TLauncher &launcher, const QString &event, ControlService::Refusal &refusal)
{
    const TSchedule &schedule = launcher.schedule();
    if (const int row = rowNamed(schedule, event, refusal, QStringLiteral("the schedule")); row > 0)
        return schedule.positionOfRow(row);
    if (refusal.error == control::ErrorAmbiguousEvent)
        return -1;
    std::vector<int> exact, similar;
    QSet<QString> seen;
    for (int p = 0; p < schedule.tableSize(); ++p) {
        const TEvent &e = *schedule.eventAt(p);
        const QString desc = e.Desc.toQString();
        const bool isExact = desc == event;
        if (!isExact && (event.isEmpty() || !desc.contains(event, Qt::CaseInsensitive)))
            continue;
        const QString identity = TEventHistory::eventIdentity(e);
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        (isExact ? exact : similar).push_back(p);
    }
    if (exact.size() == 1) {
        refusal = {};
        return exact.front();
    }
    if (exact.size() > 1) {
        refusal = {control::ErrorAmbiguousEvent,
                   QStringLiteral("%1 events of the schedule are called \"%2\"; name one of today's by its row:\n%3")
                       .arg(exact.size())
                       .arg(event, candidateLines(schedule, exact))};
        return -1;
    }
    if (!similar.empty())
        refusal = {control::ErrorUnknownEvent, QStringLiteral("No event of the schedule is \"%1\"; the events that "
                                                              "contain it:\n%2")
                                                   .arg(event, candidateLines(schedule, similar))};
    return -1;
}

} // namespace

ControlStatus statusOf(const TLauncher &launcher)
{
    const TSchedule &schedule = launcher.schedule();
    ControlStatus status;
    status.mode = schedule.mode() == MODE_HOLD ? control::ModeHold : control::ModeRun;
    status.waiting = schedule.pointer() == TSchedule::Pointer::WaitingForProgram;
    status.reason = noEventReason(launcher);
    if (status.reason.isEmpty()) {
        const TSchedule::Next &next = schedule.next();
        const TEvent &event = *schedule.eventAt(next.position);
        status.description = event.Desc.toQString();
        status.time = next.text;
        if (next.state == TSchedule::NextState::WaitingForProgram)
            status.weekday = control::WeekdayWaiting;
        else
            status.weekday = DaysOfWeek[size_t(std::clamp(next.weekday, 1, 7))];
        if (next.state == TSchedule::NextState::At)
            status.due = isoTime(next.due);
        status.nextHeld = launcher.isHeld(event);
    }
    QSet<QString> seen;
    for (int p = 0; p < schedule.tableSize(); ++p) {
        const TEvent &event = *schedule.eventAt(p);
        if (launcher.isHeld(event) && !seen.contains(TEventHistory::eventIdentity(event))) {
            seen.insert(TEventHistory::eventIdentity(event));
            status.held << event.Desc.toQString();
        }
    }
    return status;
}

ControlRows rowsOf(const TLauncher &launcher)
{
    const TSchedule &schedule = launcher.schedule();
    ControlRows rows;
    for (int r = 1; r <= schedule.todaysNum(); ++r) {
        const TEvent &e = *schedule.eventOfRow(r);
        rows.append({eventTimeText(e), eventDaysText(e), e.Desc.toQString(),
                     r == schedule.row() && schedule.pointer() != TSchedule::Pointer::DayDone});
    }
    return rows;
}

// The snapshot starts as the endpoint's own, so the first refresh() has something to compare with.
// This needs m_endpoint declared before m_snapshot, since members are initialised in the order of
// their declaration.
ControlService::ControlService(const QString &dataPath, QObject *parent)
    : QObject(parent)
    , m_dataPath(dataPath)
    , m_busName(control::busNameFor(dataPath))
    , m_bus(QString())
    , m_endpoint(new ControlEndpoint(dataPath, this))
    , m_snapshot(m_endpoint->snapshot())
{
    control::registerTypes();
    m_thread.setObjectName(QStringLiteral("control service"));
    m_endpoint->moveToThread(&m_thread);
    // Connected before the thread starts. Qt still handles deferred deletions after finished(), so
    // the endpoint is destroyed in the thread it lives in and is not deleted by this service.
    connect(&m_thread, &QThread::finished, m_endpoint, &QObject::deleteLater);
    m_thread.start();
    // Single shot, because checkConnection() returns at once while the timer is active. A
    // repeating timer would still be active in its own timeout, and no attempt would ever be made.
    m_connectionCheck.setSingleShot(true);
    m_connectionCheck.setInterval(ReconnectIntervalMs);
    connect(&m_connectionCheck, &QTimer::timeout, this, &ControlService::checkConnection);
}

ControlService::~ControlService()
{
    if (m_bus.isConnected()) {
        // The object leaves the bus before its thread is stopped, so that new calls are not sent
        // to an endpoint about to go.
        m_bus.unregisterObject(control::ObjectPath);
        if (QDBusConnectionInterface *bus = m_bus.interface()) {
            bus->unregisterService(m_busName);
            bus->unregisterService(control::CommonBusName);
        }
    }
    m_thread.quit();
    // Destroying a QThread that still runs ends the program, so its end is awaited here, before
    // the members are destroyed.
    m_thread.wait();
}

bool ControlService::takeNames(QDBusConnection &bus)
{
    // The object is there before the name is: a caller that sees the name
    // appear and calls at once finds someone to answer.
    allowLongestMessage(bus);
    if (!bus.registerObject(control::ObjectPath, m_endpoint)) {
        m_registrationError = QStringLiteral("%1 is in use on this connection").arg(control::ObjectPath);
        return false;
    }
    QDBusConnectionInterface *daemon = bus.interface();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = daemon->registerService(
        m_busName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(control::ObjectPath);
        const bool taken = daemon->isServiceRegistered(m_busName).value();
        m_registrationError = taken ? QStringLiteral("%1 is taken").arg(m_busName) : reply.error().message();
        return false;
    }
    // Best effort: the common name goes to the next launcher in the queue
    // when its owner ends.
    daemon->registerService(control::CommonBusName, QDBusConnectionInterface::QueueService,
                            QDBusConnectionInterface::DontAllowReplacement);
    return true;
}

// Nothing is kept of a connection that fails here: m_bus and m_reconnect are set only on success,
// so checkConnection() does not retry a registration that never came about.
ControlService::Registration ControlService::registerOn(const QDBusConnection &bus,
                                                        std::function<QDBusConnection()> reconnect)
{
    if (!bus.isConnected()) {
        m_registrationError = bus.lastError().message();
        return Registration::Failed;
    }
    QDBusConnection candidate = bus;
    if (!takeNames(candidate)) {
        // Tells the two failures of takeNames() apart. After a failed export it has released the
        // name, so the name is found free and the answer is Failed; NameTaken remains for a name
        // somebody holds.
        const bool taken = candidate.interface()->isServiceRegistered(m_busName).value();
        return taken ? Registration::NameTaken : Registration::Failed;
    }
    m_bus = candidate;
    m_reconnect = reconnect ? std::move(reconnect) : sessionBusAgain;
    watchConnection();
    return Registration::Registered;
}

// The subscription belongs to one connection, so this runs again for each new one that replaces
// m_bus. The slot is found by its text, so renaming checkConnection() or giving it parameters
// would break this without a compile error.
void ControlService::watchConnection()
{
    // libdbus says so on the connection itself when the bus goes away.
    m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                  QStringLiteral("Disconnected"), this, SLOT(checkConnection()));
}

// Runs when the bus reports the break and again at each timeout. The first attempt is made
// immediately; after a failed one the next waits 3000 ms, for as long as it takes.
void ControlService::checkConnection()
{
    // A second report of the same break must not start an attempt while one is already scheduled.
    if (m_bus.isConnected() || m_connectionCheck.isActive())
        return;
    if (!m_reconnect) // not registered, or given up
        return;
    // One message for each outage, not one for every attempt; cleared once the names are held
    // again.
    static bool said = false;
    if (!said)
        std::fprintf(stderr, "QmLaunch: the connection to the session bus broke; connecting again every %d s.\n",
                     ReconnectIntervalMs / 1000);
    said = true;
    QDBusConnection again = m_reconnect();
    // The order matters: takeNames() needs a live connection. One that is live but cannot get the
    // name counts as failed too, and m_bus keeps its old value until both succeed.
    if (again.isConnected() && takeNames(again)) {
        m_bus = again;
        said = false;
        std::fprintf(stderr, "QmLaunch: on the session bus again as %s.\n", qPrintable(m_busName));
        watchConnection();
        return;
    }
    m_connectionCheck.start();
}

void ControlService::attach(TLauncher *launcher, TLauncherWindow *window)
{
    m_launcher = launcher;
    m_window = window;
    m_attached = true;
    m_rowsStale = true;
    auto later = [this] { refreshLater(); };
    m_launcherConnections = {
        connect(launcher, &TLauncher::listingChanged, this, [this] {
            m_rowsStale = true;
            refreshLater();
        }),
        connect(launcher, &TLauncher::currentRowChanged, this, later),
        connect(launcher, &TLauncher::nextChanged, this, later),
        connect(launcher, &TLauncher::rowPassed, this, later),
        connect(launcher, &TLauncher::modeChanged, this, later),
        connect(launcher, &TLauncher::outcomeWritten, this,
                [this](const QDateTime &when, const QString &due, const QString &description, const QString &outcome) {
                    noteLastRun(when, due, description, outcome, m_lastRuns);
                    sendOutcome(when, description, outcome);
                    refreshLater();
                }),
    };
    try {
        QStringList lines = launcher->history().newestFirst(LastRunsRead);
        std::reverse(lines.begin(), lines.end());
        noteLastRuns(lines, m_lastRuns);
    } catch (const std::exception &) {
        // The table then shows no last runs from before this start.
    }
    refresh();
    if (m_pendingConfigure)
        configureLater();
    else if (m_pendingActivate)
        raiseWindow();
    m_pendingActivate = m_pendingConfigure = false;
}

// m_attached stays true, which is how the refresh at the end, and refusalBeforeWindow() later,
// know that the launcher is closing and not starting. A refresh still queued from before finds no
// launcher and publishes the same state.
void ControlService::detach()
{
    for (const QMetaObject::Connection &c : std::as_const(m_launcherConnections))
        disconnect(c);
    m_launcherConnections.clear();
    m_launcher = nullptr;
    m_window = nullptr;
    refresh();
}

void ControlService::refreshLater()
{
    // One snapshot for all that a tick changed.
    if (m_refreshQueued)
        return;
    // Stays set until refresh() runs. A tick that emits rowPassed, currentRowChanged and
    // nextChanged queues one call, which runs when control is back in the event loop.
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &ControlService::refresh, Qt::QueuedConnection);
}

void ControlService::refresh()
{
    m_refreshQueued = false;
    auto snapshot = std::make_shared<ControlSnapshot>();
    if (m_launcher) {
        const TSchedule &schedule = m_launcher->schedule();
        snapshot->state = ControlSnapshot::State::Running;
        snapshot->status = statusOf(*m_launcher);
        if (m_rowsStale || m_rowTexts.size() != schedule.todaysNum()) {
            m_rowTexts = rowsOf(*m_launcher);
            for (ControlRow &row : m_rowTexts)
                row.current = false;
            m_rowsStale = false;
        }
        snapshot->rows = m_rowTexts;
        if (schedule.row() >= 1 && schedule.row() <= snapshot->rows.size())
            snapshot->rows[schedule.row() - 1].current = true;
        snapshot->next = nextText(snapshot->status);
        snapshot->events = runTable(*m_launcher, m_launcher->storedEvents(), m_lastRuns, platform::Clock::now());
    } else {
        snapshot->state = m_attached ? ControlSnapshot::State::Closing : ControlSnapshot::State::Starting;
    }
    announce(*m_snapshot, *snapshot);
    m_snapshot = snapshot;
    m_endpoint->publish(std::move(snapshot));
}

// Compares with the previous snapshot, so a refresh that changed neither property sends nothing.
// While starting or closing there is no status worth announcing.
void ControlService::announce(const ControlSnapshot &before, const ControlSnapshot &now)
{
    if (!m_bus.isConnected() || now.state != ControlSnapshot::State::Running)
        return;
    QVariantMap changed;
    if (before.status.mode != now.status.mode)
        changed.insert(QStringLiteral("Mode"), now.status.mode);
    if (before.next != now.next)
        changed.insert(QStringLiteral("Next"), now.next);
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(control::ObjectPath, control::PropertiesInterface, QStringLiteral("PropertiesChanged"));
    // The arguments of the standard signal: the interface, the changed properties with their
    // values, and the names of those invalidated without a value. The last list is empty because
    // the values are always sent along.
    signal << control::InterfaceName << changed << QStringList();
    m_bus.send(signal);
}

void ControlService::sendOutcome(const QDateTime &when, const QString &description, const QString &outcome)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(control::ObjectPath, control::InterfaceName, QStringLiteral("OutcomeWritten"));
    signal << isoTime(when) << description << outcome;
    m_bus.send(signal);
}

ControlService::Refusal ControlService::refusalBeforeWindow() const
{
    if (m_launcher)
        return {};
    // The launcher is null both before attach() and after detach(); m_attached tells which of the
    // two it is.
    return {control::ErrorStarting, m_attached ? QStringLiteral("The launcher is closing.")
                                               : QStringLiteral("The launcher is starting; try again in a moment.")};
}

ControlService::Refusal ControlService::refusalWhileDialogOpen() const
{
    if (Refusal r = refusalBeforeWindow(); !r.error.isEmpty())
        return r;
    // While the schedule is edited a change made now would be undone or lost
    // when the edit ends.
    if (!m_launcher->isEditing())
        return {};
    const QString dialog = m_window->modalDialogTitle();
    return {control::ErrorBusy, QStringLiteral("The launcher waits for its dialog \"%1\" to be closed.")
                                    .arg(dialog.isEmpty() ? QStringLiteral("Configuration") : dialog)};
}

ControlService::Refusal ControlService::carryOut(ControlAction action, const QString &argument,
                                                const QString &token, const QString &client)
{
    if (action == ControlAction::Activate) {
        if (!token.isEmpty())
            m_activationToken = token;
        return activate(argument);
    }
    Refusal refusal = refusalWhileDialogOpen();
    if (!refusal.error.isEmpty())
        return refusal;
    const QDateTime now = platform::Clock::now();
    switch (action) {
    case ControlAction::Hold:
        guarded([&] { m_launcher->hold(now, true, client); });
        break;
    case ControlAction::Run:
        guarded([&] { m_launcher->run(now, true, client); });
        break;
    case ControlAction::Skip:
        guarded([&] { m_launcher->skip(now, true, client); });
        break;
    case ControlAction::Reload:
        // An open configuration would overwrite the new file on OK, or read
        // it on Cancel into a dialog that no longer shows it: refused above.
        guarded([&] { m_launcher->reload(now); });
        break;
    case ControlAction::Configure:
        raiseWindow();
        configureLater();
        break;
    case ControlAction::RunNow:
    case ControlAction::SkipNext:
    case ControlAction::HoldEvent:
    case ControlAction::RunEvent:
        refusal = outOfTurn(action, argument, client);
        break;
    case ControlAction::Activate:
        break;
    }
    // The answer goes after the snapshot it changed: a Status asked next
    // sees the change.
    refresh();
    return refusal;
}

ControlService::Refusal ControlService::outOfTurn(ControlAction action, const QString &event, const QString &client)
{
    Refusal refusal;
    const QDateTime now = platform::Clock::now();
    if (action == ControlAction::SkipNext) {
        const int row = rowNamed(m_launcher->schedule(), event, refusal);
        if (row > 0)
            guarded([&] { m_launcher->skipNext(row, now, client); });
        return refusal;
    }
    const int position = eventNamed(*m_launcher, event, refusal);
    if (position < 0)
        return refusal;
    // A held event is a row of the list that changed.
    m_rowsStale = true;
    if (action == ControlAction::RunNow) {
        guarded([&] { m_launcher->runNowAt(position, now, client); });
        return {};
    }
    try {
        if (action == ControlAction::HoldEvent)
            m_launcher->holdEvent(position, now, client);
        else
            m_launcher->releaseEvent(position, now, client);
    } catch (const EInOutError &e) {
        // Said to the one who asked, not only to the window.
        return {control::ErrorNotSaved,
                QStringLiteral("Done until the launcher stops, but not kept for its next start: %1")
                    .arg(QString::fromStdString(e.what()))};
    }
    return {};
}

ControlService::Refusal ControlService::activate(const QString &argument)
{
    const bool configure = control::asksForConfiguration(argument);
    raiseWindow();
    if (!m_launcher) {
        // Starting: the window comes up in front anyway; a configuration
        // asked for meanwhile opens once it is there, unless the start-up
        // one is open now.
        m_pendingActivate = true;
        // Once asked for, a configuration stays pending: a plain activation that follows does not
        // cancel it. None is noted if one is on the screen already, or it would open a second time
        // after the start.
        m_pendingConfigure = m_pendingConfigure || (configure && !configurationShowing());
    } else if (configure) {
        configureLater();
    }
    return {};
}

// Searches the application's windows because it is needed before attach(), when there is no
// launcher to ask. A form that exists but is hidden does not count.
bool ControlService::configurationShowing()

{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget *w) { return qobject_cast<const TConfForm *>(w) && w->isVisible(); });
}

void ControlService::raiseWindow()
{
    // Remains null when there is nothing to bring forward, or when a dialog has no native window
    // yet. The token is then kept for a later call.
    QWindow *front = nullptr;
    if (m_launcher) {
        m_window->raiseWindow();
        front = m_window->frontWindow();
    } else if (QWidget *dialog = QApplication::activeModalWidget()) {
        // Starting: an open dialog (the splash, a start-up configuration)
        // comes to the front in the window's place.
        dialog->raise();
        dialog->activateWindow();
        front = dialog->windowHandle();
    }
    // The desktop lets the window come forward over another program's with
    // the second start's token; with no window yet, the token waits for it.
    if (front) {
        // A token serves one activation; it is cleared so that a later request without one does
        // not present it again.
        platform::activateWindow(*front, m_activationToken);
        m_activationToken.clear();
    }
}

// Passes the request to the window directly, with no queue in between. Without a launcher it does
// nothing, which is why activate() notes the wish instead.
void ControlService::configureLater()
{
    if (m_launcher)
        m_window->openConfiguration();
}
