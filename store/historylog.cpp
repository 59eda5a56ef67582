#include "historylog.h"

#include "platform/paths.h"
#include "store/backwardlines.h"
#include "store/ioerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

const QString THistoryLog::FileName = QStringLiteral("history.log");
const QString THistoryLog::OperatorFileName = QStringLiteral("operator.log");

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

bool sameFile(int fd, const QString &path, struct stat &opened)
{
    struct stat named{};
    return ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The lock on the history, waited for a little at most: a launcher stopped
// while it held it must not stop the others' schedules. Where the file system
// has no locks, or the wait is over, the line is written all the same.
bool lockBriefly(int fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        ::usleep(1000);
    }
    return false;
}

// Opens the file to append and locks it against the other launchers writing
// it. Once the lock is held the name may lead to a new file (another launcher
// rotated it): then the new one is opened.
QString openLocked(QFile &file, const QString &path, struct stat &opened)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        file.close();
        file.setFileName(path);
        // Reading is only for the check before a line is replaced.
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)
            && !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return file.errorString();
        if (!lockBriefly(file.handle()) || sameFile(file.handle(), path, opened))
            break;
    }
    ::fstat(file.handle(), &opened);
    return {};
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

QString THistoryLog::pathOf(Share share) const
{
    if (share == Share::Outcomes)
        return m_path;
    return QFileInfo(m_path).path() + QLatin1Char('/') + OperatorFileName;
}

bool THistoryLog::append(const THistoryLine &line, Share share) noexcept
{
    try {
        return write(line.toBytes(), false, share);
    } catch (...) {
        return false;
    }
}

bool THistoryLog::append(const QDateTime &when, const QString &dueText, const QString &description,
                         const QString &outcome) noexcept
{
    try {
        THistoryLine line;
        line.when = when;
        line.dueText = dueText;
        line.description = description;
        line.outcome = outcome;
        return append(line);
    } catch (...) {
        return false;
    }
}

bool THistoryLog::replaceLast(const THistoryLine &line, Share share) noexcept
{
    try {
        return write(line.toBytes(), true, share);
    } catch (...) {
        return false;
    }
}

bool THistoryLog::write(const QByteArray &line, bool replacing, Share share) noexcept
{
    bool written = false;
    try {
        const QString problem = writeLine(line, replacing, share, written);
        const bool firstFailure = !problem.isEmpty() && !m_failing;
        m_failing = !problem.isEmpty();
        if (firstFailure && m_report)
            m_report(QString::fromStdString(
                EInOutError(pathOf(share), QStringLiteral("write the history"), problem).what()));
    } catch (...) {
        // Nothing of the history may reach the scheduler.
    }
    return written;
}

