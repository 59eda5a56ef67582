// The schedule's rules without a window: a table of events, a start moment,
// clock steps and operator actions, and what runs when.
#include "core/schedule.h"
#include "support/fixtures.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using fixtures::RecordSpec;
using fixtures::forced;
using fixtures::waitFor;

namespace {

// 2026-12-20 is a Sunday.
QDateTime on(int day, int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s, ms));
}
// Days of the month; the weekday in an event's list is the day less 19, so Monday the 21st is 2.
constexpr int Mon = 21, Tue = 22, Wed = 23, Fri = 25;

// Weekdays count from Sunday as 1 to Saturday as 7; other values would write outside the array.
// The file name repeats the description, which is how a close event finds its program in the
// Driver.
RecordSpec ev(std::string desc, std::string time, std::initializer_list<int> weekdays, int16_t action = CMD_LAUNCH)
{
    RecordSpec s;
    s.desc = std::move(desc);
    s.time = std::move(time);
    s.action = action;
    s.fileName = s.desc;
    for (int d : weekdays)
        s.days[d - 1] = 1;
    return s;
}

// Marks a launch whose program the schedule awaits before it counts a following wait.
RecordSpec waited(RecordSpec s)
{
    s.wait = 1;
    return s;
}

// Drives a schedule as the main window's handlers do, and records what runs.
// Launched programs run until the script ends them; a close event ends the
// program of its description.
class Driver
{
public:
    // Events are read from binary records, as in a table file. The schedule is given a pointer to
    // this object's own table, so a Driver must not be copied or moved.
    explicit Driver(const std::vector<RecordSpec> &events)
    {
        for (const RecordSpec &fields : events) {
            const QByteArray image = fixtures::record(fields);
            auto e = std::make_unique<TEvent>();
            e->readFrom(std::span<const uint8_t, TEvent::RecordSize>(
                reinterpret_cast<const uint8_t *>(image.constData()), TEvent::RecordSize));
            table.append(std::move(e));
        }
        schedule.setTable(&table);
    }

    // The day is listed before the mode is set, and the next event is worked out last, so next()
    // can be asked before the first tick.
    void start(const QDateTime &now)
    {
        schedule.start(now);
        schedule.listDay(int16_t(weekday(now)), now.date());
        schedule.setMode(MODE_RUN, now);
        schedule.updateNext(now);
    }

    // One step of the clock, running at most one row. The order matters: note the tick, list a new
    // day, stop on hold, and only then ask what is due.
    void tick(const QDateTime &now)
    {
        // Comes before the early returns, so a tick on hold or with nothing due is noted too and
        // doesn't look like a gap.
        schedule.noteTick(now);
        // Done before the due check, so that a row at the very start of a new day can run in this
        // same tick.
        if (schedule.dayChanged(now.date())) {
            schedule.listDay(int16_t(weekday(now)), now.date());
            schedule.updateNext(now);
        }
        // On hold nothing runs and the pointer stays, but the display of the next event is kept up
        // to date.
        if (schedule.mode() == MODE_HOLD) {
            schedule.updateNext(now);
            return;
        }
        if (schedule.dueAt(now) == TSchedule::Due::No)
            return;
        // A copy, so that the event stays usable whatever the calls below do to the current row.
        const TEvent e = *schedule.currentEvent();
        schedule.recordRun(now);
        // Milliseconds are dropped, so a run half a second late would read the same.
        ran << now.toString(QStringLiteral("ddd HH:mm:ss ")) + e.Desc.toQString();
        if (e.Action == CMD_LAUNCH) {
            const uint16_t instance = nextInstance++;
            // Keyed in upper case, so names match in any case. A second launch of the same
            // description replaces the first one's number.
            running[e.Desc.toQString().toUpper()] = instance;
            if (e.Wait == 1)
                schedule.awaitProgram(instance);
        } else if (e.Action == CMD_CLOSE) {
            // The close event's file name is looked up among the descriptions. If no such program
            // runs, nothing is ended and the row still counts as run.
            const auto it = running.find(e.FileName.toQString().toUpper());
            if (it != running.end()) {
                schedule.programEnded(it->second);
                running.erase(it);
            }
        }
        // Moves on after a run by the same path as the operator's skip.
        skip(now);
    }

