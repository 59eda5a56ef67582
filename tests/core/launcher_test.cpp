// The launcher's rules without a window: a table of events, chosen moments,
// a fake desktop, and what runs and what the history says.
#include "core/launcher.h"
#include "platform/clock.h"
#include "support/fakedesktop.h"
#include "support/installeddesktop.h"
#include "support/launcherfixtures.h"
#include "support/fixtures.h"
#include "support/historyfields.h"
#include "support/qtprinters.h"
#include "support/tempdir.h"

#include <QFile>
#include <QDir>

#include <gtest/gtest.h>

#include <ctime>

using fixtures::RecordSpec;
using fixtures::ev;
using fixtures::forced;
using fixtures::waitFor;
using platform::Clock;

namespace {

// 2026-12-20 is a Sunday.
QDateTime on(int day, int h, int m, int s, int ms = 0)
{
    // Without a zone given, the moment is in local time, so what it means depends on the TZ
    // setting in force.
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s, ms));
}
// Days of December 2026. Taking 19 away gives the weekday number a row uses, where Sunday is 1:
// Monday 21 - 19 = 2, Wednesday 4, Thursday 5.
constexpr int Mon = 21, Wed = 23, Thu = 24;


// Works on its own copy of the row, so it can be wrapped around ev(...) inside a table.
RecordSpec waited(RecordSpec s)
{
    s.wait = 1;
    return s;
}

// The launcher is declared last and so destroyed first, while the desktop, the table and the
// folder still exist.
class LauncherTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        launcher.reset();
        // This setting is global and outlives the fixture, so a test that turned it on would
        // otherwise change how the next one starts.
        ResumeByClock = 0;
    }

    void start(const std::vector<RecordSpec> &events, const QDateTime &now, const QString &history = {})
    {
        // Rows are added to whatever the table already holds. A test that starts a second time has
        // to clear the table first.
        for (const RecordSpec &fields : events)
            table.append(eventOf(fields));
        // The clock is set before the launcher is built, so that building and starting it see the
        // same moment.
        Clock::setFixed(now);
        // The boot time given is 1 November, earlier than the moments used in these tests, so no
        // boot seems to have come between a row and its start.
        launcher = launcherOf(table, launcherOptions(history.isEmpty() ? dir.file("history.log") : history,
                                                     [] { return QDateTime(QDate(2026, 11, 1), QTime(0, 0)); }));
        startAt(*launcher, now);
    }
    // Every half second from a to b, both included.
    void run(const QDateTime &a, const QDateTime &b)
    {
        for (QDateTime t = a; t <= b; t = t.addMSecs(500)) {
            // Clock and tick must agree: code that asks the clock during the tick has to get the
            // same moment as the one passed in.
            Clock::setFixed(t);
            launcher->tick(t);
        }
    }
    // Names come in launch order and pile up over all launchers of a test, as the desktop outlives
    // them, unless the test clears its list.
    QStringList launched() const
    {
        QStringList names;
        for (const auto &l : desktop->launches)
            names << l.file;
        return names;
    }
    // historyFrom is read at each call, so a test can set it to 0 to see the moment and the due
    // text as well.
    QStringList history() const { return historyFields(dir, historyFrom); }

    testsupport::TempDir dir;
    int historyFrom = 2; // the fields after the moment and the due text
    InstalledDesktop<testsupport::FakeDesktop> desktop;
    TEventArray table;
    std::unique_ptr<TLauncher> launcher;
};

} // namespace

TEST_F(LauncherTest, ANewDayNeverWaitsForAnEarlierDaysProgram)
{
    // "Wed job" is marked to be waited for, and nothing here reports its end, so it still counts
    // as running on Thursday.
    start({waited(ev("Wed job", "23:00:00", {Wed - 19})), ev("Thu first", "08:00:00", {Thu - 19}),
           waitFor(ev("Thu after", "00:00:10", {Thu - 19}))},
          on(Wed, 22, 59, 58));
    run(on(Wed, 22, 59, 58, 500), on(Wed, 23, 0, 1));
    ASSERT_EQ(launched(), QStringList{"Wed job"});
    // The ticks jump from Wednesday 23:00:01 to Thursday morning, so the day changes between two
    // of them. "Thu after" is due 10 s after 08:00:00, inside the stretch.
    run(on(Thu, 7, 59, 59), on(Thu, 8, 0, 11));
    EXPECT_EQ(launched(), (QStringList{"Wed job", "Thu first", "Thu after"})) << "Wed job still runs";
}

