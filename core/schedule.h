#pragma once

// The schedule as the launcher follows it: today's rows, the pointer, the next
// event and whether it is due, what has run, and the programs whose end it
// awaits. A plain class with no widget: the main window asks it and shows the
// answers, tests drive it with chosen moments.

#include "store/globals.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class TSchedule
{
public:
    // What the next event is, as the next-event display shows it.
    enum class NextState {
        None,        // nothing listed today
        Damaged,     // the current row's time is no HH:MM:SS
        WaitingForProgram, // a wait-for row that counts once a program has ended
        At,          // due at moment()
    };

    struct Next
    {
        NextState state = NextState::None;
        QString text;     // "HH:MM:SS": the due time, or the whole interval while waiting
        int weekday = 0;  // 1 = Sunday to 7 = Saturday (At only)
        int32_t moment = 0; // seconds of the week (At only)
        int position = -1; // table position of the current row, -1 for None
    };

    // Why the tick runs the next event now.
    enum class Due {
        No,
        AtItsSecond,  // the present second is its moment
        CaughtUp,     // forced, and its moment passed unseen
    };

    // Why a next event whose second has passed did not run.
    enum class MissReason {
        BeforeStartUp,        // its second came before the launcher started
        OnHold,               // the schedule was held
        DuringConfiguration,  // the configuration dialog was open
        BusyOrAsleep,         // no tick saw its second: the machine was busy, asleep or its clock jumped
        PassedBeforeItsTurn,  // its second had gone when the row above let it become next
    };

    // The run-once identity of a listed row: its record without the weekdays
    // (so a stored record and its split copies are the same event) and its
    // place among today's identical rows (so two identical rows are two).
    struct RunIdentity
    {
        TEvent record;
        int occurrence = 0;
        friend bool operator==(const RunIdentity &, const RunIdentity &) = default;
    };

    // The event table the rows point into; it belongs to the main window.
    void setTable(const TEventArray *table)
    {
        m_table = table;
        ++m_listing;
    }

    // Start-up at this moment: the catch-up of forced events counts from it.
    void start(const QDateTime &now);
    int32_t startMoment() const { return m_lastEvent; }

    int16_t mode() const { return m_mode; }
    // Holding from this moment, or running again; the stretches held are
    // remembered to tell why an event did not run.
    void setMode(int16_t mode, const QDateTime &now);
    // The configuration dialog is open from begin to end.
    void beginConfiguration(const QDateTime &now);
    void endConfiguration(const QDateTime &now);
    // Every tick, first: a long gap since the last tick is remembered too.
    // When the wall clock jumped since the last tick (forward by more than a
    // few seconds, or back): the last tick's moment (zone-free wall clock).
    std::optional<QDateTime> noteTick(const QDateTime &now);

    // Lists the table's events of a weekday, in table order, for the given
    // date. A listing for another date than the last starts at row 1: a row
    // number of another day's listing names nothing in this one. The same
    // date keeps the row, or row 1 when the row is no longer listed. Returns
    // false when the day has more events than the grid maps (the first
    // MAX_EVENTS are listed).
    bool listDay(int16_t day, const QDate &date);
    // No rows until the next listing: the table is being replaced or edited.
    void unlist()
    {
        m_todaysNum = 0;
        ++m_listing; // the table may change until the next listing
    }
    // True when the clock's date is no longer the listed one, in either
    // direction; false before anything was listed.
    bool dayChanged(const QDate &today) const;

    int16_t todaysNum() const { return m_todaysNum; }
    int16_t dayShown() const { return m_dayShown; }
    // The table position listed in row r (1 to todaysNum()), and its event.
    int positionOfRow(int row) const { return m_gridOrder[size_t(row - 1)]; }
    const TEvent *eventOfRow(int row) const { return m_table->at(positionOfRow(row)); }
    // The events of the table, listed or not.
    int tableSize() const { return m_table ? m_table->count() : 0; }
    // The pointer: the current row, from 1. It may name no listed row when
    // nothing is listed.
    int row() const { return m_row; }
    // The table position of the current row, or -1 when nothing is listed.
    int currentPosition() const;
    const TEvent *currentEvent() const;

    // Skip, and after every event: the pointer one row on, after the last
    // back to row 1.
    void moveOn(const QDateTime &now);

    // Works out the next event from the current row at this moment (a wait
    // counts from now) and keeps it.
    const Next &updateNext(const QDateTime &now);
    const Next &next() const { return m_next; }
    int32_t nextMoment() const { return m_next.moment; }

    // Whether the next event is due at this moment, in run mode.
    Due dueAt(const QDateTime &now) const;
    // The next event runs now: it is not run again for the same due second.
    void recordRun(const QDateTime &now);

    // The next event's second has passed, it has not run and it will not be
    // caught up: why. Nothing while it may still run, and for a row whose
    // moment an earlier round of the pointer has passed already.
    std::optional<MissReason> missed(const QDateTime &now) const;
    // True once for each event and due day: the moment to write the miss down.
    bool firstReportOfMiss(const QDateTime &now);

    // Going on from the clock instead of the pointer (after a restart, the
    // configuration dialog or a jump of the clock): what to catch up, what
    // passed unrun, and the row to go on from.
    struct ResumePlan
    {
        std::vector<int> catchUp;  // forced rows whose moment passed since, in row order
        std::vector<int> passed;   // unforced rows whose moment passed since
        int row = 1;               // the first row whose moment is still ahead
        QDateTime dueWall;         // that row's worked-out moment (zone-free wall clock)
        bool noneAhead = false;    // every row's moment has passed: row 1, its round done
        std::vector<std::optional<QDateTime>> moments; // each row's, as rowMoments() gives them
    };
    // Each listed row's moment today, as a zone-free wall-clock value: a time
    // of day has its time; a wait has the row above's moment plus its wait,
    // the first row's counts from start-up. Nothing for a damaged time, a
    // wait after one, and a moment that falls on another day.
    std::vector<std::optional<QDateTime>> rowMoments(const QDateTime &now) const;
    // ranBefore(row) says whether an earlier run of the launcher ran that
    // row today; this run's own record counts too.
    ResumePlan planResume(const QDateTime &now, const QDateTime &since,
                          const std::function<bool(int row)> &ranBefore) const;
    // Points at a row for running it out of turn (a catch-up), records it
    // as run for that moment.
    void pointAt(int row) { m_row = std::clamp<int>(row, 1, std::max<int>(m_todaysNum, 1)); }
    void recordRunOfRow(int row, const QDateTime &dueWall);
    void goOnFrom(const ResumePlan &plan, const QDateTime &now);

    // "Wait until program has finished": wait-for rows do not count while
    // any awaited program runs.
    void awaitProgram(uint16_t instance);
    // The program has ended or was closed; true when it was awaited.
    bool programEnded(uint16_t instance);
    bool isWaiting() const { return !m_awaited.empty(); }

    // The run identity of a listed row (1 to todaysNum()).
    const RunIdentity &identityOfRow(int row) const;

private:
    struct Stretch
    {
        QDateTime from, to; // wall clock; to invalid while it lasts
        MissReason reason;
    };

    bool rowRanFor(int row, const QDateTime &dueWall) const;
    bool passedInAnEarlierRound(const QDateTime &dueWall) const;
    // The wall-clock second the next event was due for.
    QDateTime dueWallClock(const QDateTime &now) const;
    void openStretch(MissReason reason, const QDateTime &now);
    void closeStretch(MissReason reason, const QDateTime &now);
    bool alreadyRunFor(const QDateTime &dueWall) const;
    bool forcedCatchUpDue(const QDateTime &now) const;

    const TEventArray *m_table = nullptr;
    int16_t m_mode = 0;

    // Row r lists table position m_gridOrder[r - 1]. Wider than 16 bits: a
    // hand-made file may hold more records.
    std::vector<int32_t> m_gridOrder;
    int16_t m_todaysNum = 0;
    int16_t m_dayShown = 0;
    QDate m_dateShown;
    int m_row = 1;
    // A wait-for row chosen from the clock comes due at its worked-out
    // moment, not at a count from now.
    QDateTime m_anchor;

    int32_t m_lastEvent = 0; // the start-up moment in seconds of the week
    Next m_next;

    // The wall-clock second of start-up, and of the last time the pointer
    // went from the last row back to the first: a forced event is caught up
    // only when its moment lies after both.
    QDateTime m_startWall;
    QDateTime m_roundStartWall;
    // Each event that ran, with the wall-clock second it last ran for, so a
    // repeated hour, a wrap of the pointer or a reload never runs one event
    // twice.
    std::vector<std::pair<RunIdentity, QDateTime>> m_ranFor;

    std::set<uint16_t> m_awaited;

    // Counts the listings, so what was worked out for one is not taken for
    // another; the last row identity worked out.
    quint64 m_listing = 0;
    struct IdentityCache
    {
        bool valid = false;
        int row = 0;
        quint64 listing = 0;
        RunIdentity id;
    };
    mutable IdentityCache m_identityCache;

    // The recent stretches in which events could not run, newest last, and
    // the misses written down, each once.
    std::deque<Stretch> m_stretches;
    QDateTime m_lastTick;
    std::vector<std::pair<RunIdentity, QDate>> m_missesReported;
};
