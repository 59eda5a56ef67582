// What the launcher writes to its history and reads back from it.
#include "core/eventhistory.h"
#include "platform/programend.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

// The moments carry a fixed offset of 3600 s, so the lines compared below end in +01:00 whatever
// time zone the machine running the tests is set to.
QDateTime at(int day, int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s, ms), QTimeZone(3600));
}

// Fields not set here keep their defaults, so two events built from the same arguments differ just
// in what a test changes afterwards.
TEvent event(const char *description, const char *time = "08:00:00")
{
    TEvent e;
    e.Desc.assign(QString::fromUtf8(description));
    e.Time.assign(QString::fromLatin1(time));
    e.FileName.assign(QStringLiteral("/bin/true"));
    return e;
}

// A file that cannot be opened gives an empty list, the same as an empty file, so a caller that
// indexes the result has to check its size first. The empty piece after the last newline is
// dropped.
QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Members are built in the order they are declared: the path needs the folder, and the history
// needs the path. They are destroyed in reverse, so the history goes before its folder does.
class EventHistoryTest : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    QString path = dir.file("history.log");
    TEventHistory history{path};
};

} // namespace

TEST(EventIdentity, IsTheRecordWithoutItsWeekdaysAndItsPlaceAmongIdenticalRows)
{
    TEvent monday = event("Backup");
    monday.Days[2] = 1;
    TEvent friday = event("Backup");
    friday.Days[6] = 1;
    const QString first = TEventHistory::identityText({monday, 0});
    // Sixteen hexadecimal digits, then "#" and the number passed as the place, here 0.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}#0$").match(first).hasMatch()) << qPrintable(first);
    EXPECT_EQ(TEventHistory::identityText({friday, 0}), first) << "the weekdays are no part of it";
    EXPECT_NE(TEventHistory::identityText({monday, 1}), first) << "the second of two identical rows";
    // Copied from monday with the same place 0, so a different identity can come from the
    // parameters alone.
    TEvent other = monday;
    other.Params.assign(QStringLiteral("--full"));
    EXPECT_NE(TEventHistory::identityText({other, 0}), first);
}

TEST_F(EventHistoryTest, LinesCarryTheirIdentityAndScheduleAndTheNewestOfOnesOwnIsKnown)
{
    // Written by an earlier version: local times, no identity.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // These two lines take places 0 and 1 in the file, which is why the first line written by the
    // launcher is looked up below as lines[2]. They have neither an id nor a schedule field.
    old.write("2026-12-21 07:00:00\t@07:00:00\tOld run\tstarted, process 7\n"
              "2026-12-20 07:00:00\t@07:00:00\tYesterday\tstarted, process 8\n");
    old.close();
    // Has to come before the first write: the key ends up in the schedule field of the lines, and
    // lastWritten tells this schedule's lines from others by it.
    history.setSchedule(QStringLiteral("aaaaaaaaaaaaaaaa"));
    const TEvent backup = event("Backup");
    const QString firstRow = TEventHistory::identityText({backup, 0});
    history.started(at(21, 8, 0, 0), backup, 42, firstRow);
    history.notRun(at(21, 8, 0, 1), event("Missed"), TSchedule::MissReason::OnHold,
                   TEventHistory::identityText({event("Missed"), 0}));
    // A second history on the same file with another key. Its line of 09:00:00 is the newest in
    // the file, so a search that ignored the key would return it instead of 08:00:01.
    TEventHistory otherSchedule(path);
    otherSchedule.setSchedule(QStringLiteral("bbbbbbbbbbbbbbbb"));
    otherSchedule.started(at(21, 9, 0, 0), event("Theirs"), 43, QStringLiteral("0000000000000000#0"));

    EXPECT_EQ(history.lastWritten(), at(21, 8, 0, 1)) << "this schedule's newest line, not the other's";
    const QStringList lines = linesOf(path);
    // Two old lines, two from this schedule and one from the other. The check must end the test on
    // failure, as lines[2] is read next.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2], "2026-12-21T08:00:00+01:00\t@08:00:00\tBackup\tstarted, process 42\tid=" + firstRow
                            + "\tschedule=aaaaaaaaaaaaaaaa");
}

TEST_F(EventHistoryTest, AnUnreadableHistoryHasNoNewestLine)
{
    // A named pipe exists as a path, but an ordinary open for reading waits until somebody opens
    // it for writing. The call below must come back with an invalid moment instead of hanging.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_FALSE(history.lastWritten().isValid());
}

