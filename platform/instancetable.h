#pragma once

#include "platform/programend.h"

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace platform {

// The launched programs of this run, keyed by the 16-bit instance handles the
// launcher hands out (33 and up, so never an error code, and never a raw pid).
// Each launch is a process session of its own, and it runs while anything in
// that session runs: the leader, or what the leader left behind (a wrapper
// script's program, a forked window). The leader stays ours: it is watched
// through a pidfd and reaped with waitid the moment it ends, so there are no
// zombies and its pid (which is also its session id) cannot be reused while
// we still refer to it. A session id is not reused either while any process
// of the session lives.
class InstanceTable : public QObject
{
    Q_OBJECT

public:
    explicit InstanceTable(QObject *parent = nullptr);
    ~InstanceTable() override;

    // Takes a freshly spawned session leader into the table. Returns its
    // handle, or 0 when every handle is taken by a running instance.
    uint16_t adopt(pid_t leader);
    // A start that left no process to follow (a document handed to a running
    // application over D-Bus): a handle that is finished at once.
    uint16_t addFinished();

    // The instance is being closed: the end of its whole session is told
    // (leaderFinished, then sessionEnded), not a leader's that ends first.
    void markClosing(uint16_t instance);

    // True when no handle is left for another instance.
    bool isFull() const;
    // True while any process of the instance's session runs.
    bool isRunning(uint16_t instance) const;
    // The session of a running instance.
    std::optional<pid_t> sessionOf(uint16_t instance) const;

signals:
    // The leader has ended and was reaped; its session may still run. For an
    // instance being closed, told when its session ends (ProgramEnd::sessionRan).
    void leaderFinished(uint16_t instance, const platform::ProgramEnd &end);
    // Nothing of the session runs any more; the handle is free again.
    void sessionEnded(uint16_t instance);

private:
    struct Entry;

    uint16_t nextFreeHandle();
    void watchLeader(uint16_t instance, Entry &entry);
    void reap(uint16_t instance);
    void endSession(uint16_t instance);

    std::map<uint16_t, std::unique_ptr<Entry>> m_instances;
    uint16_t m_next;
};

} // namespace platform
