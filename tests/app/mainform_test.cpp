/*
 * Drives the launcher's main window through scripted days of December 2026 and checks which rows
 * run, what the next-event display shows and what the history records. A typical test writes its
 * event table, builds the form, then moves a fixed clock and beats the launcher by hand, because
 * the schedule takes the time from that clock. Launches, closes, notices and reboots land in a
 * fake desktop whose records are read back. Weekdays are numbered from 1 for Sunday to 7 for
 * Saturday, so {2} means Monday. In listings @ marks a time of day and + an interval counted from
 * when the row becomes next.
 */
#include "app/mainform.h"
#include "formoptions.h"
#include "controls/ledlabel.h"
#include "controls/smiley.h"
#include "controls/stringgrid.h"
#include "controls/bevelpanel.h"
#include "controls/ledclock.h"
#include "controls/polycredits.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "platform/random.h"
#include "support/fakedesktop.h"
#include "support/fixtures.h"
#include "support/qtprinters.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using fixtures::RecordSpec;
using fixtures::ev;
using fixtures::forced;
using fixtures::waitFor;
using platform::Clock;
using testsupport::FakeDesktop;

namespace {

// 2026-12-20 is a Sunday.
QDateTime on(int day, int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s, ms));
}
// Days of the month, not weekday numbers: Mon is 21 here, while the same Monday is 2 in an event's
// day list and in dayShown().
constexpr int Sun = 20, Mon = 21, Tue = 22, Wed = 23, Sat = 26;


// Global because a Qt message handler is a plain function that cannot carry state of its own.
// Nothing resets it between tests, so a test that counts sets it to 0 first.
int warnings = 0;
void countWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // While this handler is installed it replaces Qt's default output, so messages that do not
    // match are dropped without being printed.
    if (type == QtWarningMsg && msg.contains("not HH:MM:SS"))
        ++warnings;
}

// GoogleTest builds a new fixture for each test, so the folder, the desktop's records and the form
// start afresh. Tests call writeEvents() before start(), as the form picks its first event while
// it is being set up.
class MainFormTest : public ::testing::Test
{
protected:

    void writeEvents(const std::vector<RecordSpec> &events)
    {
        // A failing ASSERT returns from this helper only. The test is marked as failed but carries
        // on with its next line.
        ASSERT_TRUE(fixtures::writeDataFile(dir.file("qmlaunch.dat"), events));
    }

    void start(const QDateTime &now, QStringList args = {})
    {
        // The clock is set before the form exists because start-up already uses it to decide which
        // rows have passed and which one is next.
        Clock::setFixed(now);
        form = std::make_unique<TMainForm>(testFormOptions(dir, std::move(args)));
        form->SystemTime->setInterval(0); // ticks come from the test alone
        form->show();
    }

    // A beat of the launcher's heartbeat and a tick of the LED clock.
    void tickAt(const QDateTime &t)
    {
        // The time has to be in place before the beat: neither call below takes a time, both work
        // from the fixed clock.
        Clock::setFixed(t);
        form->launcher()->beat();
        form->SystemTimeTimer();
    }
    // Every half second from a to b, both included.
    void tickThrough(const QDateTime &a, const QDateTime &b)
    {
        // A whole second inside the range is met twice, at .0 and at .5, so a row that ran on the
        // first of these ticks must not run again on the second.
        for (QDateTime t = a; t <= b; t = t.addMSecs(500))
            tickAt(t);
    }

    QString nextCaption() const { return form->NextEventTime->caption(); }
    // The 1 leaves out the first field of a history line, so the compared text begins with the
    // event's time mark, such as @08:00:00.
    QStringList history() const { return historyFields(dir, 1); }
    QStringList launched() const
    {
        // Names come in launch order and include launches that were told to fail, since the fake
        // records those as well. Rows made by ev() carry their description as file name, which is
        // why the tests can compare with descriptions.
        QStringList names;
        for (const auto &l : desktop->launches)
            names << l.file;
        return names;
    }

