#include "instancelock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The lock is an open-file-description lock (F_OFD_SETLK) rather than flock:
// both belong to the open file and die with the process, but only this kind
// can be tested by another process without taking it (F_OFD_GETLK). Asking
// whether a launcher runs must never take the lock, or a launcher starting at
// that moment would believe another one runs and leave.

namespace platform {

namespace {

constexpr int KeyDigits = 16;
constexpr int Attempts = 3;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct flock wholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however long
    lock.l_pid = 0;
    return lock;
}

// A folder only this user can write to: a real directory (not a link to
// one), owned by us, not writable by anyone else.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st {};
    return lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The per-user folder under the temporary root, made 0700 when missing. One
// that someone else made, or a link, is refused: the lock must not be
// placed, or kept away, by another user.
bool ensurePrivateTmpFolder(const QByteArray &path)
{
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

// Why an opened lock file is not ours to lock, or an empty text.
QString notOwnLockFile(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return errnoText(errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    if (st.st_uid != geteuid())
        return QStringLiteral("it belongs to user %1, not to this user (%2); remove it").arg(st.st_uid).arg(geteuid());
    return {};
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

void writePid(int fd)
{
    const QByteArray text = QByteArray::number(qint64(getpid())) + '\n';
    if (ftruncate(fd, 0) == 0)
        (void)!pwrite(fd, text.constData(), size_t(text.size()), 0);
}

} // namespace

LockPlaces LockPlaces::under(const QString &root)
{
    const QString base = root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;
    LockPlaces places;
    // Where logind makes the user's runtime folder.
    places.userRuntimeDir = base + QStringLiteral("/run/user/%1").arg(geteuid());
    places.tmpRoot = base + QStringLiteral("/tmp");
    return places;
}

LockPlaces LockPlaces::forUser()
{
#ifdef QMLAUNCH_TEST_HOOKS
    // A build with the test suite only: a launcher the tests start keeps its
    // lock inside their own folder. The launcher as shipped never reads it,
    // so no variable in one environment lets a second launcher of the same
    // schedule run beside the first.
    const QString testRoot = qEnvironmentVariable("QMLAUNCH_TEST_LOCK_ROOT");
    if (!testRoot.isEmpty())
        return under(testRoot);
#endif
    return under(QStringLiteral("/"));
}

QString InstanceLock::canonicalDataPath(const QString &dataPath)
{
    const QFileInfo file(dataPath);
    QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty()) {
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        canonical = folder.isEmpty() ? QDir::cleanPath(file.absoluteFilePath())
                                     : folder + QLatin1Char('/') + file.fileName();
    }
    return canonical;
}

QString InstanceLock::keyFor(const QString &dataPath)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalDataPath(dataPath).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash.left(KeyDigits));
}

QString InstanceLock::lockFolder(const LockPlaces &places, QString *error)
{
    const QString runtime = places.userRuntimeDir;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(QFile::encodeName(runtime)))
        return QDir::cleanPath(runtime);
    const QString own = QDir::cleanPath(places.tmpRoot) + QStringLiteral("/qmlaunch-%1").arg(geteuid());
    if (ensurePrivateTmpFolder(QFile::encodeName(own)))
        return own;
    if (error)
        *error = QStringLiteral("no private folder for the lock: %1 is not there or not this user's alone, "
                                "and %2 is not a folder of this user's alone")
                     .arg(runtime, own);
    return {};
}

InstanceLock::InstanceLock(const QString &dataPath, const LockPlaces &places)
{
    const QString folder = lockFolder(places, &m_error);
    if (!folder.isEmpty())
        m_lockPath = folder + QStringLiteral("/qmlaunch-") + keyFor(dataPath) + QStringLiteral(".lock");
}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::State InstanceLock::acquire()
{
    if (m_state == State::Acquired)
        return m_state;
    if (m_lockPath.isEmpty())
        return m_state = State::Failed;
    const QByteArray path = QFile::encodeName(m_lockPath);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // Close-on-exec: a program the launcher starts must not carry the lock
        // on after the launcher has gone.
        // Non-blocking: a FIFO planted under the name must not hang the start.
        const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            m_error = QStringLiteral("cannot open the lock file %1: %2")
                          .arg(m_lockPath, errno == ELOOP ? QStringLiteral("it is a symbolic link") : errnoText(errno));
            return m_state = State::Failed;
        }
        // Checked before the lock is tried: another user's lock on the file
        // would otherwise read as "a launcher already runs".
        if (const QString why = notOwnLockFile(fd); !why.isEmpty()) {
            close(fd);
            m_error = QStringLiteral("the lock file %1 is refused: %2").arg(m_lockPath, why);
            return m_state = State::Failed;
        }
        struct flock lock = wholeFile(F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int error = errno;
            close(fd);
            if (error == EAGAIN || error == EACCES)
                return m_state = State::HeldElsewhere;
            m_error = QStringLiteral("cannot lock %1: %2").arg(m_lockPath, errnoText(error));
            return m_state = State::Failed;
        }
        // The launcher before us removes its file as it leaves; a lock on a
        // file no longer under that name guards nothing: open the name again.
        if (!sameFile(fd, path)) {
            close(fd);
            continue;
        }
        writePid(fd);
        m_fd = fd;
        return m_state = State::Acquired;
    }
    m_error = QStringLiteral("the lock file %1 keeps changing").arg(m_lockPath);
    return m_state = State::Failed;
}

void InstanceLock::release()
{
    if (m_state != State::Acquired)
        return;
    // Removed while still held, so whoever opened it meanwhile sees it is gone.
    const QByteArray path = QFile::encodeName(m_lockPath);
    if (sameFile(m_fd, path))
        unlink(path.constData());
    close(m_fd);
    m_fd = -1;
    m_state = State::Free;
}

std::optional<pid_t> InstanceLock::holder() const
{
    if (m_lockPath.isEmpty())
        return std::nullopt;
    const int fd = open(QFile::encodeName(m_lockPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    if (!notOwnLockFile(fd).isEmpty()) {
        close(fd);
        return std::nullopt;
    }
    struct flock lock = wholeFile(F_WRLCK);
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    char text[32] = {};
    const ssize_t length = held ? pread(fd, text, sizeof text - 1, 0) : 0;
    close(fd);
    if (!held)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = QByteArray(text, length > 0 ? int(length) : 0).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid_t(pid) : pid_t(0);
}

} // namespace platform
