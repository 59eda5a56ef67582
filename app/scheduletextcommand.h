#pragma once

#include "store/globals.h"
#include "store/scheduletext.h"

#include <QByteArray>
#include <QString>

#include <optional>

class ControlClient;
class QTextStream;
namespace platform {
class StopSignals;
}

// qmlaunch --export, --import, --check and --edit: the schedule as text, from
// a terminal with no display. Each returns its exit code (exitcode::...).
class ScheduleTextCommand
{
public:
    // in: the operator's answers for --edit.
    ScheduleTextCommand(const QString &dataPath, ControlClient &launcher, QTextStream &in, QTextStream &out,
                        QTextStream &err);

    // file empty, "-" or /dev/stdout: standard output.
    int exportTo(const QString &file);
    // file "-": standard input. Checks the whole text, then replaces the
    // schedule in one save and has a running launcher take it.
    int importFrom(const QString &file);
    int check(const QString &file);
    // As crontab -e: $VISUAL, else $EDITOR, else vi, in this terminal, on the
    // text in a private temporary folder that goes on every way out; offers
    // to edit again while the text has faults.
    int edit();

private:
    bool readSchedule(TEventArray &table);
    QByteArray scheduleText(const TEventArray &table) const;
    std::optional<QByteArray> readText(const QString &file);
    bool checked(const QByteArray &text, const QString &name, TEventArray &table);
    void printFaults(const QString &name, const QList<ScheduleText::Error> &faults, const char *kind);
    int replaceSchedule(const TEventArray &table, const QByteArray &text);
    void keepText(const QByteArray &text);
    enum class Answer { Yes, No, Stopped };
    Answer askAgain();
    int keepEdit(const QString &path, int code);

    QString m_dataPath;
    ControlClient &m_launcher;
    QTextStream &m_in;
    QTextStream &m_out;
    QTextStream &m_err;
    platform::StopSignals *m_stops = nullptr; // during --edit
    int m_stopSignal = 0;                     // the stop signal that ended it
};