TEST_F(LauncherTest, AWaitDueAtMidnightIsWrittenDown)
{
    // 23:59:00 plus one minute is 00:00:00 on Tuesday, just past the end of the row's own day. It
    // must leave a line instead of vanishing.
    start({ev("late", "23:59:00", {2}), waitFor(ev("at midnight", "00:01:00", {2}))}, on(Mon, 23, 58, 59));
    run(on(Mon, 23, 58, 59, 500), QDateTime(QDate(2026, 12, 22), QTime(0, 0, 1)));
    EXPECT_EQ(launched(), QStringList{"late"});
    EXPECT_TRUE(history().contains("at midnight\tdid not run: the day ended before it came due"))
        << history().join('\n').toStdString();
}

TEST_F(LauncherTest, AWaitIsElapsedTimeAcrossTheSpringForwardGap)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Clocks in Berlin go from 02:00 straight to 03:00 on this Sunday, so 02:30:00 does not occur.
    const QDate night(2027, 3, 28);
    historyFrom = 0;
    start({ev("before", "01:59:50", {1}), waitFor(ev("twenty", "00:00:20", {1})),
           forced(ev("in the gap", "02:30:00", {1}))},
          QDateTime(night, QTime(1, 59, 0)));
    const QDateTime from(night, QTime(1, 59, 0, 500));
    // Steps are taken in milliseconds since the epoch, which run evenly across the gap. The 120 s
    // go from 01:59:00.5 to 03:01:00.5 local time.
    for (qint64 ms = from.toMSecsSinceEpoch(); ms <= from.toMSecsSinceEpoch() + 120000; ms += 500) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
        Clock::setFixed(t);
        launcher->tick(t);
        // Half a second before the wait ends. A wait measured on the clock face would already be
        // over by now, an hour too early.
        if (t.time() == QTime(3, 0, 9, 500)) {
            EXPECT_EQ(launched(), QStringList{"before"});
        }
    }
    // 20 s after 01:59:50 is 03:00:10 here; the time that does not exist
    // tonight came at 03:00:00, while the wait counted: caught up after it.
    EXPECT_EQ(launched(), (QStringList{"before", "twenty", "in the gap"}));
    EXPECT_TRUE(history().at(1).startsWith("2027-03-28T03:00:10+02:00\t+00:00:20\ttwenty\tstarted"))
        << history().join("\n").toStdString();
    // The checks above are EXPECTs, which do not leave the test, so a failed one still lets the
    // zone be put back for later tests.
    qputenv("TZ", oldTz);
    tzset();
}

TEST_F(LauncherTest, AnUnreadableRunRecordCatchesNothingUpBlamesNothingAndSaysSo)
{
    ResumeByClock = 1;
    // A folder cannot be opened and read as a file, which makes the record unreadable even for a
    // user whom file permissions do not stop.
    ASSERT_TRUE(QDir().mkpath(dir.file("runs.tsv"))); // a folder where the record should be
    QStringList notices;
    table.append(eventOf(forced(ev("restart", "08:00:00", {2}, CMD_REBOOT))));
    table.append(eventOf(ev("missed", "08:30:00", {2})));
    launcher = launcherOf(table, launcherOptions(dir.file("history.log")));
    // Connected between building and starting, which start() does in one go, so that a notice
    // given during the start is caught.
    QObject::connect(launcher.get(), &TLauncher::notice, [&notices](const QString &n) { notices << n; });
    const QDateTime now = on(Mon, 9, 0, 0);
    startAt(*launcher, now);
    // Both rows lie before 09:00:00. Without the record the launcher cannot know whether the
    // restart was done already, and repeating it could restart the machine again and again.
    EXPECT_EQ(desktop->reboots, 0);
    EXPECT_EQ(notices.filter("cannot be read").size(), 1) << notices.join('\n').toStdString();
    EXPECT_TRUE(history().filter("did not run").isEmpty()) << "what became of them is not known";
}