    // Members are destroyed in reverse order, so the form goes first while the desktop it talks to
    // and the folder holding its history still exist. Keep the form last.
    testsupport::TempDir dir;
    InstalledDesktop<FakeDesktop> desktop;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(MainFormTest, WithoutADataFileItHoldsInRedShowingNoEvent)
{
    start(on(Mon, 10, 0, 0));
    EXPECT_EQ(form->mode(), MODE_HOLD);
    tickAt(on(Mon, 10, 0, 0, 500));
    EXPECT_EQ(nextCaption(), "**:**:**");
    EXPECT_EQ(form->NextEventTime->litColor(), platform::colors::clRed);
    // The heading and one blank row: the grid keeps a row under the heading even with nothing to
    // list.
    EXPECT_EQ(form->EventGrid->rowCount(), 2);
    EXPECT_EQ(form->pnl_today->caption(), "Monday");
}

TEST_F(MainFormTest, EventsButNoneTodayRunWithNoEventShown)
{
    writeEvents({ev("tuesday", "08:00:00", {3})});
    start(on(Mon, 10, 0, 0));
    tickAt(on(Mon, 10, 0, 1));
    EXPECT_EQ(form->mode(), MODE_RUN);
    // With no row listed for today the display does not look ahead to Tuesday's 08:00:00. It does
    // so only after a day's own rows are done, as AfterTheLastRowTheNextDaysFirstEventIsShown
    // checks.
    EXPECT_EQ(nextCaption(), "**:**:**");
    EXPECT_EQ(form->NextEventTime->litColor(), platform::colors::clLime);
}

TEST_F(MainFormTest, TheStripKeepsItsHintButShowsNone)
{
    start(on(Mon, 7, 0, 0));
    EXPECT_EQ(form->Credits->toolTip(), "Good eh?");
    const QPoint inside = form->Credits->rect().center();
    // The help event is what Qt sends when the pointer rests on a widget. Sending it directly
    // avoids the hover delay, and sendEvent() returns only after it was handled, so visibility can
    // be checked at once.
    QHelpEvent help(QEvent::ToolTip, inside, form->Credits->mapToGlobal(inside));
    QApplication::sendEvent(form->Credits, &help);
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_EQ(form->windowIconText(), "Kestrion Media Quillmoor Launcher v0.95");
}

TEST_F(MainFormTest, ListsTodaysEventsInTableOrderWithTheirMarks)
{
    writeEvents({ev("a", "08:00:00", {2, 4}), ev("b", "00:30:00", {3}), waitFor(ev("c", "00:30:00", {2}))});
    start(on(Mon, 7, 0, 0));
    // Row b is for Tuesday and is left out. Row c therefore lands on grid row 2, below a, although
    // 00:30:00 is the smaller time: the listing follows the table, not the clock.
    EXPECT_EQ(form->todaysNum(), 2);
    EXPECT_EQ(form->EventGrid->cells(0, 0), "Time");
    EXPECT_EQ(form->EventGrid->cells(8, 0), "Description");
    EXPECT_EQ(form->EventGrid->cells(0, 1), "@08:00:00");
    // A day's column has the day's own number, so Monday's mark is in column 2. Row a is also due
    // on Wednesday, yet column 4 stays blank.
    EXPECT_EQ(form->EventGrid->cells(2, 1), "*");
    EXPECT_EQ(form->EventGrid->cells(4, 1), "") << "split shape: only today's column";
    EXPECT_EQ(form->EventGrid->cells(0, 2), "+00:30:00");
    EXPECT_EQ(form->EventGrid->cells(8, 2), "c");
    EXPECT_EQ(nextCaption(), "08:00:00");
    // A moment is a number of seconds in which the weekday number counts as whole days. Monday
    // 08:00:00 is 2 * 86400 + 28800 = 201600.
    EXPECT_EQ(form->schedule().next().moment, 2 * 86400 + 8 * 3600);
    EXPECT_EQ(form->pnl_eventday->caption(), "Monday");
}

TEST_F(MainFormTest, AWaitCountsFromWhenItBecomesNext)
{
    writeEvents({waitFor(ev("w", "01:30:00", {3}))});
    start(on(Tue, 23, 0, 10));
    // 23:00:10 plus 01:30:00 gives 24:30:10, which is 00:30:10 on the next day. As a moment that
    // is day 4, Wednesday, plus 30 * 60 + 10 = 1810 seconds.
    EXPECT_EQ(nextCaption(), "00:30:10");
    EXPECT_EQ(form->pnl_eventday->caption(), "Wednesday");
    EXPECT_EQ(form->schedule().next().moment, 4 * 86400 + 1810);
}

TEST_F(MainFormTest, APassedRowHoldsBackNothingAndStaysRedForTheDay)
{
    writeEvents({ev("early", "08:00:00", {2}), ev("late", "12:00:05", {2}), ev("b", "13:00:00", {2})});
    start(on(Mon, 12, 0, 0));
    EXPECT_EQ(nextCaption(), "12:00:05") << "the first row still ahead";
    tickThrough(on(Mon, 12, 0, 0, 500), on(Mon, 12, 0, 10));
    EXPECT_EQ(launched(), QStringList{"late"});
    EXPECT_EQ(form->EventGrid->cellTextColor(0, 1), QColor(Qt::red)) << "passed before start-up";
    EXPECT_FALSE(form->EventGrid->cellTextColor(0, 2).isValid());
    EXPECT_EQ(form->pnl_eventday->caption(), "Monday");
    // The process number is the fake desktop's instance plus 1000, so the first launch, with
    // instance 33, reads 1033. The row missed before start-up gets its line ahead of the one that
    // ran.
    EXPECT_EQ(history(), (QStringList{"@08:00:00\tearly\tdid not run: its second passed before the launcher started",
                                      "@12:00:05\tlate\tstarted, process 1033"}));
}

TEST_F(MainFormTest, AfterHoldPastAnUnforcedRowRunRunsTheRest)
{
    writeEvents({ev("a", "08:00:00", {2}), ev("b", "08:00:10", {2})});
    start(on(Mon, 7, 0, 0));
    form->cmd_holdClick();
    // Row a comes due at 08:00:00 while on hold. As it is not forced it is given up there and
    // then, and the pointer moves to b without waiting for Run.
    tickThrough(on(Mon, 7, 59, 59), on(Mon, 8, 0, 3));
    EXPECT_EQ(nextCaption(), "08:00:10") << "passed over at once, on hold too";
    EXPECT_EQ(form->EventGrid->cellTextColor(0, 1), QColor(Qt::red));
    form->cmd_runClick();
    tickThrough(on(Mon, 8, 0, 3, 500), on(Mon, 8, 0, 11));
    EXPECT_EQ(launched(), QStringList{"b"});
}

TEST_F(MainFormTest, AForcedEventIsCaughtUpOnceAndOnlyAfterStartUp)
{
    writeEvents({forced(ev("forced", "08:00:00", {2}))});
    start(on(Mon, 7, 0, 0));
    tickThrough(on(Mon, 7, 59, 58), on(Mon, 7, 59, 59, 500));
    EXPECT_TRUE(launched().isEmpty()) << "never before its moment";
    // No tick falls between 08:00:00 and 08:00:02, so comparing for the exact second would lose
    // the row. Being forced, it still runs at the first tick after its moment.
    tickAt(on(Mon, 8, 0, 3)); // the second itself was missed
    EXPECT_EQ(launched(), QStringList{"forced"});
    // The pointer wrapped back to the same row: it must not run again.
    tickThrough(on(Mon, 8, 0, 4), on(Mon, 8, 1, 0));
    EXPECT_EQ(launched().size(), 1);
}

TEST_F(MainFormTest, AForcedRowWhoseMomentPassedBeforeTheRowAboveRanIsCaughtUpAfterIt)
{
    // The wait ends at 10:30, after the forced row's 10:15: it runs next.
    writeEvents({waitFor(ev("wait", "00:30:00", {2})), forced(ev("forced", "10:15:00", {2})),
                 ev("later", "11:00:00", {2})});
    start(on(Mon, 10, 0, 0));
    // The wait counts from 10:00:00 and ends at 10:30:00. The forced row below it does not
    // overtake it at 10:15:00. Once the wait has run, the pointer reaches a row whose moment is
    // already past, and being forced it is run rather than passed over.
    tickThrough(on(Mon, 10, 29, 59), on(Mon, 10, 30, 1));
    EXPECT_EQ(launched(), (QStringList{"wait", "forced"}));
    EXPECT_EQ(nextCaption(), "11:00:00");
}

TEST_F(MainFormTest, AfterThePointerComesRoundASkippedForcedRowStaysPassed)
{
    writeEvents({forced(ev("forced", "08:00:00", {2})), ev("b", "09:00:00", {2})});
    start(on(Mon, 7, 0, 0));
    tickAt(on(Mon, 7, 30, 0));
    form->cmd_skipClick(); // the operator passes over the forced row
    tickAt(on(Mon, 9, 0, 0));
    EXPECT_EQ(launched(), QStringList{"b"});
    // The table has two rows, so after b the pointer is back on the forced one, an hour past its
    // moment. The skip has to be remembered: otherwise the row would look like one missed while
    // running and be caught up here.
    tickThrough(on(Mon, 9, 0, 1), on(Mon, 9, 0, 5)); // back on row 1, its moment long past
    EXPECT_EQ(launched(), QStringList{"b"});
}

TEST_F(MainFormTest, AForcedEventBeforeStartUpNeverRuns)
{
    writeEvents({forced(ev("forced", "08:00:00", {2}))});
    // Forced rows are caught up only for seconds missed while the launcher was running. This
    // fixture writes no setting that extends this to start-up; the Resume tests do.
    start(on(Mon, 12, 0, 0));
    tickThrough(on(Mon, 12, 0, 0), on(Mon, 12, 0, 5));
    EXPECT_TRUE(launched().isEmpty());
}

TEST_F(MainFormTest, AForcedEventMissedWhileHoldingRunsAtTheFirstTickAfterRun)
{
    writeEvents({forced(ev("forced", "08:00:00", {2})), ev("next", "09:00:00", {2})});
    start(on(Mon, 7, 0, 0));
    form->cmd_holdClick();
    // On hold a forced row keeps its place, where an unforced one would be passed over. The
    // pointer therefore still stands on it when Run is pressed, and the next tick starts it three
    // seconds late.
    tickThrough(on(Mon, 7, 59, 59), on(Mon, 8, 0, 2));
    EXPECT_TRUE(launched().isEmpty());
    form->cmd_runClick();
    tickAt(on(Mon, 8, 0, 3));
    EXPECT_EQ(launched(), QStringList{"forced"});
    EXPECT_EQ(nextCaption(), "09:00:00");
}

TEST_F(MainFormTest, RowsSharingASecondAllRunAtTheOneTickThatSeesIt)
{
    writeEvents({ev("a", "08:00:00", {2}), ev("b", "08:00:00", {2}), ev("c", "08:00:00", {2})});
    start(on(Mon, 7, 0, 0));
    // This is the only tick inside 08:00:00; the next one already reads 08:00:01. One beat has to
    // go on through the rows until it meets one that is not yet due. If it ran a single row, b and
    // c, being unforced, would have lost their second.
    tickAt(on(Mon, 8, 0, 0, 900));
    tickAt(on(Mon, 8, 0, 1, 400));
    EXPECT_EQ(launched(), (QStringList{"a", "b", "c"}));
}

TEST_F(MainFormTest, IdenticalRowsBothRun)
{
    const RecordSpec same = ev("same", "08:00:00", {2});
    // The rows agree in every field, so only their place in the table tells them apart. A record
    // of what already ran that was kept by content would drop the second one, and the extra tick
    // in the same second checks that neither runs twice.
    writeEvents({same, same});
    start(on(Mon, 7, 0, 0));
    tickAt(on(Mon, 8, 0, 0));
    tickAt(on(Mon, 8, 0, 0, 500));
    EXPECT_EQ(launched(), (QStringList{"same", "same"}));
}

TEST_F(MainFormTest, MidnightReplacesAWaitWithTheNewDaysListing)
{
    writeEvents({waitFor(ev("w", "02:00:00", {2, 3}))});
    start(on(Mon, 23, 30, 0));
    // 23:30:00 plus 02:00:00 is 01:30:00 on Tuesday. That wait does not survive midnight:
    // Tuesday's listing starts the row again from 00:00:00, which gives 02:00:00, or day 3 plus
    // 7200 seconds.
    EXPECT_EQ(nextCaption(), "01:30:00");
    tickAt(on(Mon, 23, 59, 59, 500));
    tickAt(on(Tue, 0, 0, 0));
    EXPECT_EQ(form->dayShown(), 3);
    EXPECT_EQ(nextCaption(), "02:00:00");
    EXPECT_EQ(form->schedule().next().moment, 3 * 86400 + 7200);
}

TEST_F(MainFormTest, AnyChangeOfDateListsThatDayFromItsFirstRow)
{
    writeEvents({ev("x", "08:00:00", {1, 2, 4, 7}), ev("y", "09:00:00", {1, 2, 4, 7})});
    start(on(Wed, 10, 0, 0));
    form->cmd_skipClick();
    ASSERT_EQ(form->EventGrid->row(), 2);
    // The day goes from 4 down to 2 here and later from 7 to 1. The listing has to be renewed
    // whenever the day differs, as a test for a greater number would miss both steps.
    tickAt(on(Mon, 10, 0, 2)); // the clock set back to a lower weekday
    EXPECT_EQ(form->dayShown(), 2);
    EXPECT_EQ(form->pnl_today->caption(), "Monday");
    tickAt(on(Sat, 10, 0, 0));
    EXPECT_EQ(form->dayShown(), 7);
    tickAt(QDateTime(QDate(2026, 12, 27), QTime(0, 0, 0)));
    EXPECT_EQ(form->dayShown(), 1);
}

TEST_F(MainFormTest, AfterTheLastRowTheNextDaysFirstEventIsShown)
{
    writeEvents({ev("a", "08:00:00", {2}), ev("b", "09:00:00", {2}), ev("tue", "07:15:00", {3})});
    start(on(Mon, 7, 0, 0));
    form->cmd_skipClick();
    EXPECT_EQ(form->EventGrid->row(), 2);
    EXPECT_EQ(nextCaption(), "09:00:00");
    // The second skip leaves the last row of Monday, and the display turns to the first event of
    // Tuesday. The ticks below then pass both skipped times, which must not bring the rows back.
    form->cmd_skipClick();
    EXPECT_EQ(nextCaption(), "07:15:00");
    EXPECT_EQ(form->pnl_eventday->caption(), "Tuesday");
    tickThrough(on(Mon, 8, 0, 0), on(Mon, 9, 0, 1));
    EXPECT_TRUE(launched().isEmpty()) << "the rows are done for the day";
}

TEST_F(MainFormTest, SkipWithNothingListedStaysOnRowOne)
{
    start(on(Mon, 7, 0, 0));
    // Row 0 is the heading and row 1 the blank row, so there is nowhere to move to. The pointer
    // must not leave the grid or land on the heading.
    form->cmd_skipClick();
    EXPECT_EQ(form->EventGrid->row(), 1);
    EXPECT_EQ(nextCaption(), "**:**:**");
}

TEST_F(MainFormTest, TheOperatorCannotMoveTheRow)
{
    writeEvents({ev("a", "08:00:00", {2}), ev("b", "09:00:00", {2}), ev("c", "10:00:00", {2})});
    start(on(Mon, 7, 0, 0));
    // The grid's current row is also the schedule's pointer to the next event. If a click or a key
    // could move it, the operator would change what runs next without using Skip. The mouse event
    // goes to the viewport because that is the part of a Qt scroll area that receives it.
    TStringGrid *grid = form->EventGrid;
    const QPoint row3 = grid->cellRect(0, 3).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row3);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->row(), 1);
    EXPECT_EQ(nextCaption(), "08:00:00");
}