    // Every half second from a to b, both included; actions at chosen moments.
    void run(const QDateTime &a, const QDateTime &b, const std::map<QDateTime, std::function<void()>> &actions = {})
    {
        // An action runs before the tick of its moment. It is found by the exact time, so it must
        // lie on a half-second step from the start or it is passed over.
        for (QDateTime t = a; t <= b; t = t.addMSecs(500)) {
            if (const auto it = actions.find(t); it != actions.end())
                it->second();
            tick(t);
        }
    }

    void skip(const QDateTime &now)
    {
        schedule.moveOn(now);
        schedule.updateNext(now);
    }
    // A name that isn't running fails the test and leaves this method early, before the missing
    // entry is used.
    void programEnds(const QString &desc, const QDateTime &now)
    {
        const auto it = running.find(desc.toUpper());
        ASSERT_NE(it, running.end()) << qPrintable(desc);
        // The next event is worked out anew if this program's end changed the wait.
        if (schedule.programEnded(it->second))
            schedule.updateNext(now);
        running.erase(it);
    }

    // Qt counts Monday as 1 to Sunday as 7; this turns Sunday into 1, Monday into 2 and Saturday
    // into 7.
    static int weekday(const QDateTime &t) { return t.date().dayOfWeek() % 7 + 1; }

    TEventArray table;
    TSchedule schedule;
    QStringList ran;
    std::map<QString, uint16_t> running;
    uint16_t nextInstance = 33;
};

} // namespace

// The awaited program runs from 23:59:58 to 00:00:18. "Tue first" comes due in between and must
// run on time, although the wait began the day before.
TEST(Schedule, AWaitedJobOverMidnightLosesNoEventOfTheNewDay)
{
    Driver d({waited(ev("Long job", "23:59:58", {2})), forced(ev("Tue first", "00:00:05", {3})),
              ev("Tue second", "00:00:30", {3})});
    d.start(on(Mon, 23, 59, 48));
    d.run(on(Mon, 23, 59, 48), on(Tue, 0, 1, 0),
          {{on(Tue, 0, 0, 18), [&d] { d.programEnds("Long job", on(Tue, 0, 0, 18)); }}});
    EXPECT_EQ(d.ran, (QStringList{"Mon 23:59:58 Long job", "Tue 00:00:05 Tue first", "Tue 00:00:30 Tue second"}));
}

TEST(Schedule, AWaitedProgramThatNeverEndsHoldsBackNoTimeOfDayAndItsCloseEndsTheWait)
{
    RecordSpec close = forced(ev("Close BBS", "08:00:10", {2}, CMD_CLOSE));
    // Names the program to end, as ev() had set the file name to "Close BBS".
    close.fileName = "BBS";
    Driver d({waited(ev("BBS", "08:00:05", {2})), close, forced(ev("After", "08:00:12", {2})),
              waitFor(ev("Chain", "00:00:20", {2}))});
    d.start(on(Mon, 8, 0, 0));
    d.run(on(Mon, 8, 0, 0), on(Mon, 8, 1, 0));
    // "After" runs while no wait is open, so "Chain" counts its 20 s from 08:00:12 and not from
    // the close at 08:00:10.
    EXPECT_EQ(d.ran, (QStringList{"Mon 08:00:05 BBS", "Mon 08:00:10 Close BBS", "Mon 08:00:12 After",
                                  "Mon 08:00:32 Chain"}));
    EXPECT_FALSE(d.schedule.isWaiting());
}

