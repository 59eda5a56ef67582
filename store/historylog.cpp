#include "historylog.h"

#include "platform/paths.h"
#include "store/filesaver.h"
#include "store/ioerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <filesystem>
#include <system_error>
#include <vector>

const QString THistoryLog::FileName = QStringLiteral("history.log");

namespace {

constexpr qint64 TailChunk = 64 * 1024;

} // namespace

QString THistoryLog::asField(const QString &text)
{
    QString field = text;
    for (QChar &c : field) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return field;
}

namespace {

QByteArray lineOf(const QDateTime &when, const QString &dueText, const QString &description,
                  const QString &outcome)
{
    const QString moment = QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QStringList fields = {moment, THistoryLog::asField(dueText), THistoryLog::asField(description),
                                THistoryLog::asField(outcome)};
    return (fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
}

// Creates the folder and any missing above it, private to the user as state
// folders are meant to be.
bool makeFolder(const QString &dir)
{
    if (QFileInfo(dir).isDir())
        return true;
    const QString parent = QFileInfo(dir).absolutePath();
    if (parent == dir || !makeFolder(parent))
        return false;
    return QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || QFileInfo(dir).isDir();
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The last count whole lines of the file, oldest first, reading back from its
// end only as far as they reach.
QList<QByteArray> tailOf(const QString &path, int count)
{
    const QString operation = QStringLiteral("read the history");
    if (count <= 0 || !regularFileExists(path, operation))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(path, operation, file.errorString());
    qint64 end = file.size();
    // The break that ends the last line starts no line of its own.
    if (end > 0 && file.seek(end - 1) && file.read(1) == "\n")
        --end;
    std::vector<QByteArray> chunks; // last chunk first
    qint64 pos = end;
    qsizetype breaks = 0;
    while (pos > 0 && breaks < count) {
        const qint64 size = std::min(TailChunk, pos);
        pos -= size;
        if (!file.seek(pos))
            throw EInOutError(path, operation, file.errorString());
        QByteArray chunk = file.read(size);
        if (chunk.size() != size)
            throw EInOutError(path, operation, file.errorString());
        breaks += chunk.count('\n');
        chunks.push_back(std::move(chunk));
    }
    QByteArray text;
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
        text += *it;
    if (text.isEmpty())
        return {};
    QList<QByteArray> lines = text.split('\n');
    if (pos > 0)
        lines.removeFirst(); // begun before what was read
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

} // namespace

QString THistoryLog::defaultPath()
{
    return platform::stateDir() + QStringLiteral("qmlaunch/") + FileName;
}

THistoryLog::THistoryLog(const QString &path)
    : m_path(path)
{
}

void THistoryLog::setFailureReport(std::function<void(const QString &)> report)
{
    m_report = std::move(report);
}

bool THistoryLog::append(const QDateTime &when, const QString &dueText, const QString &description,
                         const QString &outcome) noexcept
{
    bool written = false;
    try {
        const QString problem = writeLine(lineOf(when, dueText, description, outcome), written);
        const bool firstFailure = !problem.isEmpty() && !m_failing;
        m_failing = !problem.isEmpty();
        if (firstFailure && m_report)
            m_report(QString::fromStdString(EInOutError(m_path, QStringLiteral("write the history"), problem).what()));
    } catch (...) {
        // Nothing of the history may reach the scheduler.
    }
    return written;
}

QString THistoryLog::writeLine(const QByteArray &line, bool &written) const
{
    written = false;
    // Where it cannot be made, opening the file below says why.
    makeFolder(QFileInfo(m_path).absolutePath());
    const QFileInfo info(m_path);
    // A FIFO would block the open until someone reads it.
    if (info.exists() && !info.isFile())
        return QStringLiteral("it is not a regular file");
    // Where the file cannot be renamed (its folder is read-only), it goes on
    // growing: better than losing lines.
    const QString notRotated = info.size() > 0 && info.size() + line.size() > RotateSize ? rotate() : QString();

    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return file.errorString();
    const qint64 before = file.size();
    // A short write says nothing; writing on gives the reason.
    for (qint64 done = 0; done < line.size();) {
        const qint64 n = file.write(line.constData() + done, line.size() - done);
        if (n <= 0) {
            const QString reason = file.errorString();
            // A cut line would run into the next one.
            file.resize(before);
            return reason;
        }
        done += n;
    }
    written = true;
    return notRotated;
}

QString THistoryLog::rotate() const
{
    std::error_code error;
    std::filesystem::rename(fsPath(m_path), fsPath(rotatedPath()), error);
    if (!error)
        return {};
    return QStringLiteral("it could not be renamed to \"%1\": %2")
        .arg(rotatedPath(), QString::fromLocal8Bit(error.message().c_str()));
}

QStringList THistoryLog::lastLines(int count) const
{
    QList<QByteArray> lines = tailOf(m_path, count);
    if (lines.size() < count)
        lines = tailOf(rotatedPath(), count - int(lines.size())) + lines;
    QStringList text;
    text.reserve(lines.size());
    for (const QByteArray &line : lines)
        text << QString::fromUtf8(line);
    return text;
}