QString THistoryLog::writeLine(const QByteArray &line, bool replacing, Share share, bool &written)
{
    written = false;
    const QString path = pathOf(share);
    // Where it cannot be made, opening the file below says why.
    makeFolder(QFileInfo(path).absolutePath());
    // A FIFO would block the open until someone reads it.
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        return QStringLiteral("it is not a regular file");

    QFile file;
    struct stat opened{};
    if (QString problem = openLocked(file, path, opened); !problem.isEmpty())
        return problem;
    qint64 before = file.size();
    WrittenLine &lastWritten = m_last[share == Share::Operator ? 1 : 0];
    const WrittenLine last = lastWritten;
    // Only the line this log wrote last, still untouched at the file's end.
    if (replacing
        && !(last.start >= 0 && last.device == quint64(opened.st_dev) && last.inode == quint64(opened.st_ino)
             && before == last.start + last.bytes.size() && file.seek(last.start)
             && file.read(last.bytes.size()) == last.bytes))
        return {};
    QString notRotated;
    if (replacing) {
        before = last.start;
        if (!file.resize(before))
            return file.errorString();
    } else if (before > 0 && before + line.size() > RotateSize) {
        // Where the file cannot be renamed (its folder is read-only), it goes
        // on growing: better than losing lines.
        notRotated = rotate(share);
        if (notRotated.isEmpty()) {
            if (QString problem = openLocked(file, path, opened); !problem.isEmpty())
                return problem;
            before = file.size();
        }
    }

    // A short write says nothing; writing on gives the reason.
    const auto writeAll = [&file](const QByteArray &bytes) {
        for (qint64 done = 0; done < bytes.size();) {
            const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    if (!writeAll(line)) {
        const QString reason = file.errorString();
        // A cut line would run into the next one; a replaced one goes back.
        file.resize(before);
        if (replacing)
            writeAll(last.bytes);
        return reason;
    }
    lastWritten = {quint64(opened.st_dev), quint64(opened.st_ino), before, line};
    written = true;
    return notRotated;
}

QString THistoryLog::rotate(Share share) const
{
    const int files = rotatedFiles(share);
    std::error_code ignored;
    std::filesystem::remove(fsPath(rotatedPath(files, share)), ignored);
    for (int n = files - 1; n >= 1; --n)
        if (std::filesystem::exists(fsPath(rotatedPath(n, share)), ignored))
            std::filesystem::rename(fsPath(rotatedPath(n, share)), fsPath(rotatedPath(n + 1, share)), ignored);
    std::error_code error;
    std::filesystem::rename(fsPath(pathOf(share)), fsPath(rotatedPath(1, share)), error);
    if (!error)
        return {};
    return QStringLiteral("it could not be renamed to \"%1\": %2")
        .arg(rotatedPath(1, share), QString::fromLocal8Bit(error.message().c_str()));
}

namespace {

// One share's lines, newest first, across its old files, each with the
// moment it was written (a line not in the history's form takes the moment
// of the newer line before it, so it stays where it lies).
class ShareReader
{
public:
    ShareReader(const THistoryLog &log, THistoryLog::Share share)
        : m_log(log)
        , m_share(share)
        , m_moment(QDateTime::fromSecsSinceEpoch(std::numeric_limits<qint32>::max()))
    {
    }

    bool hasLine() const { return m_hasLine; }
    const QString &line() const { return m_line; }
    const QDateTime &moment() const { return m_moment; }

    // Reads the next older line; false when there is none.
    bool advance()
    {
        QByteArray bytes;
        bool cut = false;
        while (m_file <= THistoryLog::rotatedFiles(m_share)) {
            if (!m_lines)
                m_lines.emplace(m_file == 0 ? m_log.pathOf(m_share) : m_log.rotatedPath(m_file, m_share),
                                THistoryLine::MaxBytes);
            if (m_lines->previous(bytes, cut)) {
                m_line = QString::fromUtf8(bytes) + (cut ? THistoryLine::CutMark : QString());
                if (const auto parsed = THistoryLine::parse(m_line); parsed && parsed->when.isValid())
                    m_moment = parsed->when;
                return m_hasLine = true;
            }
            m_lines.reset();
            ++m_file;
        }
        return m_hasLine = false;
    }

private:
    const THistoryLog &m_log;
    THistoryLog::Share m_share;
    int m_file = 0;
    std::optional<TBackwardLines> m_lines;
    QString m_line;
    QDateTime m_moment;
    bool m_hasLine = false;
};

} // namespace

void THistoryLog::visitNewestFirst(const std::function<bool(const QString &)> &visit) const
{
    ShareReader outcomes(*this, Share::Outcomes), byOperator(*this, Share::Operator);
    outcomes.advance();
    byOperator.advance();
    while (outcomes.hasLine() || byOperator.hasLine()) {
        const bool takeOutcome =
            outcomes.hasLine() && (!byOperator.hasLine() || outcomes.moment() >= byOperator.moment());
        ShareReader &from = takeOutcome ? outcomes : byOperator;
        if (!visit(from.line()))
            return;
        from.advance();
    }
}

QStringList THistoryLog::lastLines(int count) const
{
    QStringList lines;
    if (count <= 0)
        return lines;
    visitNewestFirst([&](const QString &line) {
        lines << line;
        return lines.size() < count;
    });
    std::reverse(lines.begin(), lines.end());
    return lines;
}
