#pragma once

#include "platform/processspawner.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace platform {

// The session of the next program to start, made ready before it is needed.
//
// A program starts in a session of its own. Where the kernel groups each
// session for scheduling (autogroup), a new session's first turn on a fully
// loaded machine comes only at the next scheduler tick: some 4 ms more before
// the program runs. The standby is a small helper (qmlaunch-standby) started
// ahead of time; it makes its session at once and waits. A start hands it the
// program, its arguments, environment and working directory, and it becomes
// that program, so the instance is the helper's process and session.
class SessionStandby
{
public:
    explicit SessionStandby(QString helperProgram);
    // A helper still waiting ends when its socket closes.
    ~SessionStandby();
    SessionStandby(const SessionStandby &) = delete;
    SessionStandby &operator=(const SessionStandby &) = delete;

    // Starts the program through the waiting helper, with the process's
    // present environment; an empty workDir keeps the launcher's. Nothing when
    // no helper waits or it did not take the request: then start it directly.
    std::optional<ProcessSpawner::Result> start(const QByteArray &path, const std::vector<QByteArray> &argv,
                                                const QByteArray &workDir);
    // Makes a helper wait for the next start, unless one waits already.
    void prepare();

    // The helper waiting for the next start, or -1.
    pid_t helperPid() const { return m_pid; }

private:
    void dismiss();

    QString m_helper;
    pid_t m_pid = -1;
    int m_socket = -1;
    bool m_helperFailed = false;
};

} // namespace platform