TEST_F(MainFormTest, TheFaceTakesARandomMoodEverySixthTick)
{
    start(on(Mon, 7, 0, 0));
    // Seeded after start(), so numbers drawn during start-up cannot shift the sequence. The local
    // engine has the same seed and makes one draw each round, which also means that the form must
    // use up exactly one draw for each change of mood.
    platform::Random::seed(1234);
    std::mt19937 expected(1234);
    std::uniform_int_distribution<int> dist(0, 5);
    for (int round = 0; round < 3; ++round) {
        const TMood before = form->Smiley1->mood();
        // Five ticks leave the mood alone and the sixth draws a new one. The draw can give the old
        // mood again, so the result is compared with the expected number and not with the mood
        // before.
        for (int i = 0; i < 5; ++i)
            tickAt(on(Mon, 7, 0, 1 + i));
        EXPECT_EQ(form->Smiley1->mood(), before);
        tickAt(on(Mon, 7, 0, 6));
        EXPECT_EQ(int(form->Smiley1->mood()), dist(expected)) << "round " << round;
    }
}

TEST_F(MainFormTest, AWaitFromSaturdayIntoSundayIsNotTakenAsPast)
{
    writeEvents({forced(waitFor(ev("late", "00:10:00", {7})))});
    start(on(Sat, 23, 55, 0));
    // 23:55:00 plus 00:10:00 is 00:05:00 on Sunday. Sunday is day 1 and Saturday day 7, so a plain
    // comparison of moments would call this one past and, as the row is forced, start it at once.
    EXPECT_EQ(nextCaption(), "00:05:00");
    EXPECT_EQ(form->pnl_eventday->caption(), "Sunday");
    tickThrough(on(Sat, 23, 55, 0, 500), on(Sat, 23, 59, 59));
    EXPECT_TRUE(launched().isEmpty());
    tickAt(QDateTime(QDate(2026, 12, 27), QTime(0, 0, 0)));
    // Midnight comes five minutes before the wait is over. The row belongs to Saturday's listing,
    // so it is dropped with that day even though it is forced.
    EXPECT_EQ(history(), QStringList{"+00:10:00\tlate\tdid not run: the day ended before it came due"});
}

