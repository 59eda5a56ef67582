#include "procstat.h"

#include <QByteArray>
#include <QFile>

namespace platform {

std::optional<pid_t> sessionOfProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name in field 2 may hold spaces and parentheses; the
    // fields after it start behind the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so the session (field 6) is fields[3].
    if (fields.size() < 4)
        return std::nullopt;
    bool ok = false;
    const int session = fields.at(3).toInt(&ok);
    if (!ok || session <= 0)
        return std::nullopt;
    return pid_t(session);
}

} // namespace platform