TEST_F(EventHistoryTest, OperatorLinesGoToTheirOwnShareAndACallersBurstIsCountedOnOneLine)
{
    const TEvent backup = event("Backup");
    const TEvent report = event("Report", "09:00:00");
    // Two different client strings stand for two callers, whose bursts are counted apart.
    const QString window, terminal = QStringLiteral(":1.7");
    struct Call
    {
        QDateTime when;
        const TEvent *event;
        const char *action;
        QString client;
    };
    std::vector<Call> calls;
    // The last of the twelve falls at 11 * 80 = 880 ms, so they all lie within the second
    // 08:00:00.
    for (int i = 0; i < 12; ++i)
        calls.push_back({at(21, 8, 0, 0, i * 80), &backup, "Hold", window}); // the same action again
    const Call more[] = {
        {at(21, 8, 0, 1), &backup, "Run", window},          // another action, past a few a second
        {at(21, 8, 0, 1, 50), &report, "Skip", window},     // another event: the line names none
        {at(21, 8, 0, 1, 100), nullptr, "Hold", terminal},  // another caller: a line of its own
        {at(21, 8, 0, 1, 200), &backup, "Run", window},     // counted, not on the line above it
        {at(21, 8, 0, 3), &backup, "Run", window},          // quiet for a second: the count is written, then this
        {at(21, 8, 0, 3, 10), &backup, "Run", window},
    };
    // The vector must have its final size before the loop, which recognises a call by its address
    // in it.
    calls.insert(calls.end(), std::begin(more), std::end(more));
    history.started(at(21, 8, 0, 0, 500), backup, 7);
    for (const Call &c : calls) {
        history.byOperator(c.when, c.event, QString::fromLatin1(c.action), {}, c.client);
        // After the fourteenth call a program's end is recorded while the caller's burst is still
        // open. It belongs in the main file and must not split the operator's count.
        if (&c == &calls[13])
            history.ended(at(21, 8, 0, 1, 60), QStringLiteral("@08:00:00"), QStringLiteral("Backup"),
                          platform::ProgramEnd{});
    }
    const QString moment = QStringLiteral("2026-12-21T08:00:0%1+01:00\t");
    // The first line counts 12 Hold, 1 Run and 1 Skip, which makes 14, and names no event because
    // Skip was for another one. The terminal's Hold follows. The call at 1.200 s can no longer
    // join the first line, so the rest of that burst gets a line with all its actions. After the
    // pause, the two Run calls at 3.000 and 3.010 s share a line that names their event again.
    const QStringList operatorLines = {
        moment.arg(0) + "\t\tHold, Run, Skip by the operator, 14 times",
        moment.arg(1) + "\t\tHold by the operator",
        moment.arg(1) + "\t\tHold, Run, Skip by the operator",
        moment.arg(3) + "@08:00:00\tBackup\tRun by the operator, 2 times",
    };
    EXPECT_EQ(linesOf(dir.file(THistoryLog::OperatorFileName)), operatorLines);
    EXPECT_EQ(linesOf(path), QStringList({
                                 moment.arg(0) + "@08:00:00\tBackup\tstarted, process 7",
                                 moment.arg(1) + "@08:00:00\tBackup\tprogram ended, status unknown after 0.0 s",
                             }));
    // Read back, the two shares are one history in the order of their
    // moments, a run before the operator's line of the same second.
    const QString ended = moment.arg(1) + "@08:00:00\tBackup\tprogram ended, status unknown after 0.0 s";
    const QString started = moment.arg(0) + "@08:00:00\tBackup\tstarted, process 7";
    // Ten is more than the six lines there are, so nothing is cut off and the whole merged order
    // is compared.
    EXPECT_EQ(history.newestFirst(10), QStringList({operatorLines[3], ended, operatorLines[2], operatorLines[1],
                                                    started, operatorLines[0]}));
}

TEST_F(EventHistoryTest, ALoopOfCallsFromOneCallerLeavesOneLineAndTheRunsStay)
{
    const TEvent backup = event("Backup");
    history.launcherStarted(at(21, 8, 0, 0), QStringLiteral("1"), 1);
    history.started(at(21, 8, 0, 0), backup, 7);
    QDateTime t = at(21, 8, 0, 1);
    // Calls come 1 ms apart for 40 s, without a pause that would end the burst. Even turns are
    // Hold and odd ones Run, so calls 0 and 1 get their own lines and the other 40000 - 2 = 39998
    // share the third, which keeps the second it began in.
    for (int i = 0; i < 40000; ++i, t = t.addMSecs(1))
        history.byOperator(t, &backup, QString::fromLatin1(i % 2 ? "Run" : "Hold"), {}, QStringLiteral(":1.9"));
    // The first few are lines of their own; the rest of the loop is one.
    const QString line = QStringLiteral("2026-12-21T08:00:01+01:00\t@08:00:00\tBackup\t%1 by the operator");
    EXPECT_EQ(linesOf(dir.file(THistoryLog::OperatorFileName)),
              QStringList({line.arg("Hold"), line.arg("Run"), line.arg("Hold, Run") + ", 39998 times"}));
    // The launcher's start and the program's start are still there: the flood of calls went to the
    // operator's file and pushed nothing out of this one.
    EXPECT_EQ(linesOf(path).size(), 2);
}

