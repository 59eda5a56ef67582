#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// When the machine last booted: the "btime" line of /proc/stat (seconds since
// the epoch), in UTC. Invalid when the file is missing or its line is absent or
// damaged; callers then cannot tell a boot from none and must not assume one.
// statPath lets tests hand in a file of their own.
QDateTime bootTime(const QString &statPath = QStringLiteral("/proc/stat"));

} // namespace platform
