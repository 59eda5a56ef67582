#include "sessionwatcher.h"

#include "platform/pidfd.h"
#include "platform/procstat.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {
constexpr int kPollIntervalMs = 1000;
// A member that ends between the look at /proc and its pidfd may have
// forked another; a few more looks find it.
constexpr int kMaxLooks = 8;
} // namespace

struct SessionWatcher::Member
{
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Member()
    {
        // The notifier may be the sender of the signal that ends this member.
        if (notifier) {
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

SessionWatcher::SessionWatcher(pid_t session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    watchSession();
}

SessionWatcher::~SessionWatcher()
{
    if (m_poller) {
        m_poller->stop();
        m_poller.release()->deleteLater();
    }
}

bool SessionWatcher::isEmpty() const
{
    return m_members.empty() && !m_poller;
}

void SessionWatcher::watchSession()
{
    for (int look = 0; look < kMaxLooks && m_members.empty(); ++look) {
        const std::vector<ProcessIds> processes = processesOfSession(m_session);
        if (processes.empty())
            return;
        for (const ProcessIds &process : processes) {
            const int pidfd = openPidfd(process.pid);
            if (pidfd < 0) {
                if (errno == ESRCH)
                    continue; // ended in the meantime
                // No pidfds here: look again now and then instead.
                m_members.clear();
                m_poller = std::make_unique<QTimer>();
                connect(m_poller.get(), &QTimer::timeout, this, &SessionWatcher::poll);
                m_poller->start(kPollIntervalMs);
                return;
            }
            // The pid may have been taken by another process just now.
            if (sessionOfProcess(process.pid) != m_session) {
                ::close(pidfd);
                continue;
            }
            auto member = std::make_unique<Member>();
            member->pidfd = pidfd;
            member->notifier = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
            connect(member->notifier.get(), &QSocketNotifier::activated, this,
                    [this, pidfd] { memberEnded(pidfd); });
            m_members.push_back(std::move(member));
        }
    }
}

void SessionWatcher::memberEnded(int pidfd)
{
    std::erase_if(m_members, [pidfd](const std::unique_ptr<Member> &m) { return m->pidfd == pidfd; });
    if (!m_members.empty())
        return;
    watchSession();
    if (isEmpty())
        emit ended();
}

void SessionWatcher::poll()
{
    if (!processesOfSession(m_session).empty())
        return;
    m_poller->stop();
    m_poller.release()->deleteLater();
    emit ended();
}

} // namespace platform