TEST_F(MainFormTest, AForcedEventRunsOnceEachWeekAfterAWeekOfRunning)
{
    writeEvents({forced(ev("weekly", "08:00:00", {2})), ev("other", "09:00:00", {3})});
    start(on(Mon, 7, 0, 0));
    tickAt(on(Mon, 8, 0, 0));
    ASSERT_EQ(launched(), QStringList{"weekly"});
    const QDateTime nextMonday(QDate(2026, 12, 28), QTime(0, 0, 0));
    // The loop ticks at midnight from Tuesday the 22nd to Sunday the 27th. Without these changes
    // of day the form would go straight from one Monday to another and could take it for the same
    // listing, with the row already done.
    for (int day = Tue; day <= 27; ++day)
        tickAt(on(day, 0, 0, 0)); // each change of day seen
    tickAt(nextMonday);
    // One second before 08:00:00. The note that the row ran last week must be gone by now, but its
    // old moment must not count as missed either.
    tickAt(nextMonday.addSecs(8 * 3600 - 1));
    EXPECT_EQ(launched().size(), 1) << "not before its moment";
    tickAt(nextMonday.addSecs(8 * 3600 + 2)); // its second missed
    EXPECT_EQ(launched(), (QStringList{"weekly", "weekly"}));
}

TEST_F(MainFormTest, ARowLeftBelowANewListingStartsTheNewDayAtRowOne)
{
    writeEvents({ev("m1", "08:00:00", {2}), ev("m2", "09:00:00", {2}), ev("m3", "10:00:00", {2}),
                 ev("t1", "07:00:00", {3})});
    start(on(Mon, 7, 0, 0));
    tickAt(on(Mon, 7, 0, 1));
    form->cmd_skipClick();
    form->cmd_skipClick();
    EXPECT_EQ(form->EventGrid->row(), 3);
    // Monday's pointer stands on row 3, while Tuesday's listing has a single row. Keeping the
    // pointer over the change of day would leave it on a row that no longer exists, and t1 would
    // not run.
    tickAt(on(Tue, 0, 0, 0));
    EXPECT_EQ(form->EventGrid->row(), 1);
    EXPECT_EQ(nextCaption(), "07:00:00");
    tickAt(on(Tue, 7, 0, 0));
    EXPECT_EQ(launched(), QStringList{"t1"});
}

