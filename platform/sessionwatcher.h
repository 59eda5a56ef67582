#pragma once

#include <QObject>
#include <memory>
#include <sys/types.h>
#include <vector>

class QTimer;

namespace platform {

// Follows what a launched program left running in its session once the
// leader is gone (the forked window of a wrapper script, a daemonised
// child) until none of it is left. These are not our children: each is
// watched through a pidfd, and when the last one ends the session is looked
// over again, since anything new in it was forked by a member that still ran.
class SessionWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SessionWatcher(pid_t session, QObject *parent = nullptr);
    ~SessionWatcher() override;

    // True when nothing of the session runs any more.
    bool isEmpty() const;

signals:
    // The last process of the session has ended (not emitted when the
    // session was empty from the start).
    void ended();

private:
    struct Member;

    void watchSession();
    void memberEnded(int pidfd);
    void poll();

    pid_t m_session;
    std::vector<std::unique_ptr<Member>> m_members;
    std::unique_ptr<QTimer> m_poller; // only where the kernel has no pidfds
};

} // namespace platform
