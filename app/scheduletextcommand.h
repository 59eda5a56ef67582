#pragma once

#include "store/globals.h"

#include <QByteArray>
#include <QString>

class ControlClient;
class QTextStream;

// qmlaunch --export, --import, --check and --edit: the schedule as text, from
// a terminal with no display. Each returns its exit code (exitcode::...).
class ScheduleTextCommand
{
public:
    // in: the operator's answers for --edit.
    ScheduleTextCommand(const QString &dataPath, ControlClient &launcher, QTextStream &in, QTextStream &out,
                        QTextStream &err);

    // file empty or "-": standard output.
    int exportTo(const QString &file);
    // file "-": standard input. Checks the whole text, then replaces the
    // schedule in one save and has a running launcher take it.
    int importFrom(const QString &file);
    int check(const QString &file);
    // As crontab -e: $VISUAL, else $EDITOR, else vi, on the text in a
    // temporary file; asks again while the text has faults.
    int edit();

private:
    bool readSchedule(TEventArray &table);
    bool readText(const QString &file, QByteArray &text);
    bool checked(const QByteArray &text, const QString &name, TEventArray &table);
    int replaceSchedule(const TEventArray &table);
    bool askAgain();

    QString m_dataPath;
    ControlClient &m_launcher;
    QTextStream &m_in;
    QTextStream &m_out;
    QTextStream &m_err;
};