TEST_F(EventHistoryTest, TheLaunchersOwnStartAndStopAreLinesSayingHowItStopped)
{
    history.setSchedule(QStringLiteral("aaaaaaaaaaaaaaaa"));
    history.launcherStarted(at(21, 8, 0, 0), QStringLiteral("1.2.3"), 4242);
    history.launcherStopped(at(21, 8, 0, 1), TEventHistory::Stop::CloseBox);
    history.launcherStopped(at(21, 8, 0, 2), TEventHistory::Stop::ExitEvent);
    history.launcherStopped(at(21, 8, 0, 3), TEventHistory::Stop::Signal, SIGTERM);
    history.launcherStopped(at(21, 8, 0, 4), TEventHistory::Stop::DisplayBroke);
    // The display's own error text, when there is one, is added in brackets. The 0 just fills the
    // place of the signal number.
    history.launcherStopped(at(21, 8, 0, 5), TEventHistory::Stop::DisplayBroke, 0,
                            QStringLiteral("The X11 connection broke (error 1). Did the X11 server die?"));
    // The first arg fills %1 with the last digit of the second, the next one fills %2 with the
    // outcome. The due text and the description stay empty, hence three tabs in a row.
    const QString line = QStringLiteral("2026-12-21T08:00:0%1+01:00\t\t\t%2\tschedule=aaaaaaaaaaaaaaaa");
    EXPECT_EQ(linesOf(path), QStringList({
                                 line.arg(0).arg("launcher started (version 1.2.3, process 4242)"),
                                 line.arg(1).arg("launcher stopped: its window was closed"),
                                 line.arg(2).arg("launcher stopped: an exit event"),
                                 line.arg(3).arg("launcher stopped: signal 15 (SIGTERM)"),
                                 line.arg(4).arg("launcher stopped: the display connection broke"),
                                 line.arg(5).arg("launcher stopped: the display connection broke (The X11 "
                                                 "connection broke (error 1). Did the X11 server die?)"),
                             }));
}

TEST(OutcomeClass, EachOutcomeTextBelongsToItsClasses)
{
    using C = TEventHistory::OutcomeClass;
    // One text can belong to several classes. Exit status 3 is both an end and a failure, status 0
    // an end alone, and a program that the launcher closed does not count as failed, even when a
    // signal or a non-zero status ended it.
    const struct { const char *outcome; std::set<C> classes; } cases[] = {
        {"started, process 42", {C::Started}},
        {"started (handed to an application already running)", {C::Started}},
        {"could not start \"/bin/x\": No such file", {C::Failed}},
        {"program exited with status 0 after 2 s", {C::Ended}},
        {"program exited with status 3 after 2 s", {C::Ended, C::Failed}},
        {"program ended by signal 9 (SIGKILL) after 1 s", {C::Ended, C::Failed}},
        {"closed \"/bin/x\": asked 1 window to close", {C::Closed}},
        {"close: still running after 10 s: sent SIGTERM", {C::Closed}},
        {"nothing to close: no program launched as \"x\" runs", {C::Closed}},
        {"program closed: ended by signal 15 (SIGTERM) after 12 s", {C::Ended, C::Closed}},
        {"program closed: exited with status 143 after 2 s", {C::Ended, C::Closed}},
        {"did not run: its second passed on hold", {C::NotRun}},
        {"Hold by the operator, 12 times", {C::Operator}},
        {"notification shown", {C::Notification}},
        {"restart asked for", {C::Restart}},
        {"restart: refused", {C::Restart}},
        {"maintenance: nothing to do", {C::Maintenance}},
        {"exit: the launcher ends", {C::Exit}},
        {"launcher started (version 1, process 2)", {C::Launcher}},
        {"launcher stopped: an exit event", {C::Launcher}},
    };
    for (const auto &c : cases) {
        std::set<C> found;
        // Every named class is tried against the text and the whole set is compared, so a class
        // too many fails the test just as a missing one does.
        for (const auto &named : TEventHistory::outcomeClassNames())
            if (TEventHistory::isOfClass(QString::fromUtf8(c.outcome), named.outcomeClass))
                found.insert(named.outcomeClass);
        EXPECT_EQ(found, c.classes) << c.outcome;
    }
}