// The job runs for four minutes, so the 10 s start at 08:04:00 and end at 08:04:10, not at
// 08:00:10.
TEST(Schedule, AWaitForRowCountsFromTheEndOfTheAwaitedProgram)
{
    Driver d({waited(ev("job", "08:00:00", {2})), waitFor(ev("then", "00:00:10", {2}))});
    d.start(on(Mon, 7, 59, 0));
    d.run(on(Mon, 7, 59, 0), on(Mon, 8, 0, 1));
    ASSERT_EQ(d.schedule.next().state, TSchedule::NextState::WaitingForProgram);
    EXPECT_EQ(d.schedule.next().text, "00:00:10") << "the whole interval until the program ends";
    d.run(on(Mon, 8, 0, 1, 500), on(Mon, 8, 5, 0),
          {{on(Mon, 8, 4, 0), [&d] { d.programEnds("job", on(Mon, 8, 4, 0)); }}});
    EXPECT_EQ(d.ran, (QStringList{"Mon 08:00:00 job", "Mon 08:04:10 then"}));
}

// The skip passes over "then" but doesn't end the wait for "job". "fixed" has a time of day and
// runs at 09:00:00 regardless; "after fixed" must wait for the job's end at 09:00:20 and runs 5 s
// later.
TEST(Schedule, SkipDuringAWaitMovesOnAndTheWaitStays)
{
    Driver d({waited(ev("job", "08:00:00", {2})), waitFor(ev("then", "00:00:10", {2})),
              ev("fixed", "09:00:00", {2}), waitFor(ev("after fixed", "00:00:05", {2}))});
    d.start(on(Mon, 7, 59, 0));
    d.run(on(Mon, 7, 59, 0), on(Mon, 8, 1, 0), {{on(Mon, 8, 0, 30), [&d] { d.skip(on(Mon, 8, 0, 30)); }}});
    EXPECT_EQ(d.schedule.row(), 3);
    d.run(on(Mon, 8, 1, 0, 500), on(Mon, 9, 0, 30),
          {{on(Mon, 9, 0, 20), [&d] { d.programEnds("job", on(Mon, 9, 0, 20)); }}});
    EXPECT_EQ(d.ran, (QStringList{"Mon 08:00:00 job", "Mon 09:00:00 fixed", "Mon 09:00:25 after fixed"}));
}

// Ticks stop at 02:00:01 with the pointer on row 3. If the pointer kept its row number, Tuesday
// would begin at "t3" and lose "t1" and "t2".
TEST(Schedule, ANewDayStartsAtRowOne)
{
    // Monday ends on its third row, whose second the machine missed.
    Driver d({ev("a", "01:00:00", {2}), ev("b", "02:00:00", {2}), ev("c", "23:59:59", {2}),
              forced(ev("t1", "00:00:05", {3})), ev("t2", "00:00:10", {3}), ev("t3", "00:00:15", {3})});
    d.start(on(Mon, 0, 59, 0));
    d.run(on(Mon, 0, 59, 0), on(Mon, 2, 0, 1));
    d.run(on(Tue, 0, 0, 0), on(Tue, 0, 1, 0));
    EXPECT_EQ(d.ran, (QStringList{"Mon 01:00:00 a", "Mon 02:00:00 b", "Tue 00:00:05 t1", "Tue 00:00:10 t2",
                                  "Tue 00:00:15 t3"}));
}

// The wait would end at 00:30:00 on Tuesday, the very second of Tuesday's own row, so the result
// shows which of the two ran.
TEST(Schedule, AWaitStillCountingAtMidnightDoesNotRunTheNextDay)
{
    Driver d({waitFor(ev("w", "01:00:00", {2})), ev("tue", "00:30:00", {3})});
    d.start(on(Mon, 23, 30, 0));
    d.run(on(Mon, 23, 30, 0), on(Tue, 1, 0, 0));
    EXPECT_EQ(d.ran, (QStringList{"Tue 00:30:00 tue"}));
}