TEST_F(MainFormTest, MoreEventsThanTheGridMapsAreCutAtTheLimit)
{
    std::vector<RecordSpec> many(1005, ev("m", "08:00:00", {2}));
    writeEvents(many);
    start(on(Mon, 7, 0, 0));
    EXPECT_EQ(form->todaysNum(), MAX_EVENTS);
    // One more than the limit, for the heading.
    EXPECT_EQ(form->EventGrid->rowCount(), MAX_EVENTS + 1);
}

TEST_F(MainFormTest, ADamagedTimeIsReportedOnceAndPassedOver)
{
    warnings = 0;
    // The handler is global to the process, so the former one is kept and put back before the
    // checks below, whatever their outcome.
    const auto previous = qInstallMessageHandler(countWarnings);
    writeEvents({forced(ev("bad", "ab:cd:ef", {2})), ev("good", "08:00:05", {2})});
    start(on(Mon, 7, 0, 0));
    // Over an hour of half-second ticks, so a warning given at each look at the row would be
    // counted thousands of times. The row is forced as well: without a readable time it has no
    // moment to catch up to and must not block the row below it.
    tickThrough(on(Mon, 7, 0, 0, 500), on(Mon, 8, 0, 5));
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(launched(), QStringList{"good"});
    EXPECT_TRUE(history().contains("@ab:cd:ef\tbad\tdid not run: its time is not HH:MM:SS"))
        << history().join("\n").toStdString();
}

