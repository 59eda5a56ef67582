#pragma once

// The schedule as the launcher follows it: today's rows, the pointer, the
// next event and its due moment, what has run, and the waits for launched
// programs. A plain class with no widget: the launcher drives it, tests drive
// it with chosen moments.
//
// Rules. Each row becomes current in turn. A time of day is due at that time
// today (a time that does not exist that night, in a daylight-saving gap, at
// the first second after the gap); a wait is due its interval of elapsed time
// after its row became current. A due row runs at its second. A row whose
// second has passed unrun never holds back the rows after it: a forced one
// is caught up as soon as it may run, an unforced one is passed over at once,
// and the launcher writes down why. The day ends at midnight: whatever has
// not run by then did not run, and the new day's rows start from the first
// one still ahead.

#include "store/globals.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <set>
#include <vector>

class TSchedule
{
public:
    // What the next event is, as the next-event display shows it.
    enum class NextState {
        None,              // nothing listed today, and no event on a later day
        Damaged,           // the current row's time is no HH:MM:SS
        WaitingForProgram, // a wait-for row that counts once a program has ended
        At,                // due at `due`
    };

    struct Next
    {
        NextState state = NextState::None;
        QString text;       // "HH:MM:SS": the due time, or the whole interval while waiting
        int weekday = 0;    // 1 = Sunday to 7 = Saturday (At only)
        int32_t moment = 0; // seconds of the week (At only)
        QDateTime due;      // the due second (At only)
        int position = -1;  // table position of the next event, -1 for None
        bool laterDay = false; // every row of today has run or passed: a later day's first event
    };

    // Why a row whose second has passed did not run.
    enum class MissReason {
        BeforeStartUp,        // its second came before the launcher started
        DuringStartUp,        // its second passed while the launcher was starting
        OnHold,               // the schedule was held
        DuringConfiguration,  // the configuration dialog was open
        BusyOrAsleep,         // no tick saw its second: the machine was busy, asleep or its clock jumped
        PassedBeforeItsTurn,  // its second had passed when the row above let it become next
        ProgramStillRunning,  // it waited for a program that still ran when a later row came due
        PassedOver,           // a row above it waited for a program when a later row came due
        DayEnded,             // the day ended before it came due
        DamagedTime,          // its time is no HH:MM:SS
    };

    // A row of today's listing that did not run, and why.
    struct Miss
    {
        int row = 0;
        MissReason reason = MissReason::BusyOrAsleep;
        int laterRow = 0;     // ProgramStillRunning, PassedOver: the row that came due
        QDateTime laterDue;
    };

    // What the tick is to do with the current row.
    struct Step
    {
        // Run it; pass it over; it ran for this second already (the clock
        // went back, a reload): on to the next row.
        enum class Kind { Run, Pass, AlreadyRan } kind = Kind::Run;
        bool caughtUp = false; // Run: forced, and its second passed unseen
        Miss miss;             // Pass
    };

    // The run identity of a listed row: its record without the weekdays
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

    // Start-up at this moment: rows due before it passed before the launcher
    // started.
    void start(const QDateTime &now);
    QDateTime startedAt() const { return m_started; }

    int16_t mode() const { return m_mode; }
    // Holding from this moment, or running again; the stretches held are
    // remembered to tell why an event did not run.
    void setMode(int16_t mode, const QDateTime &now);
    // The configuration dialog is open from begin to end.
    void beginConfiguration(const QDateTime &now);
    void endConfiguration(const QDateTime &now);
    // Every tick, first. Returns the last tick's moment when no tick saw the
    // seconds since (the clock jumped forward, or the machine slept or was
    // busy), or when the clock went back.
    std::optional<QDateTime> noteTick(const QDateTime &now);

    // Lists the table's events of a weekday, in table order, for the given
    // date, from the start of that date. Returns false when the day has
    // more events than the grid maps (the first MAX_EVENTS are listed).
    bool listDay(int16_t day, const QDate &date);
    // Lists the same date again (the table was edited): the pointer stays on
    // the same event when it is still listed, keeping its due moment.
    bool relistDay(int16_t day, const QDate &date);
    // No rows until the next listing: the table is being replaced or edited.
    // The current event is kept for relistDay().
    void unlist();
    // Whether relistDay() found the event that was current before.
    bool keptCurrentRow() const;
    // True when the clock's date is no longer the listed one, in either
    // direction; false before anything was listed.
    bool dayChanged(const QDate &today) const;
    QDate dateShown() const { return m_dateShown; }

    int16_t todaysNum() const { return m_todaysNum; }
    int16_t dayShown() const { return m_dayShown; }
    // The table position listed in row r (1 to todaysNum()), and its event.
    int positionOfRow(int row) const { return m_gridOrder[size_t(row - 1)]; }
    const TEvent *eventOfRow(int row) const { return m_table->at(positionOfRow(row)); }
    // The events of the table, listed or not.
    int tableSize() const { return m_table ? m_table->count() : 0; }
    const TEvent *eventAt(int position) const { return m_table->at(position); }
    // The pointer: the current row, from 1. It may name no listed row when
    // nothing is listed.
    int row() const { return m_row; }
    // The table position of the current row, or -1 when nothing is current.
    int currentPosition() const;
    const TEvent *currentEvent() const;

    // The current row's due second; nothing while it waits for a program or
    // its time is damaged.
    std::optional<QDateTime> dueOfCurrentRow() const { return dueOfCurrent(); }
    // A listed row's due second, its wait counted from `since`; nothing for
    // a damaged time (or a wait with no moment to count from).
    std::optional<QDateTime> dueOfRow(int row, const QDateTime &since) const;
    // The current row became current at this moment (a wait counts from it).
    QDateTime currentSince() const { return m_since; }