// Both sides of the boot: a restart row is caught up only when the machine
// has not booted since its second.
TEST_F(LauncherTest, GoingOnFromTheClockCatchesUpARestartOnlyWhenNoBootCameSince)
{
    ResumeByClock = 1;
    for (const bool bootedSince : {true, false}) {
        desktop->reboots = 0;
        desktop->launches.clear();
        table.clear();
        launcher.reset();
        // The restart row is due at 07:00. A boot at 07:10 means it has been met, one at 06:00
        // that it is still owed. The job of 07:30 is caught up in both cases.
        const QDateTime boot = bootedSince ? on(Mon, 7, 10, 0) : on(Mon, 6, 0, 0);
        for (const RecordSpec &fields : {forced(ev("restart", "07:00:00", {2}, CMD_REBOOT)),
                                         forced(ev("job", "07:30:00", {2}))})
            table.append(eventOf(fields));
        const QDateTime now = on(Mon, 9, 0, 0);
        Clock::setFixed(now);
        // Separate folders keep what the first pass wrote from being found by the second.
        QDir().mkpath(dir.file(bootedSince ? "a" : "b"));
        launcher = launcherOf(table, launcherOptions(dir.file(bootedSince ? "a/history.log" : "b/history.log"),
                                                     [boot] { return boot; }));
        startAt(*launcher, now);
        EXPECT_EQ(desktop->reboots, bootedSince ? 0 : 1) << "booted since: " << bootedSince;
        EXPECT_EQ(launched(), QStringList{"job"});
    }
}

TEST_F(LauncherTest, AnAcceptedConfigurationKeepsTheCurrentEventAndRunsWhatWasAdded)
{
    start({ev("first", "19:00:00", {2}), ev("current", "19:40:00", {2})}, on(Mon, 19, 20, 0));
    // Rows count from 1 here: at 19:20 the row of 19:00 has passed and the second one is current.
    ASSERT_EQ(launcher->schedule().row(), 2);
    // An earlier row is added above the current one: the pointer stays on
    // the same event, not on the same row number.
    launcher->beginConfiguration(on(Mon, 19, 30, 0));
    launcher->table().insert(0, eventOf(ev("added", "19:33:00", {2})));
    launcher->endConfiguration(on(Mon, 19, 30, 1), true);
    EXPECT_EQ(launcher->schedule().currentEvent()->Desc.toQString(), "current");
    run(on(Mon, 19, 30, 1, 500), on(Mon, 19, 40, 0));
    // "added" was due at 19:33 but stands above the current row, so the pointer never comes to it
    // and it does not run.
    EXPECT_EQ(launched(), QStringList{"current"});

    // After the day's last row ran, an event added for later today runs.
    launcher->beginConfiguration(on(Mon, 19, 45, 0));
    launcher->table().append(eventOf(ev("late", "19:48:00", {2})));
    launcher->endConfiguration(on(Mon, 19, 45, 1), true);
    run(on(Mon, 19, 45, 1, 500), on(Mon, 19, 48, 0));
    EXPECT_EQ(launched(), (QStringList{"current", "late"}));
}

TEST_F(LauncherTest, AHoldStillOpenIsNamedAfterManyStalls)
{
    start({ev("a", "08:00:00", {2}), ev("b", "09:00:00", {2})}, on(Mon, 7, 0, 0));
    launcher->hold(on(Mon, 7, 0, 1));
    // More stalls of the clock than the stretches kept; the hold stays open.
    QDateTime t = on(Mon, 7, 0, 2);
    // Forty ticks 5 s apart, from 07:00:02 to 07:03:17, where the clock normally ticks every half
    // second.
    for (int i = 0; i < 40; ++i, t = t.addSecs(5)) {
        Clock::setFixed(t);
        launcher->tick(t);
    }
    run(on(Mon, 7, 59, 59), on(Mon, 8, 0, 2));
    // The jump to 07:59:59 is one more stall, yet the reason given must be the hold, which covers
    // 08:00:00 and was never released.
    EXPECT_EQ(history(), QStringList{"a\tdid not run: its second passed on hold"});
}