TEST_F(MainFormTest, ALaunchPassesItsTextsWholeWithTheView)
{
    RecordSpec e = ev("editor", "08:00:00", {2});
    // 9 characters of folder plus 100 of name make the 109 checked below. Shortening on the way to
    // the launch would show there.
    e.fileName = "/usr/bin/" + std::string(100, 'x');
    e.params = "--open \"my file.txt\"";
    e.workDir = "/tmp";
    e.view = VIEW_MAX;
    RecordSpec odd = ev("odd", "08:00:01", {2});
    // Not one of the view values the launcher knows; such a row falls back to the plain SW_SHOW.
    odd.view = 7;
    writeEvents({e, odd});
    start(on(Mon, 7, 0, 0));
    tickAt(on(Mon, 8, 0, 0));
    tickAt(on(Mon, 8, 0, 1));
    ASSERT_EQ(desktop->launches.size(), 2u);
    EXPECT_EQ(desktop->launches[0].file.size(), 109);
    EXPECT_EQ(desktop->launches[0].params, "--open \"my file.txt\"");
    EXPECT_EQ(desktop->launches[0].dir, "/tmp");
    EXPECT_EQ(desktop->launches[0].showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(desktop->launches[1].showCmd, SW_SHOW);
    EXPECT_EQ(form->hwndArray()->count(), 2);
}

TEST_F(MainFormTest, CloseEventsMatchByDescriptionOldestFirst)
{
    RecordSpec close1 = ev("close", "08:00:02", {2}, CMD_CLOSE);
    // In a close event the file name field holds the description of the program to close. The
    // capitals check that case is ignored, as the rows are called Editor.
    close1.fileName = "EDITOR";
    RecordSpec close2 = close1;
    close2.time = "08:00:03";
    RecordSpec close3 = close1;
    close3.time = "08:00:04";
    writeEvents({ev("Editor", "08:00:00", {2}), ev("Editor", "08:00:01", {2}), close1, close2, close3});
    start(on(Mon, 7, 0, 0));
    tickAt(on(Mon, 8, 0, 0));
    tickAt(on(Mon, 8, 0, 1));
    const uint16_t first = desktop->launches[0].instance, second = desktop->launches[1].instance;
    tickAt(on(Mon, 8, 0, 2));
    ASSERT_EQ(desktop->closes.size(), 1u);
    // Two programs match and the one started first is taken. Its entry goes with the close, so the
    // next close event looks only at the second.
    EXPECT_EQ(desktop->closes[0], first);
    desktop->finish(second); // the second program ends on its own
    tickAt(on(Mon, 8, 0, 3));
    EXPECT_EQ(desktop->closes.size(), 1u) << "it no longer runs: nothing to close";
    EXPECT_EQ(form->hwndArray()->count(), 0);
    tickAt(on(Mon, 8, 0, 4));
    EXPECT_EQ(desktop->closes.size(), 1u);
}

TEST_F(MainFormTest, ACloseEventReachesTheOldestProgramOfItsNameThatStillRuns)
{
    RecordSpec close = ev("close", "08:00:03", {2}, CMD_CLOSE);
    close.fileName = "Editor";
    writeEvents({ev("Editor", "08:00:00", {2}), ev("Editor", "08:00:01", {2}), ev("Editor", "08:00:02", {2}),
                 close});
    start(on(Mon, 7, 0, 0));
    // The fake still records a launch that fails. The failed one is therefore launches[0], and the
    // two that started are at 1 and 2.
    desktop->failWith = 2; // the first launch fails
    tickAt(on(Mon, 8, 0, 0));
    desktop->failWith = 0;
    tickAt(on(Mon, 8, 0, 1));
    tickAt(on(Mon, 8, 0, 2));
    const uint16_t ended = desktop->launches[1].instance, running = desktop->launches[2].instance;
    desktop->finish(ended);
    // The failed start and the ended program have to be passed over on the way to the third one.
    // Stopping at the oldest entry of that name would close nothing.
    tickAt(on(Mon, 8, 0, 3));
    EXPECT_EQ(desktop->closes, (std::vector<uint16_t>{running}));
    EXPECT_EQ(form->hwndArray()->count(), 0);
}

TEST_F(MainFormTest, NotifyMaintenanceAndRebootMoveThePointerOn)
{
    RecordSpec note = ev("note", "08:00:00", {2}, CMD_NOTIFY);
    note.fileName = "Backup starts soon";
    writeEvents({note, ev("maint", "08:00:01", {2}, CMD_MAINTENANCE), ev("boot", "08:00:02", {2}, CMD_REBOOT),
                 ev("after", "08:00:03", {2})});
    start(on(Mon, 7, 0, 0));
    // The rows lie one second apart, so a command that left the pointer where it was would keep
    // the last row from running.
    tickThrough(on(Mon, 8, 0, 0), on(Mon, 8, 0, 3));
    EXPECT_EQ(desktop->notes.size(), 1);
    EXPECT_TRUE(desktop->notes[0].endsWith("Backup starts soon"));
    EXPECT_EQ(desktop->reboots, 1);
    EXPECT_EQ(launched(), QStringList{"after"});
}

TEST_F(MainFormTest, AnExitEventClosesTheWindowAndNothingRunsAfter)
{
    // Both rows share a second, which one beat would normally run through. The exit has to stop
    // that pass as well as the later ticks.
    writeEvents({ev("bye", "08:00:00", {2}, CMD_EXIT), ev("after", "08:00:00", {2})});
    start(on(Mon, 7, 0, 0));
    tickAt(on(Mon, 8, 0, 0));
    EXPECT_FALSE(form->isVisible());
    tickAt(on(Mon, 8, 0, 0, 500));
    EXPECT_TRUE(launched().isEmpty());
}

TEST_F(MainFormTest, WaitUntilFinishedHoldsTheScheduleUntilTheProgramEnds)
{
    RecordSpec job = ev("job", "08:00:00", {2});
    // Makes the schedule wait for the end of this program before an interval in the next row
    // begins to count.
    job.wait = 1;
    writeEvents({job, waitFor(ev("then", "00:00:10", {2})), ev("fixed", "08:30:01", {2})});
    start(on(Mon, 7, 0, 0));
    tickAt(on(Mon, 8, 0, 0));
    ASSERT_EQ(launched(), QStringList{"job"});
    EXPECT_TRUE(form->waitingForProgram());
    EXPECT_EQ(nextCaption(), "00:00:10") << "the whole interval while the program runs";
    EXPECT_EQ(form->pnl_eventday->caption(), "Waiting");
    tickThrough(on(Mon, 8, 0, 1), on(Mon, 8, 5, 0));
    EXPECT_EQ(launched().size(), 1);
    // The clock is set before finish() because the interval counts from the moment the end is
    // reported. 08:05:00.200 plus ten seconds shows as 08:05:10, the fraction dropped. No tick is
    // needed for this: the report itself ends the waiting.
    Clock::setFixed(on(Mon, 8, 5, 0, 200));
    desktop->finish(desktop->launches[0].instance);
    EXPECT_FALSE(form->waitingForProgram());
    EXPECT_EQ(nextCaption(), "08:05:10") << "the wait counts from the program's end";
    EXPECT_EQ(form->pnl_eventday->caption(), "Monday");
    tickAt(on(Mon, 8, 5, 10));
    EXPECT_EQ(launched(), (QStringList{"job", "then"}));
}

TEST_F(MainFormTest, ALaterTimeOfDayEndsAWaitForARunningProgram)
{
    RecordSpec bbs = ev("bbs", "10:00:10", {2});
    bbs.wait = 1;
    RecordSpec closeBbs = ev("close bbs", "10:00:30", {2}, CMD_CLOSE);
    closeBbs.fileName = "bbs";
    writeEvents({bbs, waitFor(ev("after", "00:00:05", {2})), closeBbs, waitFor(ev("post", "00:00:05", {2}))});
    start(on(Mon, 10, 0, 0));
    // The program starts at 10:00:10 and does not end, so the wait below it cannot begin to count.
    // At 10:00:30 the close event's fixed time overrules it: the wait is given up, the program is
    // closed, and post counts its five seconds from there to 10:00:35.
    tickThrough(on(Mon, 10, 0, 0, 500), on(Mon, 10, 0, 40));
    EXPECT_EQ(launched(), (QStringList{"bbs", "post"}));
    EXPECT_EQ(desktop->closes.size(), 1u);
    EXPECT_TRUE(history().contains("+00:00:05\tafter\tdid not run: its program was still running when "
                                   "\"close bbs\" came due at 10:00:30"))
        << history().join("\n").toStdString();
}

TEST_F(MainFormTest, AWaitedJobOverMidnightLeavesTheNewDaysFirstEvent)
{
    RecordSpec job = ev("long", "23:59:58", {2});
    job.wait = 1;
    writeEvents({job, forced(ev("first", "00:00:05", {3})), ev("second", "00:00:30", {3})});
    start(on(Mon, 23, 59, 48));
    tickThrough(on(Mon, 23, 59, 48), on(Tue, 0, 0, 17, 500));
    Clock::setFixed(on(Tue, 0, 0, 18));
    desktop->finish(desktop->launches[0].instance);
    // The ticks leave room for both intervals even when they count from the program's end: first
    // then falls at 00:00:23 and second, thirty seconds later, at 00:00:53. The job from Monday
    // must not use up Tuesday's first row when it ends.
    tickThrough(on(Tue, 0, 0, 18), on(Tue, 0, 1, 0));
    EXPECT_EQ(launched(), (QStringList{"long", "first", "second"}));
}

TEST_F(MainFormTest, AWaitedProgramThatRunsOnIsReachedByItsClose)
{
    RecordSpec bbs = ev("bbs", "08:00:05", {2});
    bbs.wait = 1;
    RecordSpec close = forced(ev("close", "08:00:10", {2}, CMD_CLOSE));
    close.fileName = "BBS";
    writeEvents({bbs, close, forced(ev("after", "08:00:12", {2}))});
    start(on(Mon, 8, 0, 0));
    // Nothing here reports the program as ended. The close event's own time has to end the
    // waiting, or neither it nor the row after it would be reached.
    tickThrough(on(Mon, 8, 0, 0), on(Mon, 8, 0, 20));
    EXPECT_EQ(launched(), (QStringList{"bbs", "after"}));
    EXPECT_EQ(desktop->closes.size(), 1u);
    EXPECT_FALSE(form->waitingForProgram());
}

TEST_F(MainFormTest, AFailedLaunchDoesNotWait)
{
    RecordSpec job = ev("job", "08:00:00", {2});
    job.wait = 1;
    writeEvents({job, ev("next", "08:00:01", {2})});
    start(on(Mon, 7, 0, 0));
    desktop->failWith = 2;
    // No program was started, so no end will be reported. Waiting for one would stop the schedule
    // for good.
    tickAt(on(Mon, 8, 0, 0));
    EXPECT_FALSE(form->waitingForProgram());
    EXPECT_EQ(nextCaption(), "08:00:01");
}

TEST_F(MainFormTest, ARowDueWhileTheSplashShowsRunsOnItsSecond)
{
    writeEvents({ev("a", "08:00:00", {2})});
    // start() is not used here, as this test needs the splash and the launcher's own heartbeat
    // switched on.
    Clock::setFixed(on(Mon, 7, 59, 59));
    MainFormOptions options = testFormOptions(dir);
    options.showSplash = true;
    options.heartbeat = true;
    bool ran = false;
    // The splash is up: its second comes, the launcher's own heartbeat runs
    // the row; then the splash is clicked away.
    QTimer::singleShot(0, [&] {
        // This runs inside the form's constructor, while the splash keeps it from returning. The
        // fixture's form is still null at this point, so the global MainForm is used instead.
        ASSERT_NE(MainForm, nullptr);
        EXPECT_EQ(MainForm->todaysNum(), 1);
        Clock::setFixed(on(Mon, 8, 0, 0));
        // qWaitFor() keeps handling events, which lets the heartbeat timer fire under the splash.
        // It gives up after five seconds if the row does not run.
        ran = QTest::qWaitFor([this] { return !launched().isEmpty(); }, 5000);
        QWidget *splash = QApplication::activeModalWidget();
        ASSERT_NE(splash, nullptr);
        QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(5, 5));
    });
    // Returns only after the click above has closed the splash. The results are therefore left in
    // ran and in the desktop's records and checked from here on.
    form = std::make_unique<TMainForm>(options);
    EXPECT_TRUE(ran);
    EXPECT_EQ(launched(), QStringList{"a"});
    EXPECT_TRUE(history().filter("did not run").isEmpty()) << history().join('\n').toStdString();
}

