#include "filesaver.h"

#include "platform/filesync.h"
#include "store/ioerror.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The file a save really replaces: links followed, as QSaveFile follows them.
QString finalPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Writes bytes over the file in place; an empty text, or the reason it failed.
QString overwrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    return {};
}

} // namespace

bool regularFileExists(const QString &path, const QString &operation)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (!info.isFile())
        throw EInOutError(path, operation,
                          info.isDir() ? QStringLiteral("it is a folder, not a file")
                                       : QStringLiteral("it is not a regular file"));
    return true;
}

FileSaver::FileSaver(const QString &path, const QString &kind)
    : m_path(path)
    , m_kind(kind)
    , m_file(path)
{
}

FileSaver::~FileSaver()
{
    // Left without a commit, say by an exception: as a failure. QSaveFile alone
    // would try to delete the file it writes in place.
    if (m_file.isOpen())
        abandon();
}

void FileSaver::open()
{
    const QString operation = QStringLiteral("create the %1").arg(m_kind);
    // Throws before QSaveFile follows a link to a device and renames a file over it.
    (void)regularFileExists(m_path, operation);
    if (m_file.open(QIODevice::WriteOnly))
        return;
    if (!m_inPlaceRefused.isEmpty()) {
        const QString why = m_file.errorString();
        throw EInOutError(m_path, operation,
                          QStringLiteral("%1; it is not written in place instead, since %2").arg(why, m_inPlaceRefused));
    }
    if (openInPlace())
        return;
    throw EInOutError(m_path, operation, m_file.errorString());
}

void FileSaver::refuseInPlace(const QString &reason)
{
    m_inPlaceRefused = reason;
}

void FileSaver::copyFrom(QFile &source, qint64 offset, const QString &operation)
{
    constexpr qint64 Chunk = 1 << 20;
    if (!source.seek(offset))
        fail(operation, source.errorString());
    QByteArray buffer(Chunk, Qt::Uninitialized);
    const qint64 end = source.size();
    for (qint64 at = offset; at < end;) {
        const qint64 got = source.read(buffer.data(), std::min(Chunk, end - at));
        if (got <= 0)
            fail(operation, got < 0 ? source.errorString() : QStringLiteral("the old file ended early"));
        at += got;
        // The last chunk is written, zeros or not: it gives the file its length.
        const bool zeros = buffer[0] == 0 && std::memcmp(buffer.constData(), buffer.constData() + 1, size_t(got - 1)) == 0;
        if (zeros && at < end) {
            if (!m_file.seek(m_file.pos() + got))
                fail(operation, m_file.errorString());
        } else {
            write(buffer.constData(), got, operation);
        }
    }
}

bool FileSaver::openInPlace()
{
    const QFileInfo existing(finalPath(m_path));
    if (!existing.exists() || !existing.isWritable() || QFileInfo(existing.absolutePath()).isWritable())
        return false;
    QFile old(existing.filePath());
    if (old.open(QIODevice::ReadOnly)) {
        m_oldContents = old.readAll();
        if (old.error() != QFileDevice::NoError)
            m_oldContents.reset();
    }
    m_file.setDirectWriteFallback(true);
    m_inPlace = m_file.open(QIODevice::WriteOnly);
    return m_inPlace;
}

void FileSaver::write(const char *data, qint64 size, const QString &operation)
{
    if (m_file.write(data, size) != size)
        fail(operation, m_file.errorString());
}

QString FileSaver::abandon()
{
    if (m_file.isOpen()) {
        // Drops the temporary file; in place this only closes the file.
        m_file.cancelWriting();
        m_file.commit();
    }
    if (!m_inPlace)
        return {};
    m_inPlace = false;
    return m_oldContents ? overwrite(finalPath(m_path), *m_oldContents)
                         : QStringLiteral("they could not be read beforehand");
}

void FileSaver::fail(const QString &operation, const QString &reason)
{
    const QString notRestored = abandon();
    throw EInOutError(m_path, operation,
                      notRestored.isEmpty()
                          ? reason
                          : QStringLiteral("%1; its old contents are lost (%2)").arg(reason, notRestored));
}

void FileSaver::commit()
{
    const QString operation = QStringLiteral("save the %1").arg(m_kind);
    // Written in place, QSaveFile would not report a failed last flush.
    if (!m_file.flush())
        fail(operation, m_file.errorString());
    if (!m_file.commit())
        throw EInOutError(m_path, operation, m_file.errorString());
    if (!m_inPlace && !platform::syncFolderOf(finalPath(m_path)))
        throw EInOutError(m_path, operation,
                          QStringLiteral("its folder could not be written to disk: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
}
