/*
 * Reads a schedule's text from a file or stream and writes one back, turning failures into
 * EInOutError with the path, the task and a reason. Reading by path opens without blocking, checks
 * the kind and size on the open descriptor, then hands over to the stream form, which applies the
 * size limit again and refuses NUL bytes. Writing walks the links one by one, then either writes
 * into a FIFO or character device or puts a new file in the old one's place. The replacement goes
 * through a temporary file in the same folder, in a fixed order: write, set mode, sync, close,
 * rename, sync the folder.
 */
#include "textfile.h"

#include "store/ioerror.h"

#include "platform/filesync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The default argument is evaluated at the call, so a bare systemError() must come before anything
// that may change errno. Where clean-up comes first, the caller saves the number and passes it in.
QString systemError(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    return QStringLiteral("it is not a regular file");
}

const QString Reading = QStringLiteral("read the schedule text");
const QString Writing = QStringLiteral("write the schedule text");

QString tooLong()
{
    return QStringLiteral("it holds more than %1 MiB, more than any schedule's text").arg(TextFile::MaxSize >> 20);
}

void refuseNul(const QByteArray &bytes, const QString &name)
{
    // Positions are reported from 1: a NUL at index 0 is called byte 1.
    if (const qsizetype at = bytes.indexOf('\0'); at >= 0)
        throw EInOutError(name, Reading, QStringLiteral("it is no text: byte %1 is a NUL").arg(at + 1));
}

// A link's target, followed only where the link is the operator's own or no
// one else may put one there (the rule the kernel applies to sticky folders).
QString followedLink(const QString &path, const struct stat &link)
{
    const QString folder = QFileInfo(path).absolutePath();
    struct stat dir {};
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0)
        throw EInOutError(path, Writing, systemError());
    const bool othersMayWrite = (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // In a folder of mode 1777 another user's link is refused, while in one of mode 0755 it is
    // followed whoever owns it.
    if (othersMayWrite && link.st_uid != ::geteuid())
        throw EInOutError(path, Writing,
                          QStringLiteral("it is a symbolic link of another user in a folder others may write to; "
                                         "name the file it points to instead"));
    const QString target = QFileInfo(path).symLinkTarget();
    if (target.isEmpty())
        throw EInOutError(path, Writing, QStringLiteral("its link cannot be followed"));
    return target;
}

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    for (qsizetype done = 0; done < bytes.size();) {
        // write() may take fewer bytes than offered, as a pipe does, so the loop goes on from what
        // is done.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EInOutError(path, Writing, systemError());
        done += n;
    }
}

// Written into what is there: a FIFO, a terminal, /dev/null.
void writeInto(const QString &path, const QByteArray &bytes)
{
    // Neither O_CREAT nor O_TRUNC is given: a name that vanished since lstat() is an error here,
    // not a new file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(path, Writing, systemError());
    try {
        writeAll(fd, bytes, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// Read, not set and put back: umask() would change it for every thread.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

// A new file beside the old, renamed over its name: rename() replaces the name
// itself, so a link put there meanwhile is replaced, never written through.
void replaceFile(const QString &path, const QByteArray &bytes, const struct stat *old)
{
    const QFileInfo info(path);
    // The temporary file lies in the target's folder because rename() cannot cross file systems.
    // mkostemp() writes the chosen name over the X's in this buffer, which the later unlink() and
    // rename() use.
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                             + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(path, Writing, systemError());
    // The error number comes in as a value because close() and unlink() may change errno before
    // the message is made.
    const auto failed = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw EInOutError(path, Writing, systemError(error));
    };
    // The old file's mode, or what a new file would get.
    const mode_t mode = old ? (old->st_mode & 0777) : (0666 & ~currentUmask());
    try {
        writeAll(fd, bytes, path);
    } catch (...) {
        const int error = errno;
        failed(error);
    }
    // mkostemp() creates the file with mode 0600, so the wanted mode is set here. The fsync()
    // comes before the rename so that a crash does not leave the name on a file whose contents
    // never reached the disk.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        failed(errno);
    // A failed close() does not go through failed(), which would close the descriptor a second
    // time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw EInOutError(path, Writing, systemError(error));
    }
    if (std::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw EInOutError(path, Writing, systemError(error));
    }
    // At this point the new text already stands under the name; the error says only that the
    // rename may not outlast a crash.
    if (!platform::syncFolderOf(path))
        throw EInOutError(path, Writing,
                          QStringLiteral("its folder could not be written to disk: %1").arg(systemError()));
}

} // namespace

QByteArray TextFile::read(const QString &path)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the check below
    // can refuse it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(path, Reading, systemError());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString why = S_ISREG(st.st_mode) ? systemError() : kindOf(st.st_mode);
        ::close(fd);
        throw EInOutError(path, Reading, why);
    }
    if (st.st_size > MaxSize) {
        ::close(fd);
        throw EInOutError(path, Reading, tooLong());
    }
    // Once open() succeeds the QFile owns the descriptor and closes it on leaving, also when
    // read() throws.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EInOutError(path, Reading, file.errorString());
    }
    return read(file, path);
}

QByteArray TextFile::read(QIODevice &device, const QString &name)
{
    // One byte past the limit tells a text that grew, or a stream, too long.
    QByteArray bytes;
    while (bytes.size() <= MaxSize) {
        // With exactly 8388608 bytes held this asks for one more; if it comes, the loop ends and
        // the size check refuses the text.
        const QByteArray chunk = device.read(MaxSize + 1 - bytes.size());
        // An empty chunk means the end or an error; the device's error state tells them apart
        // below.
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (const auto *file = qobject_cast<QFileDevice *>(&device); file && file->error() != QFileDevice::NoError)
        throw EInOutError(name, Reading, file->errorString());
    if (bytes.size() > MaxSize)
        throw EInOutError(name, Reading, tooLong());
    refuseNul(bytes, name);
    return bytes;
}

void TextFile::write(const QString &path, const QByteArray &bytes)
{
    // Errors raised in this loop name the path as given, not the link target reached so far.
    QString target = path;
    // A chain of links, each judged where it lies; the kernel's own limit.
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(QFile::encodeName(target).constData(), &st) != 0) {
            // A missing name is a new file. This holds for a link's missing target too: the target
            // is created and the link stays.
            if (errno != ENOENT)
                throw EInOutError(path, Writing, systemError());
            return replaceFile(target, bytes, nullptr);
        }
        if (S_ISLNK(st.st_mode)) {
            // Forty links are followed; a forty-first gives ELOOP, which also ends a circle of
            // links.
            if (links == 40)
                throw EInOutError(path, Writing, systemError(ELOOP));
            target = followedLink(target, st);
            continue;
        }
        // A block device is not written into; it falls through to the refusal below.
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))
            return writeInto(target, bytes);
        if (!S_ISREG(st.st_mode))
            throw EInOutError(path, Writing, kindOf(st.st_mode));
        return replaceFile(target, bytes, &st);
    }
}