TEST_F(MainFormTest, TheHistorySaysWhatRanAndHowItEnded)
{
    RecordSpec close = ev("stop", "08:00:03", {2}, CMD_CLOSE);
    close.fileName = "editor";
    RecordSpec note = ev("note", "08:00:04", {2}, CMD_NOTIFY);
    note.fileName = "Backup due";
    writeEvents({ev("editor", "08:00:00", {2}), ev("job", "08:00:01", {2}), ev("missing", "08:00:02", {2}), close,
                 note, ev("maintain", "08:00:05", {2}, CMD_MAINTENANCE), ev("boot", "08:00:06", {2}, CMD_REBOOT)});
    start(on(Mon, 7, 0, 0));
    tickAt(on(Mon, 8, 0, 0));
    tickAt(on(Mon, 8, 0, 1));
    const uint16_t editor = desktop->launches[0].instance, job = desktop->launches[1].instance;
    desktop->failWith = 2;
    tickAt(on(Mon, 8, 0, 2));
    desktop->failWith = 0;
    // Reported before the next tick, so the job's end is written ahead of the close event. The
    // line carries the mark of the row that started the program, 08:00:01, and not the time at
    // which it ended.
    desktop->finish(job, testsupport::exitedWith(3, std::chrono::seconds(1)));
    tickAt(on(Mon, 8, 0, 3));
    // The close event has already asked this program to go. Its end by a signal is then written as
    // closed and not as failed, and it raises no failure notice.
    desktop->finish(editor, testsupport::killedBy(15, std::chrono::seconds(3)));
    for (int s = 4; s <= 6; ++s)
        tickAt(on(Mon, 8, 0, s));
    // The answer to a restart arrives later through this signal, so it gets a line of its own
    // after the one saying that the restart was asked for.
    emit desktop->rebootAnswered(false, "Interactive authentication required.");
    EXPECT_EQ(history(), (QStringList{
                             QString("@08:00:00\teditor\tstarted, process %1").arg(1000 + editor),
                             QString("@08:00:01\tjob\tstarted, process %1").arg(1000 + job),
                             "@08:00:02\tmissing\tcould not start \"missing\": the file is not there",
                             "@08:00:01\tjob\tprogram exited with status 3 after 1.0 s",
                             "@08:00:03\tstop\tclosed \"editor\": asked 1 window to close",
                             "@08:00:00\teditor\tprogram closed: ended by signal 15 (SIGTERM) after 3.0 s",
                             "@08:00:04\tnote\tnotification shown",
                             "@08:00:05\tmaintain\tmaintenance: nothing to do",
                             "@08:00:06\tboot\trestart asked for",
                             "@08:00:06\tboot\trestart: refused: Interactive authentication required.",
                         }));
    // A failed start and a failed program notify, critically and about the
    // program; the program the schedule closed has not failed.
    QStringList failures;
    // Only notices with a replace key are compared. The key is the event's description, as the
    // expected texts show.
    for (const auto &n : desktop->notices)
        if (!n.replaceKey.isEmpty())
            failures << n.replaceKey + ": " + n.summary + " [" + n.program
                            + (n.urgency == platform::Notice::Urgency::Critical ? ", critical]" : "]");
    EXPECT_EQ(failures, (QStringList{"missing: \"missing\" could not start [missing, critical]",
                                     "job: \"job\" failed [job, critical]"}));
}

