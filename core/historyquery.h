#pragma once

#include "core/eventhistory.h"
#include "store/historyline.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class THistoryLog;

// A question to the history, as `qmlaunch --history` asks it: the lines in a
// time range, of an event, of a class of outcome, the newest count of them.
// A line not in the history's form (a damaged file) matches only a query
// without a filter.
class THistoryQuery
{
public:
    // A line as read, and its fields where it is a history line.
    struct Found
    {
        QString text; // without the cut mark
        bool cut = false;
        std::optional<THistoryLine> line;

        static Found of(const QString &read);
    };

    QDateTime since;   // from this moment on; invalid: from the start
    QDateTime until;   // before this moment; invalid: to the end
    QString eventText; // in the description, in any case
    std::optional<TEventHistory::OutcomeClass> outcome;
    int count = 0;     // the newest count that match; 0: all

    bool isFiltered() const;
    bool matches(const Found &found) const;
    // The lines that match, oldest first. Reading back stops where the lines
    // are a day older than since (a clock set back may have mixed them).
    std::vector<Found> run(const THistoryLog &log) const;

    // "2026-12-21", "2026-12-21T08:00", "2026-12-21T08:00:05", "today",
    // "yesterday": where a range from it starts, or one up to it ends (the
    // end of that day, minute or second); nothing for another text.
    static std::optional<QDateTime> parseDate(const QString &text, bool rangeEnd, const QDate &today);
    // "started", "not-run", …: TEventHistory::outcomeClassNames.
    static std::optional<TEventHistory::OutcomeClass> parseOutcome(const QString &name);

    // Each line as a terminal shows it.
    static QString text(const Found &found);
    // One JSON object: "time" (ISO 8601 with its offset, null for a line not
    // in the history's form), "due", "event", "outcome", "classes" (the
    // --outcome names it matches), "identity" and "schedule" (null when the
    // line has none), "cut"; "text" only for a line not in the history's form.
    static QString json(const Found &found);
    // A JSON array of them, one object a line.
    static QString json(const std::vector<Found> &found);
};