TEST_F(LauncherTest, AForcedRowPassedInASleepOrADialogOverMidnightIsWrittenDown)
{
    const QDateTime tuesday = QDateTime(QDate(2026, 12, 22), QTime(8, 0, 0));
    // Asleep from 23:00 to the next morning.
    start({forced(ev("late", "23:30:00", {2})), ev("tue", "09:00:00", {3})}, on(Mon, 22, 59, 0));
    run(on(Mon, 22, 59, 0, 500), on(Mon, 23, 0, 0));
    // A single tick, nine hours after the last one, with 23:30:00 and midnight both in between.
    run(tuesday, tuesday);
    EXPECT_TRUE(history().contains("late\tdid not run: its second passed while the machine was busy or asleep"))
        << history().join('\n').toStdString();

    // The configuration dialog open over midnight.
    launcher.reset();
    // Removed so that a line from the first half cannot satisfy the check of the second.
    QFile::remove(dir.file("history.log"));
    table.clear();
    start({forced(ev("late", "23:30:00", {2})), ev("tue", "09:00:00", {3})}, on(Mon, 23, 0, 0));
    launcher->beginConfiguration(on(Mon, 23, 0, 1));
    run(on(Mon, 23, 0, 1, 500), on(Mon, 23, 0, 2));
    launcher->endConfiguration(tuesday, true);
    EXPECT_TRUE(history().contains("late\tdid not run: its second passed during the configuration dialog"))
        << history().join('\n').toStdString();
}

TEST_F(LauncherTest, AHeldEventIsPassedOverWithALineAndStaysHeldAcrossAStart)
{
    const QString settings = dir.file("QmLaunch.ini");
    // Stands for a new start of the launcher: the same history, key and settings file, so a hold
    // can come back from what was stored. The new launcher is built before the assignment destroys
    // the old one.
    const auto startWithSettings = [&](const QDateTime &now) {
        TLauncher::Options options = launcherOptions(dir.file("history.log"));
        options.scheduleKey = "aaaaaaaaaaaaaaaa";
        options.settingsPath = settings;
        launcher = launcherOf(table, options);
        startAt(*launcher, now);
    };
    for (const RecordSpec &fields : {ev("Before", "08:00:00", {1}), ev("Held", "08:00:05", {1}),
                                     waitFor(ev("After it", "00:00:02", {1})), ev("Later", "08:00:10", {1})})
        table.append(eventOf(fields));
    Clock::setFixed(on(20, 7, 59, 50));
    startWithSettings(on(20, 7, 59, 50));
    // Indexes count from 0 here, unlike the schedule's row(), so 1 is "Held".
    EXPECT_TRUE(launcher->holdEvent(1, on(20, 7, 59, 50)));
    EXPECT_FALSE(launcher->holdEvent(1, on(20, 7, 59, 50))) << "held already";
    run(on(20, 7, 59, 50), on(20, 8, 0, 12));
    // Its moment passed it over; the wait after it counted from there.
    EXPECT_EQ(launched(), QStringList({"Before", "After it", "Later"}));
    // The process numbers run on without a gap from 1033 to 1035, with nothing started for "Held".
    // "After it" counts its 2 s from 08:00:05 and runs before "Later" at 08:00:10.
    EXPECT_EQ(history(), QStringList({"Held\tHold event by the operator", "Before\tstarted, process 1033",
                                      "Held\tdid not run: it is held by the operator",
                                      "After it\tstarted, process 1034", "Later\tstarted, process 1035"}));

    // The next start finds it held; released, it runs again.
    startWithSettings(on(20, 9, 0, 0));
    EXPECT_TRUE(launcher->isHeld(*table.at(1)));
    EXPECT_FALSE(launcher->isHeld(*table.at(0)));
    EXPECT_TRUE(launcher->releaseEvent(1, on(20, 9, 0, 0)));
    // One more start shows that the release was stored too, not just taken out of the running
    // launcher.
    startWithSettings(on(20, 9, 0, 1));
    EXPECT_FALSE(launcher->isHeld(*table.at(1)));
}
