// Start-up and restart: a launcher started at many seconds of a day, fresh or
// after an earlier run the same day, against an oracle that works the day out
// in plain seconds of the day, without the launcher's arithmetic.
#include "core/eventhistory.h"
#include "core/launcher.h"
#include "core/runrecord.h"
#include "platform/clock.h"
#include "store/historyline.h"
#include "support/fakedesktop.h"
#include "support/installeddesktop.h"
#include "support/launcherfixtures.h"
#include "support/fixtures.h"
#include "support/qtprinters.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using fixtures::RecordSpec;
using fixtures::ev;
using fixtures::forced;
using fixtures::waitFor;
using platform::Clock;

namespace {

// 2026-12-21 is a Monday (weekday 2).
const QDate Monday(2026, 12, 21);
QDateTime at(int secondOfDay)
{
    return QDateTime(Monday, QTime(0, 0).addSecs(secondOfDay));
}
constexpr int H10 = 10 * 3600;

// A row as the oracle sees it: a time of day or a wait, in seconds.
struct Row
{
    const char *name;
    bool wait;
    int seconds; // of the day, or of the wait
    bool forced;
};

// A day of chains: passed rows with waits after them, forced rows behind
// waits, two rows due in one second.
const std::vector<Row> Day = {
    {"u", false, H10 + 10, false}, {"w", true, 10, false},      {"f", false, H10 + 30, true},
    {"g", true, 5, true},          {"t", false, H10 + 50, false}, {"x", true, 20, false},
    {"h", true, 15, true},         {"z", false, H10 + 90, false}, {"same", false, H10 + 90, false},
};

// What became of a row: the second it ran, or that it was written down as
// not run. Neither: it was not decided by the end.
struct Outcome
{
    std::optional<int> ran;
    bool notRun = false;
    int from = 0; // the moment a wait below counts from
};
using Outcomes = std::map<std::string, Outcome>;

// The rules, in seconds of the day. The launcher runs over [start, stop]
// stretches and follows the list in order: a row's turn comes when the row
// above is done. A row is decided once, at its turn:
// - due at or after its turn: it runs on its second;
// - due while the launcher was stopped (or before its first start): caught up
//   at its turn when forced and ResumeByClock is on, else written down;
// - due after the start but before its turn (a row above ran late): caught up
//   at its turn when forced, else written down.
// A wait counts from the moment the row above was done: its run; for a row
// written down its due second, or the moment its own row above was done when
// that was later (never for a row due before the start).
Outcomes oracle(const std::vector<Row> &rows, const std::vector<std::pair<int, int>> &runs, bool resumeByClock)
{
    Outcomes out;
    for (const auto &[start, stop] : runs) {
        int above = start, turn = start;
        for (const Row &r : rows) {
            Outcome &o = out[r.name];
            if (o.ran || o.notRun) {
                above = o.from;
                continue;
            }
            const int due = r.wait ? above + r.seconds : r.seconds;
            if (due > stop)
                break; // still ahead when this run stopped
            if (due >= turn) {
                o.ran = turn = o.from = due;
            } else if (due < start) {
                if (r.forced && resumeByClock)
                    o.ran = o.from = turn;
                else
                    o.notRun = true, o.from = due;
            } else if (r.forced) {
                o.ran = o.from = turn;
            } else {
                o.notRun = true, o.from = std::max(due, above);
            }
            above = o.from;
        }
    }
    return out;
}

class StartUpTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ResumeByClock = 0;
    }
    static std::string timeText(int seconds)
    {
        return QTime(0, 0).addSecs(seconds).toString("HH:mm:ss").toStdString();
    }

    // The launcher over these stretches of the day, its history and run
    // record in a folder of their own; what the history says became of each.
    Outcomes simulate(const std::vector<std::pair<int, int>> &runs, QString *why)
    {
        table.clear();
        for (const Row &r : day) {
            RecordSpec fields = ev(r.name, timeText(r.seconds), {2});
            if (r.wait)
                fields = waitFor(fields);
            if (r.forced)
                fields = forced(fields);
            table.append(eventOf(fields));
        }
        const QString folder = dir.file(QString("run%1").arg(++simulations));
        QDir().mkpath(folder);
        const QString history = folder + "/history.log";
        for (const auto &[start, stop] : runs) {
            const auto owned = launcherOf(table, launcherOptions(history, bootedLongAgo));
        TLauncher &launcher = *owned;
            startAt(launcher, at(start));
            for (QDateTime t = at(start).addMSecs(500); t <= at(stop); t = t.addMSecs(500)) {
                Clock::setFixed(t);
                launcher.tick(t);
            }
        }
        Outcomes seen;
        QFile f(history);
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const auto line = THistoryLine::parse(QString::fromUtf8(raw));
            if (!line || line->description.isEmpty())
                continue;
            Outcome &o = seen[line->description.toStdString()];
            const int second = QTime(0, 0).secsTo(line->when.time());
            if (line->outcome.startsWith("started")) {
                if (o.ran)
                    *why += QString("%1 ran twice; ").arg(line->description);
                o.ran = second;
            } else if (line->outcome.startsWith("did not run")) {
                if (o.notRun)
                    *why += QString("%1 written down twice; ").arg(line->description);
                o.notRun = true;
            }
        }
        return seen;
    }

    static QDateTime bootedLongAgo() { return at(0).addDays(-30); }

    // The mismatches between the launcher and the oracle, one line each.
    QStringList compare(const std::vector<std::pair<int, int>> &runs, bool resumeByClock)
    {
        ResumeByClock = resumeByClock ? 1 : 0;
        QString why;
        const Outcomes seen = simulate(runs, &why);
        const Outcomes expected = oracle(day, runs, resumeByClock);
        QStringList runsText;
        for (const auto &[a, b] : runs)
            runsText << QString("%1-%2").arg(QString::fromStdString(timeText(a)), QString::fromStdString(timeText(b)));
        QStringList dayText;
        for (const Row &r : day)
            dayText << QString("%1%2%3%4").arg(r.name).arg(r.forced ? "!" : "").arg(r.wait ? "+" : "@")
                           .arg(QString::fromStdString(timeText(r.seconds)));
        const QString context = QString("[%1] runs %2, ResumeByClock %3: ")
                                    .arg(dayText.join(' '), runsText.join(", "))
                                    .arg(resumeByClock);
        QStringList mismatches;
        if (!why.isEmpty())
            mismatches << context + why;
        for (const Row &r : day) {
            const auto e = expected.count(r.name) ? expected.at(r.name) : Outcome{};
            const auto s = seen.count(r.name) ? seen.at(r.name) : Outcome{};
            if (e.ran != s.ran || e.notRun != s.notRun)
                mismatches << context
                                  + QString("%1: expected %2, got %3")
                                        .arg(r.name,
                                             e.ran ? QString::fromStdString(timeText(*e.ran)) : e.notRun ? "not run" : "nothing",
                                             s.ran ? QString::fromStdString(timeText(*s.ran)) : s.notRun ? "not run" : "nothing");
        }
        return mismatches;
    }

    testsupport::TempDir dir;
    InstalledDesktop<testsupport::FakeDesktop> desktop;
    TEventArray table;
    std::vector<Row> day = Day;
    std::vector<std::string> names; // of random days' rows
    int simulations = 0;
};

} // namespace