TEST(Schedule, AnyChangeOfDateListsTheNewDayForwardOrBack)
{
    struct Case { const char *name; QDateTime from, to; int16_t dayShown; QStringList ran; };
    // The first case lands on Monday the 28th. Its weekday is lower than Friday's, as in a step
    // back, so comparing weekdays couldn't tell the two apart. The last case lands on Friday an
    // hour after its row, so nothing runs.
    const Case cases[] = {
        {"forward over a weekend", on(Fri, 23, 0, 0), QDateTime(QDate(2026, 12, 28), QTime(10, 0, 0)), 2,
         {"Mon 10:00:05 mon"}},
        {"back to a lower weekday", on(Wed, 10, 0, 0), on(Mon, 10, 0, 0), 2, {"Mon 10:00:05 mon"}},
        {"back from Saturday", QDateTime(QDate(2026, 12, 26), QTime(10, 0, 0)), on(Fri, 10, 0, 0), 6, {}},
    };
    for (const Case &c : cases) {
        Driver d({ev("mon", "10:00:05", {2}), ev("fri", "09:00:00", {6})});
        d.start(c.from);
        // One tick on the old date, so that the next one brings the change.
        d.tick(c.from);
        d.run(c.to, c.to.addSecs(10));
        EXPECT_EQ(d.schedule.dayShown(), c.dayShown) << c.name;
        EXPECT_EQ(d.ran, c.ran) << c.name;
    }
}

// The damaged row is the first one and the pointer stays on it, so "good" doesn't run at 08:00:00
// either.
TEST(Schedule, DamagedAndOutOfRangeTimesNeverComeDue)
{
    for (const char *time : {"24:30:00", "08:60:00", "ab:cd:ef"}) {
        Driver d({ev("bad", time, {2}), ev("good", "08:00:00", {2})});
        d.start(on(Mon, 7, 0, 0));
        EXPECT_EQ(d.schedule.next().state, TSchedule::NextState::Damaged) << time;
        d.run(on(Mon, 7, 0, 0), on(Mon, 8, 0, 1));
        EXPECT_TRUE(d.ran.isEmpty()) << time;
    }
}

