#include "boottime.h"

#include <QFile>

namespace platform {

namespace {

// "btime 1798145645": one number of seconds after the key, nothing else.
QDateTime parseBootLine(const QByteArray &line)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() != 2)
        return {};
    bool ok = false;
    const qint64 seconds = words[1].toLongLong(&ok);
    if (!ok || seconds <= 0)
        return {};
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

QDateTime bootTime(const QString &statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc files report no size, so atEnd() says nothing: read until a read
    // comes back empty, each line cut at a length no real line of it reaches.
    constexpr qint64 LongestLine = 64 * 1024;
    for (QByteArray line = file.readLine(LongestLine); !line.isEmpty(); line = file.readLine(LongestLine)) {
        if (line.startsWith("btime ") || line.startsWith("btime\t"))
            return parseBootLine(line);
    }
    return {};
}

} // namespace platform