TEST_F(StartUpTest, AFreshStartAtAnySecondRunsWhatTheRulesSay)
{
    QStringList mismatches;
    for (const bool resume : {false, true})
        for (int start = H10 - 4; start <= H10 + 100; ++start)
            mismatches += compare({{start, H10 + 130}}, resume);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.size() << " mismatches:\n"
                                      << mismatches.mid(0, 12).join('\n').toStdString();
}

TEST_F(StartUpTest, ARestartTheSameDayDoublesNothingAndBlamesNothingThatRan)
{
    QStringList mismatches;
    for (const bool resume : {false, true})
        for (int stop = H10; stop <= H10 + 100; stop += 4)
            for (const int gap : {1, 30})
                mismatches += compare({{H10 - 60, stop}, {stop + gap, H10 + 130}}, resume);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.size() << " mismatches:\n"
                                      << mismatches.mid(0, 12).join('\n').toStdString();
}

// Random days: times of day in and out of order, waits, forced rows; a fresh
// start and a restart at random seconds. The seed is fixed: the same days
// every run.
TEST_F(StartUpTest, RandomDaysAgreeWithTheRules)
{
    std::mt19937 random(20261221);
    QStringList mismatches;
    int compared = 0;
    names.resize(12);
    for (int n = 0; n < 120; ++n) {
        day.clear();
        const int rows = 3 + int(random() % 9);
        for (int r = 0; r < rows; ++r) {
            names[size_t(r)] = "r" + std::to_string(r);
            const bool wait = random() % 3 == 0;
            day.push_back({names[size_t(r)].c_str(), wait, wait ? int(random() % 40) : H10 + int(random() % 120),
                           random() % 3 == 0});
        }
        const int start = H10 - 10 + int(random() % 140);
        const int stop = start + int(random() % 60);
        const int again = stop + 1 + int(random() % 40);
        for (const bool resume : {false, true}) {
            mismatches += compare({{start, H10 + 200}}, resume);
            mismatches += compare({{start, stop}, {again, H10 + 200}}, resume);
            compared += 2 * rows;
        }
    }
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.size() << " mismatches in " << compared << " outcomes:\n"
                                      << mismatches.mid(0, 12).join('\n').toStdString();
}

