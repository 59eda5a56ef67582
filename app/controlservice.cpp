#include "controlservice.h"

#include "app/errorreport.h"
#include "app/mainform.h"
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

bool configurationOpen(const TMainForm &form)
{
    const auto *dialog = form.findChild<TConfForm *>();
    return dialog && dialog->isVisible();
}

QString noEventReason(const TMainForm &form)
{
    const TEventArray *events = form.eventArray();
    const TSchedule &schedule = form.schedule();
    if (configurationOpen(form))
        return QStringLiteral("the configuration is open");
    if (!events || events->count() == 0)
        return QStringLiteral("the schedule has no events");
    if (schedule.todaysNum() <= 0)
        return QStringLiteral("no events today");
    if (schedule.next().state == TSchedule::NextState::Damaged)
        return QStringLiteral("the time of \"%1\" is not HH:MM:SS").arg(schedule.currentEvent()->Desc.toQString());
    return {};
}

} // namespace

ControlStatus statusOf(const TMainForm &form)
{
    const TSchedule &schedule = form.schedule();
    ControlStatus status;
    status.mode = schedule.mode() == MODE_HOLD ? control::ModeHold : control::ModeRun;
    status.waiting = schedule.isWaiting();
    status.reason = noEventReason(form);
    if (status.reason.isEmpty()) {
        const TSchedule::Next &next = schedule.next();
        status.description = schedule.currentEvent()->Desc.toQString();
        status.time = next.text;
        if (next.state == TSchedule::NextState::WaitingForProgram)
            status.weekday = control::WeekdayWaiting;
        else if (schedule.missed(platform::Clock::now()))
            status.weekday = control::WeekdayMissed;
        else
            status.weekday = DaysOfWeek[size_t(std::clamp(next.weekday, 1, 7))];
    }
    return status;
}

ControlRows rowsOf(const TMainForm &form)
{
    const TSchedule &schedule = form.schedule();
    ControlRows rows;
    for (int r = 1; r <= schedule.todaysNum(); ++r) {
        const TEvent &e = *form.eventArray()->at(schedule.positionOfRow(r));
        rows.append({eventTimeText(e), eventDaysText(e), e.Desc.toQString(), r == schedule.row()});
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

void ControlService::attach(TMainForm *form)
{
    m_form = form;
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

bool ControlService::refusedBeforeWindow()
{
    if (m_form)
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
    const QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog)
        return false;
    refuse(control::ErrorBusy,
           QStringLiteral("The launcher waits for its dialog \"%1\" to be closed.").arg(dialog->windowTitle()));
    return true;
}

QString ControlService::Status(QString &description, QString &time, QString &weekday, QString &reason, bool &waiting)
{
    if (refusedBeforeWindow())
        return {};
    const ControlStatus status = statusOf(*m_form);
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
    return rowsOf(*m_form);
}

void ControlService::Hold()
{
    if (!refusedWhileDialogOpen())
        guarded([this] { m_form->operatorHold(); });
}

void ControlService::Run()
{
    if (!refusedWhileDialogOpen())
        guarded([this] { m_form->operatorRun(); });
}

void ControlService::Skip()
{
    if (!refusedWhileDialogOpen())
        guarded([this] { m_form->operatorSkip(); });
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
    if (!m_form) {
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
    if (m_form) {
        m_form->setWindowState(m_form->windowState() & ~Qt::WindowMinimized);
        m_form->show();
        m_form->raise();
        m_form->activateWindow();
    }
    // An open dialog (the splash, too) stays in front of the window it belongs to.
    if (QWidget *dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
    // The desktop lets the window come forward over another program's with
    // the second start's token; with no window yet, the token waits for it.
    QWidget *front = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_form.data();
    if (front && front->windowHandle()) {
        platform::activateWindow(*front->windowHandle(), m_activationToken);
        m_activationToken.clear();
    }
}

void ControlService::configureLater()
{
    // After the reply has gone: the configuration runs a modal dialog, and the
    // caller must not wait for the operator to close it.
    QTimer::singleShot(0, m_form, [form = m_form] {
        if (form && !QApplication::activeModalWidget())
            guarded([&form] { form->Smiley1Click(); });
    });
}
