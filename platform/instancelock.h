#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace platform {

// Where the lock file may go, in the order tried. Both come from the user id
// alone, never from XDG_RUNTIME_DIR: an ssh login or a sudo -u shell may name
// another runtime folder, and its launcher must still meet the lock.
struct LockPlaces
{
    QString userRuntimeDir; // /run/user/UID, when it is this user's alone
    QString tmpRoot;        // /tmp, under which the private qmlaunch-UID is made

    // The places under root ("/" on a real system). Tests hand in a folder of
    // their own; a launcher built with the tests reads it from
    // QMLAUNCH_TEST_LOCK_ROOT, the launcher as shipped never.
    static LockPlaces under(const QString &root);
    static LockPlaces forUser();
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

    explicit InstanceLock(const QString &dataPath, const LockPlaces &places = LockPlaces::forUser());
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock without waiting: Acquired, HeldElsewhere or Failed
    // (then error() says why). A lock file that is not a regular file of this
    // user's fails: a lock another user holds on it must not pass for a
    // launcher of ours, nor keep ours from running.
    State acquire();
    void release();

    // Whether some launcher of this user's holds the lock, and its pid when it
    // wrote one; never takes the lock, so asking cannot keep a launcher from
    // starting.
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
