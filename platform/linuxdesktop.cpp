#include "linuxdesktop.h"

#include "platform/desktopwindows.h"
#include "platform/documentopener.h"
#include "platform/instancecloser.h"
#include "platform/instancetable.h"
#include "platform/launchtarget.h"
#include "platform/logindrestarter.h"
#include "platform/notifier.h"
#include "platform/processspawner.h"
#include "platform/shellerror.h"
#include "platform/windowviewsetter.h"

#include <QProcess>

namespace platform {

LinuxDesktop::LinuxDesktop()
    : m_instances(std::make_unique<InstanceTable>())
    , m_closeGrace(InstanceCloser::kDefaultGrace)
    , m_killGrace(InstanceCloser::kDefaultGrace)
{
    connect(m_instances.get(), &InstanceTable::leaderFinished, this, &Desktop::instanceFinished);
    connect(m_instances.get(), &InstanceTable::sessionEnded, this, [this](uint16_t instance) {
        // Not at the leader's end: a forked program's window may still come.
        if (m_viewSetter)
            m_viewSetter->forget(instance);
        if (m_closer)
            m_closer->forget(instance);
        emit sessionEnded(instance);
    });
}

LinuxDesktop::~LinuxDesktop() = default;

// Opened on first use, so that a launcher that never starts anything never
// talks to the X server or the compositor.
DesktopWindows &LinuxDesktop::windows()
{
    if (!m_windows) {
        m_windows = std::make_unique<DesktopWindows>();
        m_viewSetter = std::make_unique<WindowViewSetter>(*m_windows);
        m_closer = std::make_unique<InstanceCloser>(*m_instances, *m_windows);
        m_closer->setGracePeriod(m_closeGrace);
        m_closer->setKillGracePeriod(m_killGrace);
        connect(m_closer.get(), &InstanceCloser::escalated, this, &Desktop::closeEscalated);
        connect(m_windows.get(), &DesktopWindows::routeChanged, this, &Desktop::windowRouteChanged);
    }
    return *m_windows;
}

uint16_t LinuxDesktop::shellExecute(const QString &file, const QString &params, const QString &dir,
                                    int16_t showCmd)
{
    if (m_instances->isFull())
        return ErrorOutOfMemory;
    // Watching the screen before the program starts, so that its first
    // window cannot map unseen.
    windows();
    const LaunchTarget target = LaunchTarget::resolve(file, dir);
    switch (target.kind) {
    case LaunchTarget::Kind::Program:
        // Double quotes group words; no shell, so nothing is expanded.
        return startProgram(target, file, QProcess::splitCommand(params), showCmd);
    case LaunchTarget::Kind::Document:
        // Like the shell it stands in for, a document takes no parameters.
        return openDocument(target, showCmd);
    case LaunchTarget::Kind::Failed:
        break;
    }
    return target.error;
}

uint16_t LinuxDesktop::startProgram(const LaunchTarget &target, const QString &argv0,
                                    const QStringList &arguments, int16_t showCmd)
{
    const ProcessSpawner::Result spawned = ProcessSpawner::spawn(target.path, argv0, arguments, target.workDir);
    if (spawned.pid < 0)
        return shellErrorFromErrno(spawned.error);
    return track(spawned.pid, showCmd);
}

uint16_t LinuxDesktop::openDocument(const LaunchTarget &target, int16_t showCmd)
{
    const DocumentOpener::Result opened = DocumentOpener::open(target.path, target.workDir);
    switch (opened.outcome) {
    case DocumentOpener::Result::Outcome::Started:
        return track(opened.pid, showCmd);
    case DocumentOpener::Result::Outcome::StartedWithoutProcess:
        return m_instances->addFinished();
    case DocumentOpener::Result::Outcome::NoApplication:
    case DocumentOpener::Result::Outcome::Failed:
        break;
    }
    // xdg-open knows handlers GIO does not (mailcap, the desktop's own
    // opener); in its generic mode it waits for the handler, which then
    // shares its session.
    const LaunchTarget opener = LaunchTarget::resolve(QStringLiteral("xdg-open"), target.workDir);
    if (opener.kind != LaunchTarget::Kind::Program)
        return opened.error;
    return startProgram(opener, QStringLiteral("xdg-open"), {target.path}, showCmd);
}

uint16_t LinuxDesktop::track(pid_t leader, int16_t showCmd)
{
    const uint16_t instance = m_instances->adopt(leader);
    // The leader of a session of its own: its pid is the session id.
    m_viewSetter->watch(instance, leader, showCmd);
    return instance;
}

bool LinuxDesktop::isInstanceRunning(uint16_t instance)
{
    return m_instances->isRunning(instance);
}

CloseOutcome LinuxDesktop::closeInstance(uint16_t instance)
{
    windows();
    m_instances->markClosing(instance);
    return m_closer->close(instance);
}

void LinuxDesktop::setCloseGrace(std::chrono::milliseconds grace)
{
    m_closeGrace = grace;
    if (m_closer)
        m_closer->setGracePeriod(grace);
}

void LinuxDesktop::setKillGracePeriod(std::chrono::milliseconds grace)
{
    m_killGrace = grace;
    if (m_closer)
        m_closer->setKillGracePeriod(grace);
}

qint64 LinuxDesktop::processId(uint16_t instance) const
{
    // The leader's pid is its session's id.
    return m_instances->sessionOf(instance).value_or(0);
}

void LinuxDesktop::rebootSystem()
{
    if (!m_restarter) {
        m_restarter = std::make_unique<LogindRestarter>();
        connect(m_restarter.get(), &LogindRestarter::answered, this, &Desktop::rebootAnswered);
    }
    m_restarter->reboot();
}

void LinuxDesktop::notify(const Notice &notice)
{
    if (!m_notifier) {
        m_notifier = std::make_unique<Notifier>();
        connect(m_notifier.get(), &Notifier::notDelivered, this, &Desktop::noticeNotDelivered);
    }
    m_notifier->notify(notice);
}

} // namespace platform
