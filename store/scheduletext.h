#pragma once

#include "store/globals.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The schedule as plain, line-based text (UTF-8) that a person can read, diff
// and edit: one block per event, every field of the record named.
//
//     # a comment
//     Event
//     Desc      Noon backup
//     Time      @12:00:00          @ time of day, + wait for
//     Days      Monday Wednesday   or "none"; Friday=2 keeps an odd byte
//     Action    launch             close notify maintenance reboot exit, or a number
//     Force     no                 yes, no, or a number 0-255
//     FileName  /usr/bin/backup
//     Params    --all
//     WorkDir   /home/me
//     View      normal             minimised maximised, or a number
//     Wait      no
//
// A time of day or a wait is HH:MM:SS, two digits each, hours 00-23, minutes
// and seconds 00-59. A time type other than the two, or a damaged time, is
// written as the bare Time text and a "TimeType N" line. In texts, "\\" is a
// backslash and "\xNN" the byte NN of Windows-1252; the writer uses it for
// control bytes, the five bytes the set leaves unassigned, invisible spaces
// and a space at either end.
//
// The text carries the whole record, so formatting a table and parsing the
// text gives back the same record images; only what no reader looks at (the
// bytes behind a text's length) is not kept.
//
// The reader is as strict as crontab: at most MAX_EVENTS events, lines ended
// by LF or CR LF (a bare CR is refused), and a text that names no event is
// refused unless it is the one written for an empty schedule (or empty).
class ScheduleText
{
public:
    struct Error
    {
        int line = 0; // 1-based
        QString what;
    };
    struct Report
    {
        QList<Error> errors;   // in line order; at most a bounded number, then one saying so
        QList<Error> warnings; // what is taken, though it may not run as meant
        QList<int> eventLines; // the line each event begins on, in text order
    };

    // The text of a table in the stored shape.
    static QByteArray format(const TEventArray &table);

    // Every error found, in line order. Only when there is none does the
    // table receive the events, in text order.
    static Report read(const QByteArray &text, TEventArray &table);
    static QList<Error> parse(const QByteArray &text, TEventArray &table);
};
