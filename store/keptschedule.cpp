/*
 * Keeps a schedule's text in a state file whose first line carries the SHA-256 of the data file.
 * Reading hashes the data file again and hands the text back only when that line matches, so a
 * changed data file makes the copy stale without anyone deleting it.
 */
#include "keptschedule.h"

#include "store/filesaver.h"
#include "store/textfile.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The first line of the kept file; the digest follows it on the same line.
constexpr char Header[] = "QmLaunch schedule text for the data file with SHA-256 ";

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

// The file name takes 16 hex digits of the digest of the absolute path, so a relative and an
// absolute name of one data file lead to the same copy. m_path is built from m_dataPath, which
// must stay declared before it.
KeptSchedule::KeptSchedule(const QString &dataPath)
    : m_dataPath(QFileInfo(dataPath).absoluteFilePath())
    // One per schedule, as there is one launcher per schedule.
    , m_path(platform::stateDir() + QStringLiteral("qmlaunch/schedule-")
             + QString::fromLatin1(digestOf(QFile::encodeName(m_dataPath)).left(16)) + QStringLiteral(".txt"))
{
}

std::optional<QByteArray> KeptSchedule::dataDigest() const
{
    QFile data(m_dataPath);
    if (!QFileInfo(m_dataPath).isFile() || !data.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // False when reading stops before the file's end; a digest of part of the data must not count.
    if (!hash.addData(&data))
        return std::nullopt;
    return hash.result().toHex();
}

std::optional<QByteArray> KeptSchedule::text() const
{
    if (!QFileInfo::exists(m_path))
        return std::nullopt;
    QByteArray kept;
    try {
        kept = TextFile::read(m_path);
    } catch (const std::exception &) {
        return std::nullopt; // a nicety: the records' own text serves
    }
    // Only the first break ends the header; later ones belong to the text, which may be empty and
    // is still returned.
    const qsizetype end = kept.indexOf('\n');
    const std::optional<QByteArray> digest = dataDigest();
    if (end < 0 || !digest || kept.left(end) != QByteArray(Header) + *digest)
        return std::nullopt;
    return kept.mid(end + 1);
}

// The data file must already be saved when this is called, as the digest is taken from the disk
// now. Without a digest nothing is written.
void KeptSchedule::keep(const QByteArray &text) const
{
    const std::optional<QByteArray> digest = dataDigest();
    if (!digest)
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray head = QByteArray(Header) + *digest + '\n';
    FileSaver file(m_path, QStringLiteral("schedule's text"));
    file.refuseInPlace(QStringLiteral("it is only a copy"));
    file.open();
    file.write(head.constData(), head.size(), QStringLiteral("keep the schedule's text"));
    file.write(text.constData(), text.size(), QStringLiteral("keep the schedule's text"));
    file.commit();
}
