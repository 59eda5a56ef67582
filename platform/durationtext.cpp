/*
 * Turns a millisecond count into text of one or two units, cut down rather than rounded; a
 * negative span counts as zero.
 */
#include "durationtext.h"

#include <algorithm>

namespace platform {

QString durationText(std::chrono::milliseconds span)
{
    using namespace std::chrono;
    const qint64 ms = std::max<qint64>(0, span.count());
    // 9,999 ms is 99 whole tenths, so it reads "9.9 s".
    if (ms < 10'000)
        return QStringLiteral("%1 s").arg(double(ms / 100) / 10.0, 0, 'f', 1);
    const qint64 s = ms / 1000;
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    if (s < 86400)
        return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60);
    return QStringLiteral("%1 d %2 h").arg(s / 86400).arg(s % 86400 / 3600);
}

} // namespace platform
