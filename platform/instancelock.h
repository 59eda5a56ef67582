#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace platform {

// Where lock files may go, in the order they are tried. The defaults come
// from the environment; tests hand in folders of their own.
struct LockPlaces
{
    QString runtimeDir;     // $XDG_RUNTIME_DIR
    QString userRuntimeDir; // /run/user/UID, for a start without the variable
    QString tmpRoot;        // /tmp, under which a private folder is made

    static LockPlaces fromEnvironment();
};

// One launcher per data file. The lock is a file in the user's runtime folder
// named after a hash of the data file's canonical path, so it holds without a
// session bus, across displays, and whether or not the data file's folder is
// writable; the kernel drops it when the process dies, so a crash leaves no
// stale lock. It is not taken on the data file itself: saving replaces that
// file by a rename, which would drop a lock held on the old one.
class InstanceLock
{
public:
    enum class State { Free, Acquired, HeldElsewhere, Failed };

    explicit InstanceLock(const QString &dataPath, const LockPlaces &places = LockPlaces::fromEnvironment());
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock without waiting: Acquired, HeldElsewhere or Failed
    // (then error() says why).
    State acquire();
    void release();

    // Whether some launcher holds the lock, and its pid when it wrote one;
    // never takes the lock, so asking cannot keep a launcher from starting.
    std::optional<pid_t> holder() const;

    State state() const { return m_state; }
    QString error() const { return m_error; }
    QString lockPath() const { return m_lockPath; }

    // The data file's name for locks and bus names: hex digits of a hash of
    // its canonical path.
    static QString keyFor(const QString &dataPath);
    // The data file's canonical path (its folder's, when it does not exist yet).
    static QString canonicalDataPath(const QString &dataPath);
    // The first usable folder of places, made when it is the private one
    // under tmpRoot; empty with error set when none is usable.
    static QString lockFolder(const LockPlaces &places, QString *error);

private:
    QString m_lockPath;
    QString m_error;
    State m_state = State::Free;
    int m_fd = -1;
};

} // namespace platform