// Asks at 08:00:05 why the current row didn't run. An empty reason means that the row isn't
// missed: it ran, was caught up, or the pointer has come round to it again.
TEST(Schedule, AMissedEventSaysWhyOnceADay)
{
    using R = TSchedule::MissReason;
    // Each case may have a quiet stretch from 07:59:00 to 08:00:03 in which no
    // tick comes, with what happens at its start and its end.
    struct Quiet
    {
        std::function<void(Driver &, const QDateTime &)> begin, end;
    };
    struct Case
    {
        const char *name;
        std::vector<RecordSpec> events;
        QDateTime start;
        // Left empty, ticks come without a gap.
        std::optional<Quiet> quiet;
        std::optional<R> reason; // at 08:00:05
    };
    const Quiet held{[](Driver &d, const QDateTime &t) { d.schedule.setMode(MODE_HOLD, t); },
                     [](Driver &d, const QDateTime &t) { d.schedule.setMode(MODE_RUN, t); }};
    // The list is dropped while the dialog is open, so the end has to list the day again, 2 being
    // Monday, before the next event is worked out.
    const Quiet configured{[](Driver &d, const QDateTime &t) {
                               d.schedule.beginConfiguration(t);
                               d.schedule.unlist();
                           },
                           [](Driver &d, const QDateTime &t) {
                               d.schedule.endConfiguration(t);
                               d.schedule.listDay(2, t.date());
                               d.schedule.updateNext(t);
                           }};
    // Nothing is called at either end; the missing ticks alone must lead to the reason.
    const Quiet asleep{[](Driver &, const QDateTime &) {}, [](Driver &, const QDateTime &) {}};
    const Case cases[] = {
        {"started before it", {ev("x", "08:00:00", {2})}, on(Mon, 7, 0, 0), {}, std::nullopt},
        {"before start-up", {ev("x", "08:00:00", {2})}, on(Mon, 8, 0, 1), {}, R::BeforeStartUp},
        {"forced before start-up", {forced(ev("x", "08:00:00", {2}))}, on(Mon, 8, 0, 1), {}, R::BeforeStartUp},
        {"on hold", {ev("x", "08:00:00", {2})}, on(Mon, 7, 0, 0), held, R::OnHold},
        {"forced on hold is caught up", {forced(ev("x", "08:00:00", {2}))}, on(Mon, 7, 0, 0), held, std::nullopt},
        {"configuring", {ev("x", "08:00:00", {2})}, on(Mon, 7, 0, 0), configured, R::DuringConfiguration},
        {"asleep", {ev("x", "08:00:00", {2})}, on(Mon, 7, 0, 0), asleep, R::BusyOrAsleep},
        {"the row above ran later", {ev("a", "07:59:50", {2}), ev("b", "07:59:40", {2})}, on(Mon, 7, 0, 0), {},
         R::PassedBeforeItsTurn},
        {"after the pointer came round", {ev("a", "07:00:00", {2})}, on(Mon, 6, 59, 0), {}, std::nullopt},
    };
    for (const Case &c : cases) {
        Driver d(c.events);
        d.start(c.start);
        // The starts before 07:59:00 lie on whole minutes, so the half-second steps hit that
        // moment exactly. The two cases that start at 08:00:01 have no quiet stretch.
        for (QDateTime t = c.start; t <= on(Mon, 8, 0, 5); t = t.addMSecs(500)) {
            if (c.quiet && t == on(Mon, 7, 59, 0)) {
                c.quiet->begin(d, t);
                // Jumps over the row's second at 08:00:00. The tick below then comes at 08:00:03,
                // right after the stretch has been ended.
                t = on(Mon, 8, 0, 3);
                c.quiet->end(d, t);
            }
            d.tick(t);
        }
        EXPECT_EQ(d.schedule.missed(on(Mon, 8, 0, 5)), c.reason) << c.name;
        if (c.reason) {
            // The first question also marks the miss as reported, so the same one a second later
            // must give false.
            EXPECT_TRUE(d.schedule.firstReportOfMiss(on(Mon, 8, 0, 5))) << c.name;
            EXPECT_FALSE(d.schedule.firstReportOfMiss(on(Mon, 8, 0, 6))) << c.name << ": written once";
        }
    }
}

// The moments are worked out ahead, without running a row. A wait adds to the moment of the row
// above it: 08:00:00, then 08:30:00, then 08:30:10. With no usable moment above, it has none
// itself.
TEST(Schedule, RowMomentsFollowTheChain)
{
    // Row moments are the wall clock's reading put into UTC: a start at 07:00:05 local time plus
    // one hour is expected as 08:00:05 UTC.
    const auto at = [](int h, int m, int s) { return QDateTime(QDate(2026, 12, Mon), QTime(h, m, s), Qt::UTC); };
    using Moments = std::vector<std::optional<QDateTime>>;
    struct Case { const char *name; std::vector<RecordSpec> events; Moments expected; };
    const Case cases[] = {
        {"a chain after a time of day",
         {ev("a", "08:00:00", {2}), waitFor(ev("b", "00:30:00", {2})), waitFor(ev("c", "00:00:10", {2}))},
         {at(8, 0, 0), at(8, 30, 0), at(8, 30, 10)}},
        {"a wait in the first row counts from start-up", {waitFor(ev("w", "01:00:00", {2}))}, {at(8, 0, 5)}},
        {"a damaged time breaks the chain",
         {ev("x", "ab:00:00", {2}), waitFor(ev("y", "00:10:00", {2})), ev("z", "09:00:00", {2})},
         {std::nullopt, std::nullopt, at(9, 0, 0)}},
        {"a moment on the next day has none today",
         {ev("late", "23:50:00", {2}), waitFor(ev("after", "00:20:00", {2}))}, {at(23, 50, 0), std::nullopt}},
        {"rows of other days are not listed", {ev("tue", "08:00:00", {3}), ev("mon", "10:00:00", {2})},
         {at(10, 0, 0)}},
    };
    for (const Case &c : cases) {
        Driver d(c.events);
        d.start(on(Mon, 7, 0, 5));
        EXPECT_EQ(d.schedule.rowMoments(on(Mon, 7, 0, 5)), c.expected) << c.name;
    }
}