// A launch that waits for its program, a wait-for row after it, and a time of
// day below that had passed when the program started: the wait holds until
// the program ends, and the row below is then passed over.
TEST_F(StartUpTest, AWaitRowIsNotDroppedWhenItsProgramStarts)
{
    table.clear();
    RecordSpec launch = ev("editor", "10:00:00", {2});
    launch.wait = 1;
    for (const RecordSpec &fields : {launch, waitFor(ev("after", "00:00:05", {2})), ev("earlier", "09:00:00", {2}),
                                   ev("later", "10:10:00", {2})})
        table.append(eventOf(fields));
    const QString history = dir.file("history.log");
    const auto owned = launcherOf(table, launcherOptions(history, bootedLongAgo));
        TLauncher &launcher = *owned;
    startAt(launcher, at(H10 - 10));
    for (QDateTime t = at(H10 - 9); t <= at(H10 + 60); t = t.addMSecs(500)) {
        Clock::setFixed(t);
        launcher.tick(t);
    }
    ASSERT_EQ(desktop->launches.size(), 1u);
    EXPECT_EQ(launcher.schedule().pointer(), TSchedule::Pointer::WaitingForProgram);
    EXPECT_EQ(launcher.schedule().currentEvent()->Desc.toQString(), "after");
    Clock::setFixed(at(H10 + 61));
    desktop->finish(desktop->launches[0].instance);
    for (QDateTime t = at(H10 + 61); t <= at(H10 + 67); t = t.addMSecs(500)) {
        Clock::setFixed(t);
        launcher.tick(t);
    }
    ASSERT_EQ(desktop->launches.size(), 2u);
    EXPECT_EQ(desktop->launches[1].file, "after");
}

