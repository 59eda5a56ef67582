#pragma once

// The history's event lines as tests compare them.
#include "support/tempdir.h"

#include <QFile>
#include <QStringList>

// The history's lines, oldest first, without their first `skip` fields (1: the
// moment it was written; 2: that and the event's time), without the fields
// that name the event's identity and the schedule, and without the
// launcher's own start and stop.
inline QStringList historyFields(const testsupport::TempDir &dir, int skip)
{
    QFile f(dir.file(QStringLiteral("history.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (fields.size() < 4 || fields[3].startsWith(QLatin1String("launcher ")))
            continue;
        while (fields.size() > 4 && (fields.last().startsWith(QLatin1String("id="))
                                     || fields.last().startsWith(QLatin1String("schedule="))))
            fields.removeLast();
        lines << fields.mid(skip).join(QLatin1Char('\t'));
    }
    return lines;
}
