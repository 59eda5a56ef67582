#include "controlservice.h"

#include "app/errorreport.h"
#include "app/launcherwindow.h"
#include "core/launcher.h"
#include "store/eventtext.h"
#include "store/eventtext.h"
#include "config/confform.h"
#include "platform/clock.h"
#include "platform/windowactivator.h"
#include "controladaptor.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <algorithm>

namespace {

QString noEventReason(const TLauncher &launcher)
{
    const TSchedule &schedule = launcher.schedule();
    if (launcher.isConfiguring())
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

} // namespace

ControlStatus statusOf(const TLauncher &launcher, const QDateTime & /*now*/)
{
    const TSchedule &schedule = launcher.schedule();
    ControlStatus status;
    status.mode = schedule.mode() == MODE_HOLD ? control::ModeHold : control::ModeRun;
    status.waiting = schedule.isWaiting();
    status.reason = noEventReason(launcher);
    if (status.reason.isEmpty()) {
        const TSchedule::Next &next = schedule.next();
        status.description = schedule.eventAt(next.position)->Desc.toQString();
        status.time = next.text;
        if (next.state == TSchedule::NextState::WaitingForProgram)
            status.weekday = control::WeekdayWaiting;
        else
            status.weekday = DaysOfWeek[size_t(std::clamp(next.weekday, 1, 7))];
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
                     r == schedule.row() && !schedule.doneForToday()});
    }
    return rows;
}

ControlService::ControlService(const QString &dataPath, QObject *parent)
    : QObject(parent)
    , m_dataPath(dataPath)
    , m_busName(control::busNameFor(dataPath))
    , m_bus(QString())
{
    control::registerTypes();
    new ControlAdaptor(this);
}

ControlService::~ControlService()
{
    if (!m_bus.isConnected())
        return;
    m_bus.unregisterObject(control::ObjectPath);
    if (QDBusConnectionInterface *bus = m_bus.interface()) {
        bus->unregisterService(m_busName);
        bus->unregisterService(control::CommonBusName);
    }
}

ControlService::Registration ControlService::registerOn(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        m_registrationError = bus.lastError().message();
        return Registration::Failed;
    }
    QDBusConnectionInterface *daemon = bus.interface();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = daemon->registerService(
        m_busName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        const bool taken = daemon->isServiceRegistered(m_busName).value();
        m_registrationError = taken ? QStringLiteral("%1 is taken").arg(m_busName) : reply.error().message();
        return taken ? Registration::NameTaken : Registration::Failed;
    }
    m_bus = bus;
    if (!m_bus.registerObject(control::ObjectPath, this)) {
        m_registrationError = QStringLiteral("%1 is in use on this connection").arg(control::ObjectPath);
        daemon->unregisterService(m_busName);
        m_bus = QDBusConnection(QString());
        return Registration::Failed;
    }
    // Best effort: the common name goes to the next launcher in the queue
    // when its owner ends.
    daemon->registerService(control::CommonBusName, QDBusConnectionInterface::QueueService,
                            QDBusConnectionInterface::DontAllowReplacement);
    return Registration::Registered;
}

void ControlService::attach(TLauncher *launcher, TLauncherWindow *window)
{
    m_launcher = launcher;
    m_window = window;
    m_attached = true;
    if (m_pendingConfigure)
        configureLater();
    else if (m_pendingActivate)
        raiseWindow();
    m_pendingActivate = m_pendingConfigure = false;
}

void ControlService::refuse(const QString &error, const QString &text)
{
    // Direct calls (tests) get no reply to carry the error.
    if (calledFromDBus())
        sendErrorReply(error, text);
}

void ControlService::detach()
{
    m_launcher = nullptr;
    m_window = nullptr;
}

bool ControlService::refusedBeforeWindow()
{
    if (m_launcher)
        return false;
    refuse(control::ErrorStarting, m_attached ? QStringLiteral("The launcher is closing.")
                                              : QStringLiteral("The launcher is starting; try again in a moment."));
    return true;
}

bool ControlService::refusedWhileDialogOpen()
{
    if (refusedBeforeWindow())
        return true;
    // The window's own buttons cannot be pressed while one of its dialogs is
    // modal; a change made now would be undone or lost when it closes.
    const QString dialog = m_window->modalDialogTitle();
    if (dialog.isNull() && !m_launcher->isConfiguring())
        return false;
    refuse(control::ErrorBusy, QStringLiteral("The launcher waits for its dialog \"%1\" to be closed.").arg(dialog));
    return true;
}

QString ControlService::Status(QString &description, QString &time, QString &weekday, QString &reason, bool &waiting)
{
    if (refusedBeforeWindow())
        return {};
    const ControlStatus status = statusOf(*m_launcher, platform::Clock::now());
    description = status.description;
    time = status.time;
    weekday = status.weekday;
    reason = status.reason;
    waiting = status.waiting;
    return status.mode;
}

ControlRows ControlService::Rows()
{
    if (refusedBeforeWindow())
        return {};
    return rowsOf(*m_launcher);
}

void ControlService::Hold()
{
    if (!refusedWhileDialogOpen())
        guarded([this] { m_launcher->hold(platform::Clock::now(), true); });
}

void ControlService::Run()
{
    if (!refusedWhileDialogOpen())
        guarded([this] { m_launcher->run(platform::Clock::now(), true); });
}

void ControlService::Skip()
{
    if (!refusedWhileDialogOpen())
        guarded([this] { m_launcher->skip(platform::Clock::now(), true); });
}

void ControlService::Reload()
{
    // An open configuration would overwrite the new file on OK, or read it on
    // Cancel into a dialog that no longer shows it: the import waits instead.
    if (!refusedWhileDialogOpen())
        guarded([this] { m_window->reloadSchedule(); });
}

void ControlService::Configure()
{
    if (refusedWhileDialogOpen())
        return;
    raiseWindow();
    configureLater();
}

void ControlService::Activate(const QString &argument)
{
    const bool configure = control::asksForConfiguration(argument);
    if (!m_launcher) {
        // Starting: the window comes up in front anyway; a configuration
        // asked for meanwhile opens once it is there, unless the start-up
        // one is open now.
        raiseWindow();
        m_pendingActivate = true;
        m_pendingConfigure = m_pendingConfigure || (configure && !configurationShowing());
        return;
    }
    raiseWindow();
    if (configure)
        configureLater();
}

void ControlService::ActivateWithToken(const QString &argument, const QString &token)
{
    m_activationToken = token;
    Activate(argument);
}

bool ControlService::configurationShowing()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget *w) { return qobject_cast<const TConfForm *>(w) && w->isVisible(); });
}

void ControlService::raiseWindow()
{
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
        platform::activateWindow(*front, m_activationToken);
        m_activationToken.clear();
    }
}

void ControlService::configureLater()
{
    if (m_launcher)
        m_window->openConfiguration();
}
