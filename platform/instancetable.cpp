#include "instancetable.h"

#include "platform/pidfd.h"
#include "platform/sessionwatcher.h"
#include "platform/shellerror.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint16_t kFirstHandle = kLastShellError + 1;
// glibc 2.36 has no P_PIDFD in <sys/wait.h>.
constexpr idtype_t kIdPidfd = idtype_t(3);
constexpr int kPollIntervalMs = 250;

ProgramEnd endFrom(int waitResult, const siginfo_t &info, std::chrono::milliseconds ran)
{
    ProgramEnd end;
    end.ran = ran;
    if (waitResult != 0)
        return end; // the status is lost
    switch (info.si_code) {
    case CLD_EXITED:
        end.how = ProgramEnd::How::Exited;
        end.code = info.si_status;
        break;
    case CLD_KILLED:
    case CLD_DUMPED:
        end.how = ProgramEnd::How::Signalled;
        end.code = info.si_status;
        end.coreDumped = info.si_code == CLD_DUMPED;
        break;
    default:
        break;
    }
    return end;
}

} // namespace

struct InstanceTable::Entry
{
    pid_t leader = -1; // also the session id
    bool leaderRunning = true;
    int pidfd = -1;
    QElapsedTimer started;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poller; // only where the kernel has no pidfds
    std::unique_ptr<SessionWatcher> rest; // once the leader is gone
    // Asked to close: its end is told when its session ends.
    bool closing = false;
    std::optional<ProgramEnd> leaderEnd; // once the leader is gone
    bool leaderTold = false;

    ~Entry() { stopWatchingLeader(); }

    void stopWatchingLeader()
    {
        // The watcher may be the sender of the signal that ends the leader.
        if (notifier) {
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        if (poller) {
            poller->stop();
            poller.release()->deleteLater();
        }
        if (pidfd >= 0)
            ::close(pidfd);
        pidfd = -1;
    }
};

InstanceTable::InstanceTable(QObject *parent)
    : QObject(parent)
    , m_next(kFirstHandle)
{
}

// Children that still run are left alone: they are on their own.
InstanceTable::~InstanceTable() = default;

uint16_t InstanceTable::nextFreeHandle()
{
    // Handles go round 33..65535 so that a handle that ended recently is not
    // handed out again soon; a running one is never handed out twice.
    for (int tries = 0; tries <= 0xFFFF - kFirstHandle; ++tries) {
        const uint16_t candidate = m_next;
        m_next = m_next == 0xFFFF ? kFirstHandle : uint16_t(m_next + 1);
        if (!m_instances.count(candidate))
            return candidate;
    }
    return 0;
}

uint16_t InstanceTable::adopt(pid_t leader)
{
    const uint16_t instance = nextFreeHandle();
    if (!instance)
        return 0;
    auto entry = std::make_unique<Entry>();
    entry->leader = leader;
    entry->started.start();
    watchLeader(instance, *entry);
    m_instances.emplace(instance, std::move(entry));
    return instance;
}

uint16_t InstanceTable::addFinished()
{
    const uint16_t instance = nextFreeHandle();
    if (instance) {
        QTimer::singleShot(0, this, [this, instance] {
            ProgramEnd end;
            end.how = ProgramEnd::How::HandedOver;
            emit leaderFinished(instance, end);
            emit sessionEnded(instance);
        });
    }
    return instance;
}

void InstanceTable::watchLeader(uint16_t instance, Entry &entry)
{
    // A child that ended already is a zombie until we reap it, so its pidfd
    // still opens and reads as ready at once.
    entry.pidfd = openPidfd(entry.leader);
    if (entry.pidfd >= 0) {
        entry.notifier = std::make_unique<QSocketNotifier>(entry.pidfd, QSocketNotifier::Read);
        connect(entry.notifier.get(), &QSocketNotifier::activated, this,
                [this, instance] { reap(instance); });
        return;
    }
    entry.poller = std::make_unique<QTimer>();
    connect(entry.poller.get(), &QTimer::timeout, this, [this, instance] { reap(instance); });
    entry.poller->start(kPollIntervalMs);
}

void InstanceTable::reap(uint16_t instance)
{
    const auto it = m_instances.find(instance);
    if (it == m_instances.end() || !it->second->leaderRunning)
        return;
    Entry &entry = *it->second;
    siginfo_t info {};
    int result;
    do {
        result = entry.pidfd >= 0
            ? ::waitid(kIdPidfd, id_t(entry.pidfd), &info, WEXITED | WNOHANG)
            : ::waitid(P_PID, id_t(entry.leader), &info, WEXITED | WNOHANG);
    } while (result < 0 && errno == EINTR);
    // Still running (no status yet) unless the call failed for good.
    if (result == 0 && info.si_pid == 0)
        return;
    const ProgramEnd end = endFrom(result, info, std::chrono::milliseconds(entry.started.elapsed()));
    entry.leaderRunning = false;
    entry.leaderEnd = end;
    entry.stopWatchingLeader();
    // What the leader left in its session keeps the instance alive.
    entry.rest = std::make_unique<SessionWatcher>(entry.leader);
    const bool sessionOver = entry.rest->isEmpty();
    // A closed program's wrapper that ends while the program runs on is
    // not the program's end.
    if (!sessionOver && entry.closing) {
        connect(entry.rest.get(), &SessionWatcher::ended, this, [this, instance] { endSession(instance); });
        return;
    }
    if (sessionOver) {
        m_instances.erase(it);
    } else {
        entry.leaderTold = true;
        connect(entry.rest.get(), &SessionWatcher::ended, this, [this, instance] { endSession(instance); });
    }
    emit leaderFinished(instance, end);
    if (sessionOver)
        emit sessionEnded(instance);
}

void InstanceTable::endSession(uint16_t instance)
{
    const auto it = m_instances.find(instance);
    if (it == m_instances.end())
        return;
    std::unique_ptr<Entry> entry = std::move(it->second);
    m_instances.erase(it);
    // The watcher is the sender.
    entry->rest.release()->deleteLater();
    if (entry->closing && entry->leaderEnd) {
        ProgramEnd end = *entry->leaderEnd;
        end.sessionRan = std::chrono::milliseconds(entry->started.elapsed());
        end.firstToldBefore = entry->leaderTold;
        emit leaderFinished(instance, end);
    }
    emit sessionEnded(instance);
}

void InstanceTable::markClosing(uint16_t instance)
{
    if (const auto it = m_instances.find(instance); it != m_instances.end())
        it->second->closing = true;
}

bool InstanceTable::isFull() const
{
    return m_instances.size() > size_t(0xFFFF - kFirstHandle);
}

bool InstanceTable::isRunning(uint16_t instance) const
{
    return m_instances.count(instance) != 0;
}

std::optional<pid_t> InstanceTable::sessionOf(uint16_t instance) const
{
    const auto it = m_instances.find(instance);
    if (it == m_instances.end())
        return std::nullopt;
    return it->second->leader;
}

} // namespace platform
