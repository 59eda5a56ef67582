// "Catch up forced events missed while stopped" and going on from the clock: start-up, the end of the
// configuration dialog and a jump of the clock find the next event from the
// clock, running the forced rows passed since once.
#include "app/mainform.h"
#include "formoptions.h"
#include "config/confform.h"
#include "controls/bevelpanel.h"
#include "controls/ledclock.h"
#include "controls/ledlabel.h"
#include "controls/stringgrid.h"
#include "platform/clock.h"
#include "support/fakedesktop.h"
#include "support/fixtures.h"
#include "support/qtprinters.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using fixtures::RecordSpec;
using fixtures::forced;
using platform::Clock;

namespace {

// 2026-12-21 is a Monday.
QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 21), QTime(h, m, s, ms));
}

// On Mondays.
RecordSpec ev(std::string desc, std::string time)
{
    // Fixes the weekday to 2, the number for Monday, to agree with the date used by at().
    return fixtures::ev(std::move(desc), std::move(time), {2});
}

// Each test chooses both its event table and whether ResumeByClock is set. setUp() has to come
// before start(), since the form acts on both as it starts.
class Resume : public ::testing::Test
{
protected:
    // An ordinary helper, not GoogleTest's SetUp(): the framework does not call it, the tests do.
    void setUp(const std::vector<RecordSpec> &events, bool resume)
    {
        ASSERT_TRUE(fixtures::writeDataFile(dir.file("qmlaunch.dat"), events));
        QFile ini(dir.file("QmLaunch.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Without the setting the key is left out altogether, so the launcher's default is what
        // gets tested. The file is closed as ini goes out of scope, before a form is built.
        ini.write(resume ? "[Options]\nResumeByClock=1\n" : "[Options]\nHoldConfig=0\n");
    }
    void start(const QDateTime &now)
    {
        Clock::setFixed(now);
        form = std::make_unique<TMainForm>(testFormOptions(dir));
        form->SystemTime->setInterval(0);
        form->show();
    }
    void tickThrough(const QDateTime &a, const QDateTime &b)
    {
        for (QDateTime t = a; t <= b; t = t.addMSecs(500)) {
            Clock::setFixed(t);
            // Only the launcher beats here; the LED clock's tick is not needed for what these
            // tests check.
            form->launcher()->beat();
        }
    }
    QStringList launched() const
    {
        QStringList names;
        for (const auto &l : desktop->launches)
            names << l.file;
        return names;
    }
    // Two leading fields are left out, so the compared lines begin with the event's description.
    QStringList history() const { return historyFields(dir, 2); }

    testsupport::TempDir dir;
    InstalledDesktop<testsupport::FakeDesktop> desktop;
    std::unique_ptr<TMainForm> form;
};

// In table order, a forced row, an unforced one and two that are still ahead at 08:00:00. Only the
// forced one can be caught up.
const std::vector<RecordSpec> Morning = {forced(ev("early", "07:30:00")), ev("passed", "07:45:00"),
                                         ev("next", "08:00:12"), ev("later", "09:00:00")};

} // namespace

TEST_F(Resume, AStartAfterAForcedRowRunsItOnceAndGoesOnFromTheClock)
{
    setUp(Morning, true);
    start(at(8, 0, 0));
    // No beat has been made yet, so the launch comes from start-up itself.
    EXPECT_EQ(launched(), QStringList{"early"}) << "at once";
    EXPECT_EQ(form->NextEventTime->caption(), "08:00:12");
    tickThrough(at(8, 0, 0, 500), at(8, 0, 20));
    EXPECT_EQ(launched(), (QStringList{"early", "next"}));
    EXPECT_EQ(history(), (QStringList{"early\tstarted, process 1033",
                                      "passed\tdid not run: its second passed before the launcher started",
                                      "next\tstarted, process 1034"}));

    // A restart later that morning runs nothing a second time.
    form.reset();
    desktop->launches.clear();
    start(at(8, 0, 25));
    tickThrough(at(8, 0, 25, 500), at(8, 0, 30));
    // The forced mark and the clock alone would bring early back at 08:00:25. Start-up has to find
    // that it already ran today.
    EXPECT_TRUE(launched().isEmpty());
    EXPECT_EQ(form->NextEventTime->caption(), "09:00:00");
}

TEST_F(Resume, WithoutTheSettingAStartGoesOnFromTheClockAndCatchesNothingUp)
{
    setUp(Morning, false);
    start(at(8, 0, 0));
    // The setting does not change where the schedule goes on, only whether forced rows behind that
    // point are run first.
    EXPECT_EQ(form->NextEventTime->caption(), "08:00:12");
    tickThrough(at(8, 0, 0, 500), at(8, 0, 20));
    EXPECT_EQ(launched(), QStringList{"next"});
    EXPECT_EQ(history(), (QStringList{"early\tdid not run: its second passed before the launcher started",
                                      "passed\tdid not run: its second passed before the launcher started",
                                      "next\tstarted, process 1033"}));
}

TEST_F(Resume, StartUpsThroughTheDay)
{
    struct Case { QDateTime start; QStringList ranAtOnce; const char *next; };
    // Start time, what is launched before the first beat, and the time displayed afterwards. At
    // 07:40:00, for example, early is caught up and the row at 07:45:00 is still ahead.
    const Case cases[] = {
        {at(7, 0, 0), {}, "07:30:00"},
        {at(7, 40, 0), {"early"}, "07:45:00"},
        {at(8, 30, 0), {"early"}, "09:00:00"},
        {at(10, 0, 0), {"early"}, "07:30:00"}, // all passed: the next day's first event
    };
    for (const Case &c : cases) {
        // A folder for each case, as a history shared between them would show early as already run
        // and change the later cases.
        testsupport::TempDir own;
        ASSERT_TRUE(fixtures::writeDataFile(own.file("qmlaunch.dat"), Morning));
        QFile ini(own.file("QmLaunch.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Options]\nResumeByClock=1\n");
        // ini stays in scope while the form is built, so it has to be closed here for its text to
        // be in the file by then.
        ini.close();
        desktop->launches.clear();
        Clock::setFixed(c.start);
        TMainForm f(testFormOptions(own));
        f.SystemTime->setInterval(0);
        f.show();
        QStringList names;
        for (const auto &l : desktop->launches)
            names << l.file;
        EXPECT_EQ(names, c.ranAtOnce) << qPrintable(c.start.toString());
        EXPECT_EQ(f.NextEventTime->caption(), c.next) << qPrintable(c.start.toString());
        Clock::setFixed(c.start.addMSecs(500));
        f.launcher()->beat();
        EXPECT_NE(f.pnl_eventday->caption(), "Missed") << qPrintable(c.start.toString());
    }
}

TEST_F(Resume, TheConfigurationDialogHeldOpenPastARowsSecond)
{
    setUp({forced(ev("forced", "08:00:00")), ev("unforced", "08:01:00"), ev("after", "09:00:00")}, true);
    start(at(7, 0, 0));
    // Queued before the dialog opens and run by the dialog's own event loop, since the call that
    // opens it does not return until it is closed.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TConfForm *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (QDateTime t = at(7, 59, 59); t <= at(8, 5, 0); t = t.addSecs(1)) {
            Clock::setFixed(t);
            MainForm->launcher()->beat(); // the clock ticks on under the dialog
        }
        dialog->reject();
    });
    Clock::setFixed(at(7, 59, 59));
    // Opens the dialog and blocks until the timer's function has rejected it. The clock then
    // stands at 08:05:00, past the forced and the unforced row.
    form->Smiley1Click();
    EXPECT_EQ(launched(), QStringList{"forced"}) << "caught up as the dialog closes";
    tickThrough(at(8, 5, 0, 500), at(8, 5, 1));
    EXPECT_EQ(form->NextEventTime->caption(), "09:00:00");
    EXPECT_EQ(history(), (QStringList{"forced\tstarted, process 1033",
                                      "unforced\tdid not run: its second passed during the configuration dialog"}));
}

