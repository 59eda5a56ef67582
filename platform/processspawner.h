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
};

} // namespace platform