TEST_F(MainFormTest, RepeatedFailuresOfOneEventReplaceTheirNotification)
{
    writeEvents({ev("flaky", "08:00:00", {2}), ev("flaky", "08:00:01", {2})});
    start(on(Mon, 7, 0, 0));
    desktop->failWith = 2;
    tickAt(on(Mon, 8, 0, 0));
    tickAt(on(Mon, 8, 0, 1));
    ASSERT_EQ(desktop->notices.size(), 2u);
    EXPECT_EQ(desktop->notices[0].replaceKey, desktop->notices[1].replaceKey);
    // Two empty keys would be equal as well, so the comparison above proves something only
    // together with this check.
    EXPECT_FALSE(desktop->notices[0].replaceKey.isEmpty());
}

TEST_F(MainFormTest, TheHistorySaysOnceWhyAnEventDidNotRunAndWhatTheOperatorDid)
{
    writeEvents({ev("a", "08:00:00", {2}), waitFor(ev("w", "01:00:00", {2})), ev("tue", "09:00:00", {3})});
    start(on(Mon, 7, 0, 0));
    // The real buttons are clicked here rather than their handlers called, so that the path from
    // button to history line is covered.
    QTest::mouseClick(form->cmd_hold, Qt::LeftButton);
    tickThrough(on(Mon, 7, 59, 59), on(Mon, 8, 0, 2));
    QTest::mouseClick(form->cmd_run, Qt::LeftButton);
    tickThrough(on(Mon, 8, 0, 3), on(Mon, 8, 0, 5));
    QTest::mouseClick(form->cmd_skip, Qt::LeftButton); // the wait is skipped
    tickAt(on(Mon, 23, 59, 59));
    tickAt(on(Tue, 0, 0, 0));
    // An operator line carries the event that was next at that moment: a for Hold, and w for Run,
    // because a had been passed over in between. Midnight adds no line for w, as the skip has
    // already accounted for it.
    EXPECT_EQ(history(), (QStringList{"@08:00:00\ta\tHold by the operator",
                                      "@08:00:00\ta\tdid not run: its second passed on hold",
                                      "+01:00:00\tw\tRun by the operator",
                                      "+01:00:00\tw\tSkip by the operator"}));
}

TEST_F(MainFormTest, AWaitStillCountingAtMidnightIsWrittenDownAsNotRun)
{
    writeEvents({waitFor(ev("w", "01:00:00", {2})), ev("tue", "09:00:00", {3})});
    start(on(Mon, 23, 30, 0));
    tickThrough(on(Mon, 23, 59, 59), on(Tue, 0, 0, 0));
    // The wait would have ended at 00:30:00 on Tuesday. One line is written for it although two
    // ticks are made around midnight.
    EXPECT_EQ(history(), QStringList{"+01:00:00\tw\tdid not run: the day ended before it came due"});
}

TEST_F(MainFormTest, AHistoryThatCannotBeWrittenIsReportedOnceAndTheScheduleGoesOn)
{
    QDir(dir.path()).mkdir("history.log"); // a folder where the file should be
    writeEvents({ev("a", "08:00:00", {2}), ev("b", "08:00:01", {2})});
    int reports = 0;
    // A lambda without captures converts to the plain function pointer Qt expects, which is why it
    // counts in the global and not in a local variable.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type == QtWarningMsg && msg.contains("history"))
            ++warnings;
    });
    warnings = 0;
    start(on(Mon, 7, 0, 0)); // its start line is the first that fails
    tickAt(on(Mon, 8, 0, 0));
    tickAt(on(Mon, 8, 0, 1));
    // A null handler brings Qt's default output back.
    qInstallMessageHandler(nullptr);
    reports = warnings;
    EXPECT_EQ(reports, 1) << "once that it cannot be written";
    EXPECT_EQ(launched(), (QStringList{"a", "b"}));
}

TEST_F(MainFormTest, EnterOnAFocusedButtonPressesIt)
{
    writeEvents({ev("a", "08:00:00", {2})});
    start(on(Mon, 7, 0, 0));
    // Qt has separate codes for the two keys: Key_Return for the main one and Key_Enter for the
    // keypad's. Each has to act like a click, including the operator's line in the history.
    QTest::keyClick(form->cmd_hold, Qt::Key_Return);
    EXPECT_EQ(form->mode(), MODE_HOLD);
    QTest::keyClick(form->cmd_run, Qt::Key_Enter);
    EXPECT_EQ(form->mode(), MODE_RUN);
    EXPECT_EQ(history(), (QStringList{"@08:00:00\ta\tHold by the operator", "@08:00:00\ta\tRun by the operator"}));
}
