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
    // Ownership is given up here, or the unique_ptr would delete the timer at once, inside its own
    // signal.
    timer.release()->deleteLater();
}

void report(pid_t session, const CloseOutcome &outcome)
{
    if (session > 0)
        qWarning("QmLaunch: close of process session %d: %s", int(session), qPrintable(outcome.text()));
    else
        qWarning("QmLaunch: close: %s", qPrintable(outcome.text()));
}

// Every process of a session is in one of its process groups, and a process
// group never reaches beyond its session, so nothing else is hit.
bool signalSession(pid_t session, int signal)
{
    std::set<pid_t> groups;
    for (const ProcessIds &process : processesOfSession(session)) {
        // kill() with -1 would reach every process we may signal, and with 0 our own group.
        if (process.group > 1)
            groups.insert(process.group);
    }
    for (pid_t group : groups)
        ::kill(-group, signal);
    // True means that groups were found; the results of kill() are not looked at.
    return !groups.empty();
}

void dropTimer(std::map<uint16_t, std::unique_ptr<QTimer>> &timers, uint16_t instance)
{
    const auto it = timers.find(instance);
    if (it == timers.end())
        return;
    dispose(std::move(it->second));
    // The entry must go too, or the map would keep an empty pointer for the instance.
    timers.erase(it);
}

// SIGTERM to every process group of the session; false when nothing of it
// was left to signal.
bool terminate(pid_t session)
{
    return signalSession(session, SIGTERM);
}

} // namespace

InstanceCloser::InstanceCloser(InstanceTable &instances, DesktopWindows &windows, QObject *parent)
    : QObject(parent)
    , m_instances(instances)
    , m_windows(windows)
{
}

InstanceCloser::~InstanceCloser()
{
    // Closes still under way end here: no further signal is sent for them.
    for (Timers *timers : {&m_pending, &m_killing}) {
        for (auto &[instance, timer] : *timers)
            dispose(std::move(timer));
    }
}

void InstanceCloser::setGracePeriod(std::chrono::milliseconds grace)
{
    // Read when a timer starts; one already running keeps its deadline.
    m_grace = grace;
}

void InstanceCloser::setKillGracePeriod(std::chrono::milliseconds grace)
{
    m_killGrace = grace;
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
        // With nothing left to signal, the outcome stays at its default and no timer starts.
        if (terminate(*session)) {
            outcome.action = CloseOutcome::Action::Terminated;
            outcome.noRoute = m_windows.missingRoute();
            startTimer(m_killing, instance, m_killGrace, &InstanceCloser::killGraceOver);
        }
    } else {
        outcome.action = CloseOutcome::Action::AskedWindows;
        outcome.windows = int(windows.size());
        for (uint64_t window : windows) {
            // Of several routes, the last one other than X11 is reported.
            if (const QString route = m_windows.routeOf(window); route != QLatin1String("X11"))
                outcome.route = route;
            m_windows.requestClose(window);
        }
        startTimer(m_pending, instance, m_grace, &InstanceCloser::graceOver);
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
    // Order within each group is kept: tool window 7, then main windows 8 and 9, gives 8, 9, 7.
    for (const WindowDirectory::Window &window : m_windows.windowsOfSession(session))
        (window.main ? main : others).append(window.id);
    return main + others;
}

// A second close while one is pending keeps the first deadline.
void InstanceCloser::startTimer(Timers &timers, uint16_t instance, std::chrono::milliseconds after,
                                void (InstanceCloser::*over)(uint16_t))
{
    // A missing entry is created empty here and filled below.
    std::unique_ptr<QTimer> &timer = timers[instance];
    if (timer)
        return;
    timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    connect(timer.get(), &QTimer::timeout, this, [this, instance, over] { (this->*over)(instance); });
    timer->start(after);
}

void InstanceCloser::graceOver(uint16_t instance)
{
    // Dropped first, so that a later close() can start a new grace.
    dropTimer(m_pending, instance);
    const std::optional<pid_t> session = m_instances.sessionOf(instance);
    if (!session || !terminate(*session))
        return;
    startTimer(m_killing, instance, m_killGrace, &InstanceCloser::killGraceOver);
    CloseOutcome outcome;
    outcome.action = CloseOutcome::Action::TerminatedAfterGrace;
    outcome.grace = m_grace;
    report(*session, outcome);
    // Emitted last, with the kill timer in place, so a slot that calls forget() drops that as
    // well.
    emit escalated(instance, outcome);
}

// A program that ignores SIGTERM would otherwise run on for good.
void InstanceCloser::killGraceOver(uint16_t instance)
{
    dropTimer(m_killing, instance);
    const std::optional<pid_t> session = m_instances.sessionOf(instance);
    if (!session || !signalSession(*session, SIGKILL))
        return;
    CloseOutcome outcome;
    outcome.action = CloseOutcome::Action::KilledAfterGrace;
    outcome.grace = m_killGrace;
    report(*session, outcome);
    emit escalated(instance, outcome);
}

void InstanceCloser::forget(uint16_t instance)
{
    // Both can be running: a second close() that finds the windows gone sends SIGTERM while the
    // first grace still runs.
    dropTimer(m_pending, instance);
    dropTimer(m_killing, instance);
}

} // namespace platform
