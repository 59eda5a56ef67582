/*
 * Launches a program through posix_spawn and returns either its pid or an errno value. spawn
 * builds argv and envp as arrays of pointers into byte buffers it owns, while SpawnSetup prepares
 * the child's session, signals, directory and descriptors. An error in that setup ends the call
 * before a process exists.
 */
#include "processspawner.h"

#include "platform/childenvironment.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <vector>

namespace platform {

// Both settings take effect only with the flags SpawnSetup sets. An ignored signal would otherwise
// stay ignored across exec.
void setDefaultSignals(posix_spawnattr_t &attr)
{
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
}

namespace {

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup
{
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    int error = 0;

    explicit SpawnSetup(const QByteArray &workDir)
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
        setDefaultSignals(attr);
        // SETSID makes the child's pid its session id as well.
        error = posix_spawnattr_setflags(
            &attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (!error && !workDir.isEmpty())
            error = posix_spawn_file_actions_addchdir_np(&actions, workDir.constData());
        // Closes 3 and up in the child, leaving 0, 1 and 2.
        if (!error)
            error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

} // namespace

ProcessSpawner::Result ProcessSpawner::spawn(const QString &program, const QString &argv0,
                                             const QStringList &arguments, const QString &workDir)
{
    std::vector<QByteArray> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(QFile::encodeName(argv0));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    // Pointers into storage, which must therefore outlive the posix_spawn call. For argv0 "ls" and
    // one argument "a b" the array holds "ls", "a b" and the closing null.
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const QByteArray path = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(workDir);
    Result result;
    SpawnSetup setup(dir);
    if (setup.error) {
        result.error = setup.error;
        return result;
    }
    std::vector<QByteArray> environment = ChildEnvironment::entries();
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // glibc reports exec and chdir failures of the child here, as errno values.
    const int error = posix_spawn(&pid, path.constData(), &setup.actions, &setup.attr, argv.data(),
                                  envp.data());
    // posix_spawn returns its error instead of setting errno; the result's pid stays -1 then.
    if (error)
        result.error = error;
    else
        result.pid = pid;
    return result;
}

} // namespace platform