TEST_F(Resume, TheClockJumpingOverRowsGoesOnFromWhereItStands)
{
    // As at the spring-forward night: the wall clock goes from 01:59:59 to 03:00:00.
    for (const bool resume : {true, false}) {
        testsupport::TempDir own;
        ASSERT_TRUE(fixtures::writeDataFile(own.file("qmlaunch.dat"),
                                            {ev("gap", "02:30:00"), forced(ev("forced gap", "02:40:00")),
                                             ev("after", "03:00:30")}));
        QFile ini(own.file("QmLaunch.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(resume ? "[Options]\nResumeByClock=1\n" : "");
        ini.close();
        desktop->launches.clear();
        Clock::setFixed(at(1, 59, 0));
        TMainForm f(testFormOptions(own));
        f.SystemTime->setInterval(0);
        f.show();
        for (QDateTime t = at(1, 59, 0); t <= at(3, 1, 0); t = t.addMSecs(500)) {
            // The change is played by moving the fixed clock; the date has no real one.
            // Half-second steps from 01:59:00 meet 02:00:00 exactly, so the hour holding both gap
            // rows is left out.
            if (t == at(2, 0, 0))
                t = at(3, 0, 0);
            Clock::setFixed(t);
            f.launcher()->beat();
        }
        QStringList names;
        for (const auto &l : desktop->launches)
            names << l.file;
        // With the setting or without: the forced row is caught up, the
        // unforced one passed over, the row after them runs.
        EXPECT_EQ(names, (QStringList{"forced gap", "after"})) << resume;
    }
}

TEST_F(Resume, TheClockSetBackOverARowThatRanDoesNotStopAtIt)
{
    setUp({ev("ran", "02:30:00"), ev("after", "03:10:00")}, true);
    start(at(2, 29, 0));
    // Runs the first row and moves the pointer on to the one at 03:10:00 before the clock goes
    // back.
    tickThrough(at(2, 29, 0, 500), at(2, 31, 0));
    ASSERT_EQ(launched(), QStringList{"ran"});
    // Back an hour, as at the end of summer time.
    tickThrough(at(1, 31, 0), at(3, 10, 1));
    // The second pass through 02:30:00 neither runs the first row again nor leaves the pointer
    // waiting there, so the row at 03:10:00 is still reached.
    EXPECT_EQ(launched(), (QStringList{"ran", "after"}));
}
