#include "boottime.h"

#include <QFile>

namespace platform {

QDateTime bootTime(const QString &statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc files report no size, so atEnd() says nothing: read until a
    // read comes back empty.
    for (QByteArray line = file.readLine(4096); !line.isEmpty(); line = file.readLine(4096)) {
        line = line.trimmed();
        if (!line.startsWith("btime "))
            continue;
        bool ok = false;
        const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
        return ok && seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds) : QDateTime();
    }
    return {};
}

} // namespace platform