    // Skip, and after every event: the pointer one row on, from this moment.
    // After the last row the day is done.
    void moveOn(const QDateTime &now);
    // The current row was passed over: the next row becomes current from
    // passedFrom(): the moment its second passed, or when it became current
    // if that was later (unless its second passed before start-up), or now
    // when its second has not come.
    void passOver(const QDateTime &now);
    QDateTime passedFrom(const QDateTime &now) const;

    // Works out the next event from the current row and keeps it.
    const Next &updateNext(const QDateTime &now);
    const Next &next() const { return m_next; }

    // What the tick is to do now with the current row, if anything. running:
    // whether the schedule runs (not on hold): a held schedule runs nothing,
    // and still passes over an unforced row whose second has gone.
    std::optional<Step> stepAt(const QDateTime &now, bool running) const;
    // The current row runs now: it is not run again for the same due second.
    void recordRun(const QDateTime &now);
    bool rowRanFor(int row, const QDateTime &due) const;

    // The next day's rows were not listed yet: the rest of the day ending,
    // each with why it did not run.
    std::vector<Miss> dayEnding(const QDateTime &now) const;

    // Why a row due at this second, that became current before it, did not
    // run; nothing when it was forced and may still be caught up.
    MissReason reasonFor(const QDateTime &due) const;

    // Each listed row's due moment today along the chain, from the moment
    // the first row became current: a time of day has its time; a wait has
    // the moment of the row above plus its wait (which may fall on the next
    // day). Nothing for a damaged time and a wait after one.
    std::vector<std::optional<QDateTime>> rowMoments(const QDateTime &from) const;
    // Puts the pointer on the first row whose moment along the chain from
    // `from` lies after `since` and that has not run (a wait counting from
    // its chained moment); the tick then passes over or catches up what has
    // gone since, as for any row. No row: the day is done.
    void positionAfter(const QDateTime &from, const QDateTime &since);
    // Points at a row that counts from `since`; a wait-for row whose due
    // moment was worked out along the chain keeps `due`.
    void pointAt(int row, const QDateTime &since, const QDateTime &due = {});
    // Every row of the listed day has run, been passed over or skipped.
    void finishDay();
    void recordRunOfRow(int row, const QDateTime &due);

    // "Wait until program has finished": the launch of this row, at this
    // moment, awaits its program; the first wait-for row after it counts
    // from the program's end.
    void awaitProgram(uint16_t instance, int launchRow, const QDateTime &launched);
    // The program has ended or was closed; true when a wait ended with it.
    bool programEnded(uint16_t instance, const QDateTime &now);
    // True when the current row waits for a program.
    bool isWaiting() const;
    // True when this row will wait for a program once it is current.
    bool waitsForProgram(int row) const { return m_waitRow == row && !m_awaited.empty(); }

    // Where the pointer stands.
    enum class Pointer {
        Unlisted,          // nothing is listed: no table, or the table is being edited
        Due,               // the current row is due at a second (or its time is damaged)
        WaitingForProgram, // the current row counts once a launched program has ended
        DayDone,           // every row of the listed day has run or been passed over
    };
    Pointer pointer() const;

    // The run identity of a listed row (1 to todaysNum()).
    const RunIdentity &identityOfRow(int row) const;

    // The due second of a time of day on a date: in a daylight-saving gap,
    // the first second after it.
    static QDateTime timeOfDayOn(const QDate &date, int secondsOfDay);

private:
    struct Stretch
    {
        QDateTime from, to; // to invalid while it lasts
        MissReason reason;
    };

    void openStretch(MissReason reason, const QDateTime &now);
    void closeStretch(MissReason reason, const QDateTime &now);
    void makeCurrent(int row, const QDateTime &since);
    std::optional<QDateTime> dueOfCurrent() const;
    // The first time-of-day row below `row` due after `after` (any, when
    // `after` is invalid); 0 when none.
    int timeOfDayRowDueAfter(int row, const QDateTime &after) const;
    int findRow(const RunIdentity &id) const;
    void setNextLaterDay(const QDateTime &now);

    const TEventArray *m_table = nullptr;
    int16_t m_mode = 0;

    // Row r lists table position m_gridOrder[r - 1]. Wider than 16 bits: a
    // hand-made file may hold more records.
    std::vector<int32_t> m_gridOrder;
    int16_t m_todaysNum = 0;
    int16_t m_dayShown = 0;
    QDate m_dateShown;
    int m_row = 1;
    bool m_done = false;
    // When the current row became current, and, for a row whose due moment
    // was worked out along the chain, that moment.
    QDateTime m_since;
    QDateTime m_anchor;
    // The current row while the table is unlisted, to find it again.
    int m_keptRow = 0;
    RunIdentity m_kept;
    QDateTime m_keptSince, m_keptAnchor;
    bool m_relistFound = false;

    QDateTime m_started;
    Next m_next;
    // The listing and date the later day's next event was worked out for.
    std::optional<std::pair<quint64, QDate>> m_laterDayFor;

    // Each event that ran, with the second it last ran for, so a repeated
    // hour or a reload never runs one event twice.
    std::vector<std::pair<RunIdentity, QDateTime>> m_ranFor;

    // The programs a wait-for row of today's listing waits for.
    int m_waitRow = 0;
    std::set<uint16_t> m_awaited;
    QDateTime m_waitSince; // when the awaited launch ran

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

    // The recent stretches in which events could not run, newest last.
    std::deque<Stretch> m_stretches;
    QDateTime m_lastTick;
};
