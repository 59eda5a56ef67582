#include "boottime.h"

#include <QFile>

namespace platform {

namespace {

// "btime 1798145645": one number of seconds after the key, nothing else.
std::optional<QDateTime> parseBootLine(const QByteArray &line)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() != 2)
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = words[1].toLongLong(&ok);
    if (!ok || seconds <= 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

std::optional<QDateTime> bootTime(const QString &statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file's size is not known ahead (/proc reports 0): line by line, each
    // cut at a length no real line of it reaches.
    constexpr qint64 LongestLine = 64 * 1024;
    // (/proc reports a size of 0, so atEnd() cannot be asked.)
    for (int lines = 0; lines < 100000; ++lines) {
        const QByteArray line = file.readLine(LongestLine);
        if (line.isEmpty())
            break;
        if (line.startsWith("btime ") || line.startsWith("btime\t"))
            return parseBootLine(line);
    }
    return std::nullopt;
}

} // namespace platform
