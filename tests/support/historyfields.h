#pragma once

// The history's event lines as tests compare them.
#include "store/historylog.h"
#include "support/tempdir.h"

#include <QStringList>

#include <limits>

// The history's lines, oldest first, without their first `skip` fields (1: the
// moment it was written; 2: that and the event's time), without the fields
// that name the event's identity and the schedule, and without the
// launcher's own start and stop. Both shares of the history, as it reads them.
inline QStringList historyFields(const testsupport::TempDir &dir, int skip)
{
    QStringList lines;
    for (const QString &line :
         THistoryLog(dir.file(THistoryLog::FileName)).lastLines(std::numeric_limits<int>::max())) {
        QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 4 || fields[3].startsWith(QLatin1String("launcher ")))
            continue;
        while (fields.size() > 4 && (fields.last().startsWith(QLatin1String("id="))
                                     || fields.last().startsWith(QLatin1String("schedule="))))
            fields.removeLast();
        lines << fields.mid(skip).join(QLatin1Char('\t'));
    }
    return lines;
}
