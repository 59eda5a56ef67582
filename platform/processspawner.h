#pragma once

#include <QString>
#include <QStringList>
#include <spawn.h>
#include <sys/types.h>

namespace platform {

// A started program gets every signal at its default and none blocked,
// whatever the launcher ignores (SIGPIPE) or blocks.
void setDefaultSignals(posix_spawnattr_t &attr);

// Starts a program directly (no shell) as the leader of a session of its own,
// with default signal handling, an empty signal mask and only the standard
// descriptors inherited. The caller owns the child and must reap it.
//
// Where the helper qmlaunch-standby lies beside the executable, a program
// becomes the helper that has already made its session and waits (see
// SessionStandby), and a new one is made ready for the next start; without
// it, or when it fails, the program is started with posix_spawn.
class ProcessSpawner
{
public:
    struct Result
    {
        pid_t pid = -1;
        int error = 0; // errno of the failed start (exec errors included)
    };

    static Result spawn(const QString &program, const QString &argv0, const QStringList &arguments,
                        const QString &workDir);

    static constexpr const char *StandbyHelperName = "qmlaunch-standby";
    // Another helper than the one beside the executable, made ready at once;
    // empty: none, every program is started directly. A helper waiting is ended.
    static void setStandbyHelper(const QString &program);
    // The helper waiting for the next start, or -1.
    static pid_t standbyPid();
};

} // namespace platform
