#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// When the machine last booted: the "btime" line of /proc/stat (or of the
// file given, for tests); invalid when it cannot be read.
QDateTime bootTime(const QString &statPath = QStringLiteral("/proc/stat"));

} // namespace platform
