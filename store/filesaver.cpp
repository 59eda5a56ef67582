#include "filesaver.h"

#include "platform/filesync.h"
#include "store/ioerror.h"

#include <QFile>
#include <QFileInfo>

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
    if (m_file.open(QIODevice::WriteOnly) || openInPlace())
        return;
    throw EInOutError(m_path, operation, m_file.errorString());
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
