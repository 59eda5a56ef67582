#pragma once

#include "app/commandline.h"
#include "app/controlinterface.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonObject>
#include <QVariantList>

class QTextStream;

// The command-line side of the control service: asks the running launcher of
// a schedule and prints short, plain answers.
class ControlClient
{
public:
    ControlClient(const QString &dataPath, const QDBusConnection &bus);

    // One of the options; returns its exit code (exitcode::...).
    int run(ControlCommand command, QTextStream &out, QTextStream &err);
    int run(const CommandLine &line, QTextStream &out, QTextStream &err);

    // A second start: asks the running launcher to bring its window forward,
    // with this start's activation token, and to open its configuration when
    // the argument contains "CONFIG".
    // Says in one line that a launcher runs: on out with 0 when it was asked,
    // on err with 1 when it cannot be reached.
    int activate(const QString &firstArgument, QTextStream &out, QTextStream &err);

    // True, having said so on err, when a launcher runs for the schedule but
    // cannot be reached on this bus to take a new one.
    bool launcherUnreachable(QTextStream &err);
    // Asks the running launcher, if one runs, to read the schedule again.
    // Done also when none runs (taken says which); Refused while its dialog is open.
    int reload(bool &taken, QTextStream &err);

private:
    QDBusMessage call(const QString &method, const QVariantList &arguments = {});
    int printStatus(QTextStream &out, QTextStream &err);
    int printStatusJson(QTextStream &out, QTextStream &err);
    int printEvents(bool json, QTextStream &out, QTextStream &err);
    int printTable(QTextStream &out, QTextStream &err);
    int oneEvent(const QString &method, const QString &event, QTextStream &out, QTextStream &err);
    int failed(const QDBusMessage &reply, QTextStream &err);
    int noLauncher(const QString &busProblem, QTextStream &err);
    bool onTheBus();

    QString m_dataPath;
    QString m_busName;
    QDBusConnection m_bus;
};

// The answers' texts, each line ending in a newline. Texts from the schedule
// show control characters escaped ("\x1b"), so none reaches the terminal raw.
QString statusText(const ControlStatus &status);
// --list: the Events document as a table, at this moment.
QString eventsText(const QJsonObject &document, const QDateTime &now);
// How long until a moment: "in 2h 5min", "in 40s"; "now" and "5min ago".
QString timeUntil(const QDateTime &moment, const QDateTime &now);
// --status --json, as asked at this moment.
QJsonObject statusJson(const ControlStatus &status, const QDateTime &asked);
