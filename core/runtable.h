#pragma once

// The table of next and last runs (qmlaunch --list), as list-timers shows
// timers: every event of the schedule as stored, when it runs next, why
// today's row will not run, and how its last run ended.

#include "store/globals.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

class TLauncher;

struct RunTableEntry
{
    int number = 0;      // its place in the schedule's file, from 1
    TEvent event;        // as stored: its weekdays as saved
    int row = 0;         // its row in today's listing, 0 when it is not listed today
    bool current = false; // it is the next event
    // Zone-free wall clock, as the schedule's moments; none for a wait-for
    // row that is not counting yet, and for an event of no weekday.
    std::optional<QDateTime> next;
    QString notRunning;  // why today's row will not run: "passed", "missed", "damaged time",
                         // "waiting for a program"; empty otherwise
    std::optional<QDateTime> lastRun;
    QString lastOutcome;
    bool held = false;        // held one at a time: its moments pass it over
    bool skipPending = false; // today's row whose next run the operator skipped
};

// A moment as ISO 8601 with its offset from UTC: "2026-12-20T08:00:00+01:00".
QString isoTime(const QDateTime &moment);

// The newest outcome of each event, by lastRunKey().
struct LastRun
{
    QDateTime when;
    QString outcome;
};
using LastRuns = std::map<QString, LastRun>;
QString lastRunKey(const QString &dueText, const QString &description);

// From history lines, oldest first: the newest outcome of each event.
void noteLastRuns(const QStringList &historyLines, LastRuns &last);
// One outcome as it is written.
void noteLastRun(const QDateTime &when, const QString &dueText, const QString &description, const QString &outcome,
                 LastRuns &last);

// Every stored event at this moment. stored: the schedule's file as stored
// (one entry per record); the launcher tells which of them are today's rows.
std::vector<RunTableEntry> runTable(const TLauncher &launcher, const TEventArray &stored, const LastRuns &last,
                                    const QDateTime &now);

// The JSON form: one object per entry (the README names the fields).
QJsonArray runTableJson(const std::vector<RunTableEntry> &entries);

// An action's name in the JSON form and the table: "launch", "close", ...
QString actionName(int16_t action);

// One line of the table as the launcher makes it, once for many askers;
// the LEFT column is the asker's, worked out from the next run's moment.
struct ListRow
{
    QString today;  // "3", ">3" for the next event, "- (damaged time)"
    QString time;   // "@08:00:00", "+00:30:00"
    QString days;   // "every day", "Sun,Tue", "no day"
    QString next;   // "Sun 2026-12-20 08:00:00" where the launcher runs, or "-"
    std::optional<qint64> nextEpoch; // the same moment, seconds since the epoch
    QString last;
    QString outcome;
    QString action; // "launch,forced"
    QString event;  // "\"Backup\" /usr/bin/backup"

    bool operator==(const ListRow &) const = default;
};

// One object of the JSON form as a line of the table.
ListRow listRowOf(const QJsonObject &event);
// The table, as seen at this moment.
QString listText(const QList<ListRow> &rows, qint64 nowSeconds);
// How long until a moment that many seconds ahead (negative: gone):
// "in 2h 5min", "in 40s"; "now" and "5min 0s ago".
QString secondsLeftText(qint64 left);
