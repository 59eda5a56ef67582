#include "instancecloser.h"

#include "platform/instancetable.h"
#include "platform/procstat.h"
#include "platform/desktopwindows.h"

#include <QList>
#include <QTimer>
#include <csignal>
#include <set>

namespace platform {

namespace {

// The timer may be the sender of the signal that drops it.
void dispose(std::unique_ptr<QTimer> timer)
{
    timer->stop();
    timer.release()->deleteLater();
}

void report(pid_t session, const CloseOutcome &outcome)
{
    if (session > 0)
        qWarning("QmLaunch: close of process session %d: %s", int(session), qPrintable(outcome.text()));
    else
        qWarning("QmLaunch: close: %s", qPrintable(outcome.text()));
}

} // namespace

bool InstanceCloser::terminate(pid_t session)
{
    // A process group never reaches beyond its session, so nothing else is hit.
    std::set<pid_t> groups;
    for (const ProcessIds &process : processesOfSession(session)) {
        if (process.group > 1)
            groups.insert(process.group);
    }
    for (pid_t group : groups)
        ::kill(-group, SIGTERM);
    return !groups.empty();
}

InstanceCloser::InstanceCloser(InstanceTable &instances, DesktopWindows &windows, QObject *parent)
    : QObject(parent)
    , m_instances(instances)
    , m_windows(windows)
{
}

InstanceCloser::~InstanceCloser()
{
    for (auto &[instance, timer] : m_pending)
        dispose(std::move(timer));
}

void InstanceCloser::setGracePeriod(std::chrono::milliseconds grace)
{
    m_grace = grace;
}

CloseOutcome InstanceCloser::close(uint16_t instance)
{
    CloseOutcome outcome;
    const std::optional<pid_t> session = m_instances.sessionOf(instance);
    if (!session) {
        report(0, outcome);
        return outcome;
    }
    const QList<uint64_t> windows = windowsOfSession(*session);
    if (windows.isEmpty()) {
        if (terminate(*session)) {
            outcome.action = CloseOutcome::Action::Terminated;
            outcome.noRoute = m_windows.missingRoute();
        }
    } else {
        outcome.action = CloseOutcome::Action::AskedWindows;
        outcome.windows = int(windows.size());
        for (uint64_t window : windows) {
            if (const QString route = m_windows.routeOf(window); route != QLatin1String("X11"))
                outcome.route = route;
            m_windows.requestClose(window);
        }
        startGrace(instance);
    }
    report(*session, outcome);
    return outcome;
}

// Main windows first: asked first, a program ends as a whole, where a tool
// window or a dialog would close alone and leave the program running.
QList<uint64_t> InstanceCloser::windowsOfSession(pid_t session)
{
    QList<uint64_t> main;
    QList<uint64_t> others;
    for (const WindowDirectory::Window &window : m_windows.windowsOfSession(session))
        (window.main ? main : others).append(window.id);
    return main + others;
}

void InstanceCloser::startGrace(uint16_t instance)
{
    // A second close while the first is pending keeps the first deadline.
    std::unique_ptr<QTimer> &timer = m_pending[instance];
    if (timer)
        return;
    timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    connect(timer.get(), &QTimer::timeout, this, [this, instance] { graceOver(instance); });
    timer->start(m_grace);
}

void InstanceCloser::graceOver(uint16_t instance)
{
    forget(instance);
    const std::optional<pid_t> session = m_instances.sessionOf(instance);
    if (!session || !terminate(*session))
        return;
    CloseOutcome outcome;
    outcome.action = CloseOutcome::Action::TerminatedAfterGrace;
    outcome.grace = m_grace;
    report(*session, outcome);
    emit escalated(instance, outcome);
}

void InstanceCloser::forget(uint16_t instance)
{
    const auto it = m_pending.find(instance);
    if (it == m_pending.end())
        return;
    dispose(std::move(it->second));
    m_pending.erase(it);
}

} // namespace platform