// The plan sorts the rows that passed before 08:00:00 into those to catch up and those just
// passed, and picks the row to go on from.
TEST(Schedule, GoingOnFromTheClock)
{
    struct Case
    {
        const char *name;
        std::vector<RecordSpec> events;
        // Passed rows from before this moment are left out of the plan; an empty one sets no such
        // bound.
        QDateTime since;
        // Row numbers, from 1, that an earlier run has dealt with; they appear in neither list of
        // the plan.
        std::set<int> ranBefore;
        std::vector<int> catchUp, passed;
        int row;
        const char *due; // the next event's time once gone on
    };
    const QDateTime midnight = QDateTime(QDate(2026, 12, Mon), QTime(0, 0), Qt::UTC);
    // At 08:00:00 the first two rows have passed, one forced and one not, and row 3 is 12 s ahead.
    // With a since of 07:40 the forced row at 07:30 drops out, and just row 2 is named as passed.
    const std::vector<RecordSpec> day = {forced(ev("f", "07:30:00", {2})), ev("u", "07:45:00", {2}),
                                         ev("n", "08:00:12", {2}), waitFor(ev("w", "00:10:00", {2}))};
    const Case cases[] = {
        {"a forced row passed today runs, the unforced one does not", day, {}, {}, {1}, {2}, 3, "08:00:12"},
        {"one an earlier run ran is not run again", day, midnight, {1, 2}, {}, {}, 3, "08:00:12"},
        {"only what passed since the launcher last ran", day,
         QDateTime(QDate(2026, 12, Mon), QTime(7, 40), Qt::UTC), {}, {}, {2}, 3, "08:00:12"},
        {"a wait chosen comes due at its worked-out moment",
         {ev("a", "07:55:00", {2}), waitFor(ev("b", "00:10:00", {2}))}, {}, {}, {}, {1}, 2, "08:05:00"},
        {"no row ahead: row 1, its round done", {ev("a", "06:00:00", {2})}, {}, {}, {}, {1}, 1, "06:00:00"},
    };
    for (const Case &c : cases) {
        Driver d(c.events);
        const QDateTime now = on(Mon, 8, 0, 0);
        d.start(now);
        // Planning comes apart from going on, so the plan can be checked before goOnFrom() moves
        // the pointer.
        const TSchedule::ResumePlan plan = d.schedule.planResume(
            now, c.since, [&c](int row) { return c.ranBefore.count(row) > 0; });
        EXPECT_EQ(plan.catchUp, c.catchUp) << c.name;
        EXPECT_EQ(plan.passed, c.passed) << c.name;
        EXPECT_EQ(plan.row, c.row) << c.name;
        d.schedule.goOnFrom(plan, now);
        d.schedule.updateNext(now);
        EXPECT_EQ(d.schedule.row(), c.row) << c.name;
        // For the wait this is its worked-out moment, 07:55:00 plus ten minutes, and not ten
        // minutes from now.
        EXPECT_EQ(d.schedule.next().text, c.due) << c.name;
        // In the last case the pointer is back on a row whose time is two hours gone, which must
        // not count as a miss.
        EXPECT_FALSE(d.schedule.missed(now.addSecs(1))) << c.name << ": nothing shows as missed after going on";
    }
}