// Many identical rows passing in one second, and identical rows left at
// midnight: each gets its line, once.
TEST_F(StartUpTest, EveryIdenticalRowPassedGetsItsOwnLineOnce)
{
    table.clear();
    for (int i = 0; i < 100; ++i)
        table.append(eventOf(ev("same", "09:00:00", {2})));
    table.append(eventOf(ev("late", "23:00:00", {2})));
    table.append(eventOf(ev("late", "23:00:00", {2})));
    const QString history = dir.file("history.log");
    for (int start : {H10, H10 + 60}) {
        const auto owned = launcherOf(table, launcherOptions(history, bootedLongAgo));
        TLauncher &launcher = *owned;
        startAt(launcher, at(start));
        if (start > H10) {
            const QDateTime midnight(Monday.addDays(1), QTime(0, 0, 1));
            Clock::setFixed(midnight);
            launcher.tick(midnight);
        }
    }
    QFile f(history);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count("\tsame\tdid not run"), 100);
    EXPECT_EQ(text.count("\tlate\tdid not run"), 2);
}

TEST_F(StartUpTest, TheRunRecordLeavesOutWhatIsFromTheFutureOrDamagedAndSaysItOnce)
{
    const QString path = dir.file("runs.tsv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const qint64 past = at(H10).toSecsSinceEpoch(), future = at(H10 + 7200).toSecsSinceEpoch();
    f.write("qmlaunch-runs 1\n");
    f.write("2026-12-21\tabc#0\tran\t" + QByteArray::number(past) + "\t" + QByteArray::number(past) + "\t-1\n");
    f.write("2026-12-21\tdef#0\tran\t" + QByteArray::number(future) + "\t" + QByteArray::number(future) + "\t-1\n");
    f.write("2026-12-21\tghi#0\tsomething\n");
    f.close();
    TRunRecord record(path);
    const QString said = record.load(at(H10 + 60));
    EXPECT_TRUE(said.contains("1 damaged line")) << said.toStdString();
    EXPECT_TRUE(said.contains("1 entry from after the present moment")) << said.toStdString();
    EXPECT_NE(record.find("abc#0", Monday), nullptr);
    EXPECT_EQ(record.find("def#0", Monday), nullptr);
    EXPECT_TRUE(record.known());
    EXPECT_TRUE(record.flush().isEmpty());
    EXPECT_TRUE(TRunRecord(path).load(at(H10 + 60)).isEmpty()) << "written again without them";

    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("something else\n");
    f.close();
    EXPECT_FALSE(record.load(at(H10)).isEmpty());
    EXPECT_FALSE(record.known());
}

// The identity is kept in the history and the run record across upgrades:
// another digest would make every event of the day new again.
TEST_F(StartUpTest, TheIdentityOfAnEventIsPinned)
{
    TSchedule::RunIdentity id{*eventOf(ev("Backup", "02:30:00", {1, 2, 3})), 0};
    EXPECT_EQ(TEventHistory::identityText(id), QStringLiteral("18514ee1e1389708#0"));
    id.occurrence = 2;
    EXPECT_EQ(TEventHistory::identityText(id), QStringLiteral("18514ee1e1389708#2"));
}

// The first start after an upgrade: the history shows a launcher ran this
// morning, and there is no run record yet. What that launcher did is not
// known: nothing it could have run is run again, nothing is blamed.
TEST_F(StartUpTest, TheFirstStartWithoutARecordRunsNothingAnEarlierLauncherMayHaveRun)
{
    ResumeByClock = 1;
    table.clear();
    for (const RecordSpec &fields : {forced(ev("backup", "09:00:00", {2})), ev("report", "09:30:00", {2}),
                                   forced(ev("after", "10:30:00", {2}))})
        table.append(eventOf(fields));
    const QString history = dir.file("history.log");
    QFile f(history);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((THistoryLine::momentText(at(H10)) + "\t\t\tlauncher stopped: signal 15 (SIGTERM)\n").toUtf8());
    f.close();
    const auto owned = launcherOf(table, launcherOptions(history, bootedLongAgo));
    startAt(*owned, at(H10 + 3600 + 60));
    ASSERT_EQ(desktop->launches.size(), 1u) << "only the row due after the earlier launcher stopped";
    EXPECT_EQ(desktop->launches[0].file, "after");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("did not run"));
}
