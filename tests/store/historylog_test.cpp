/*
 * Checks the run history: lines of escaped, tab-separated fields that are appended to a log,
 * rotated by size and read back as the last lines. The fixture's log writes into a folder that
 * does not exist at first, and the checks compare raw bytes on disk with what THistoryLine::parse
 * and lastLines give back. Failures are provoked with FIFOs, permissions, a file size limit and a
 * held lock, under an alarm that ends a hang. Limits, signal handlers and environment variables
 * belong to the whole process, so the tests that change them put them back.
 */
#include "support/tempdir.h"
#include "store/historylog.h"
#include "store/ioerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed offset of 3600 seconds, not a named zone, so the text ends in +01:00 whatever zone the
// machine is in.
const QDateTime Moment(QDate(2026, 12, 21), QTime(7, 59, 50), QTimeZone(3600));
const QByteArray MomentText = "2026-12-21T07:59:50+01:00";

// "(missing)" keeps a file that cannot be opened apart from an empty one; the replaceLast test
// depends on the difference.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray numberedLines(int first, int last)
{
    QByteArray out;
    for (int i = first; i <= last; ++i)
        out += "L" + QByteArray::number(i) + "\n";
    return out;
}

QStringList numbered(int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QStringLiteral("L%1").arg(i);
    return out;
}

class HistoryLogTest : public ::testing::Test
{
protected:
    // A FIFO would block an open for ever: a hang ends the test by SIGALRM.
    void SetUp() override { ::alarm(20); }
    void TearDown() override { ::alarm(0); }

    bool append(const QString &outcome = QStringLiteral("started, process 42"))
    {
        return log.append(Moment, QStringLiteral("@08:00:00"), QStringLiteral("Backup"), outcome);
    }

    // The order matters: folder is made from dir, path from folder and log from path. The folder
    // is only named here, which leaves making it to append.
    testsupport::TempDir dir;
    QString folder = dir.file("state/qmlaunch");
    QString path = folder + "/history.log";
    THistoryLog log{path};
};

} // namespace

TEST_F(HistoryLogTest, EachOutcomeIsOneLineOfEscapedFieldsInItsOwnFolder)
{
    struct Case { const char *name; QString due, description, outcome; QByteArray fields; };
    // Control characters and line separators are stored as backslash codes, so a tab or line break
    // inside a field cannot be taken for the end of the field or line. A backslash is doubled: a
    // description or outcome of C:\x1b is stored as C:\\x1b and reads back as that text, not as an
    // escape character. Printable UTF-8 stays as it is.
    const Case cases[] = {
        {"plain", "@08:00:00", "Nightly backup", "started, process 4242",
         "\t@08:00:00\tNightly backup\tstarted, process 4242\n"},
        {"tab and line break in a field", "+00:30:00", "a\tb\nc", "ended with status 3",
         "\t+00:30:00\ta\\tb\\nc\tended with status 3\n"},
        {"CR, a line separator, escape, NUL, DEL", "@08:00:00", QString::fromUtf8("T\x1b]0;x\x07"),
         QString::fromUtf8("no\r\u2028f\x7f") + QChar(0) + "!",
         "\t@08:00:00\tT\\x1b]0;x\\x07\tno\\r\\u2028f\\x7f\\x00!\n"},
        {"the C1 controls CP1252's unassigned bytes become, and a backslash", "@08:00:00",
         QString::fromUtf8("\u0081\u008d\u008f\u0090\u009d"), "C:\\x1b",
         "\t@08:00:00\t\\x81\\x8d\\x8f\\x90\\x9d\tC:\\\\x1b\n"},
        {"UTF-8", "@08:00:00", QString::fromUtf8("Zoë's job"), "exit", "\t@08:00:00\tZo\xC3\xAB's job\texit\n"},
        {"empty fields", "", "", "exit", "\t\t\texit\n"},
    };
    QByteArray expected;
    for (const Case &c : cases) {
        EXPECT_TRUE(log.append(Moment, c.due, c.description, c.outcome)) << c.name;
        expected += MomentText + c.fields;
        EXPECT_EQ(contents(path), expected) << c.name;
        // Read back, each field is what was written.
        const auto line = THistoryLine::parse(QString::fromUtf8(MomentText + c.fields).chopped(1));
        // parse takes a line without its line break, which is why the last character was chopped
        // off.
        ASSERT_TRUE(line) << c.name;
        EXPECT_EQ(line->when, Moment) << c.name;
        EXPECT_EQ(QStringList({line->dueText, line->description, line->outcome}),
                  QStringList({c.due, c.description, c.outcome})) << c.name;
    }
    // The folders it made are the user's own.
    for (const QString &made : {dir.file("state"), folder}) {
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << qPrintable(made);
    }
}

TEST(HistoryLine, TimesCarryTheirOffsetAndOldLinesAreStillRead)
{
    // The two 02:30 of the fall-back night in Berlin, an hour apart.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // 00:30 UTC is 02:30 in Berlin at +02:00. The clocks go back at 01:00 UTC, so 3600 seconds
    // later it is 02:30 again, at +01:00; only the offset tells the two apart.
    const QDateTime first = QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC).toTimeZone(berlin);
    const QDateTime second = first.addSecs(3600);
    ASSERT_EQ(first.time(), second.time());
    EXPECT_EQ(THistoryLine::momentText(first), "2026-10-25T02:30:00+02:00");
    EXPECT_EQ(THistoryLine::momentText(second), "2026-10-25T02:30:00+01:00");
    EXPECT_EQ(THistoryLine::momentText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(-34200))),
              "2026-01-02T03:04:05-09:30");

    THistoryLine line;
    line.when = second;
    line.dueText = "@02:30:00";
    line.description = "Job";
    line.outcome = "started";
    line.identity = "0123456789abcdef#1";
    line.schedule = "fedcba9876543210";
    const QByteArray bytes = line.toBytes();
    EXPECT_EQ(bytes, "2026-10-25T02:30:00+01:00\t@02:30:00\tJob\tstarted\tid=0123456789abcdef#1"
                     "\tschedule=fedcba9876543210\n");
    const auto back = THistoryLine::parse(QString::fromUtf8(bytes).chopped(1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->when.toMSecsSinceEpoch(), second.toMSecsSinceEpoch());
    EXPECT_EQ(back->when.date(), QDate(2026, 10, 25)) << "the day as it was there and then";
    EXPECT_EQ(back->identity, line.identity);
    EXPECT_EQ(back->schedule, line.schedule);
    EXPECT_FALSE(back->oldForm);

    // The form of the time decides how the rest is read. With a T and an offset, an unknown
    // key=value field after the first four is passed over; with a space and no offset the line is
    // of the old form, and a fifth field makes it invalid.
    const struct { const char *name; QString text; bool read; } cases[] = {
        {"old form, local time, no escapes", "2026-12-21 07:59:50\t@08:00:00\tC:\\temp job\tstarted", true},
        {"a later version's field", "2026-12-21T07:59:50+01:00\t@08:00:00\tJob\tstarted\tcolour=red", true},
        {"old form with a fifth field", "2026-12-21 07:59:50\t@08:00:00\tJob\tstarted\tid=1", false},
        {"three fields", "2026-12-21T07:59:50+01:00\t@08:00:00\tJob", false},
        {"no time", "yesterday\t@08:00:00\tJob\tstarted", false},
        {"a time without its offset", "2026-12-21T07:59:50\t@08:00:00\tJob\tstarted", false},
        {"a fraction of a minute", "2026-12-21T07:59.50+01:00\t@08:00:00\tJob\tstarted", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(THistoryLine::parse(c.text).has_value(), c.read) << c.name;
    const auto old = THistoryLine::parse(cases[0].text);
    EXPECT_TRUE(old->oldForm);
    // An old line names no offset, so its time is taken as local time.
    EXPECT_EQ(old->when, QDateTime(QDate(2026, 12, 21), QTime(7, 59, 50)));
    EXPECT_EQ(old->description, "C:\\temp job") << "an old line's backslash is no escape";
}

TEST_F(HistoryLogTest, AppendsAfterWhatIsThereAndNeverRewritesIt)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    put(path, "written by an earlier run\n");
    ASSERT_TRUE(append());
    EXPECT_EQ(contents(path), "written by an earlier run\n" + MomentText + "\t@08:00:00\tBackup\tstarted, process 42\n");
}

TEST_F(HistoryLogTest, OnlyTheLineItWroteLastIsReplacedAndOnlyWhileItIsStillLast)
{
    THistoryLine line;
    line.when = Moment;
    line.outcome = "Hold by the operator";
    EXPECT_FALSE(log.replaceLast(line)) << "nothing written yet";
    // The file is there but empty, not "(missing)": the refused call has created it without
    // writing a line.
    EXPECT_EQ(contents(path), "");
    ASSERT_TRUE(log.append(line));
    line.outcome = "Hold by the operator, 2 times";
    ASSERT_TRUE(log.replaceLast(line));
    EXPECT_EQ(contents(path), MomentText + "\t\t\tHold by the operator, 2 times\n");
    // Another launcher of the user writes a line: the one before is no longer last.
    THistoryLog other{path};
    ASSERT_TRUE(other.append(Moment, "", "", "started"));
    line.outcome = "Hold by the operator, 3 times";
    // Replacing from its own line onwards would destroy what the other launcher wrote, so the call
    // must refuse and leave both lines as they are.
    EXPECT_FALSE(log.replaceLast(line));
    EXPECT_EQ(contents(path), MomentText + "\t\t\tHold by the operator, 2 times\n" + MomentText + "\t\t\tstarted\n");
}

TEST_F(HistoryLogTest, RotatesRatherThanGrowPastTheLimitKeepingFourOldFiles)
{
    const QByteArray line = MomentText + "\t@08:00:00\tBackup\tstarted, process 42\n";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int n = 1; n <= THistoryLog::RotatedFiles; ++n)
        put(log.rotatedPath(n), "old " + QByteArray::number(n) + "\n");
    // One line short of the limit: the next line fills it exactly and stays.
    const QByteArray filler = QByteArray(THistoryLog::RotateSize - 2 * line.size() - 1, 'x') + "\n";
    // With its line break the filler is RotateSize less two lines. The first append leaves room
    // for exactly one more and the second reaches RotateSize, which is still allowed; only a line
    // that would pass the limit causes a rotation.
    put(path, filler);
    ASSERT_TRUE(append());
    EXPECT_EQ(QFileInfo(path).size(), THistoryLog::RotateSize - line.size());
    ASSERT_TRUE(append());
    EXPECT_EQ(QFileInfo(path).size(), THistoryLog::RotateSize);
    EXPECT_EQ(contents(log.rotatedPath()), "old 1\n");
    // The next one would pass it: every old file moves up, the oldest goes.
    ASSERT_TRUE(append());
    EXPECT_EQ(contents(path), line);
    // The full file becomes number 1 and each old file moves up by one: "old 3" lands at 4, "old
    // 4" is lost, and no number 5 appears.
    EXPECT_EQ(contents(log.rotatedPath(1)), filler + line + line);
    EXPECT_EQ(contents(log.rotatedPath(2)), "old 1\n");
    EXPECT_EQ(contents(log.rotatedPath(4)), "old 3\n");
    EXPECT_FALSE(QFileInfo::exists(log.rotatedPath(5)));
}

TEST_F(HistoryLogTest, TheOperatorsLinesRotateInTheirOwnShareAndNeverPushARunOut)
{
    ASSERT_TRUE(append());
    THistoryLine byOperator;
    byOperator.when = Moment.addSecs(1);
    byOperator.outcome = QStringLiteral("Hold by the operator");
    byOperator.description = QString(3000, QLatin1Char('h'));
    // Many times what both shares hold.
    for (qint64 written = 0; written < 12 * THistoryLog::RotateSize; written += 3000)
        ASSERT_TRUE(log.append(byOperator, THistoryLog::Share::Operator));
    EXPECT_EQ(contents(path), MomentText + "\t@08:00:00\tBackup\tstarted, process 42\n");
    const QString operatorPath = log.pathOf(THistoryLog::Share::Operator);
    EXPECT_EQ(operatorPath, folder + "/operator.log");
    // However much is written, the operator's share comes to two files at most, operator.log and
    // one old one, and the share of the runs has not rotated at all.
    EXPECT_LE(QFileInfo(operatorPath).size(), THistoryLog::RotateSize);
    EXPECT_TRUE(QFileInfo::exists(log.rotatedPath(1, THistoryLog::Share::Operator)));
    EXPECT_FALSE(QFileInfo::exists(log.rotatedPath(2, THistoryLog::Share::Operator)));
    EXPECT_FALSE(QFileInfo::exists(log.rotatedPath(1)));
    // Read back as one history, newest first: the run is the oldest line.
    const QStringList all = log.lastLines(std::numeric_limits<int>::max());
    ASSERT_GT(all.size(), 1);
    // lastLines puts the oldest line first, so the run, a second older than the operator's lines,
    // stands at the front.
    EXPECT_TRUE(all.first().endsWith("started, process 42")) << qPrintable(all.first().left(80));
    EXPECT_TRUE(all.last().contains("Hold by the operator"));
}

TEST_F(HistoryLogTest, AHistoryThatCannotBeWrittenIsReportedOnceUntilItWorksAgain)
{
    struct Case
    {
        const char *name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    const QString state = dir.file("state");
    const QByteArray folderName = QFile::encodeName(folder);
    // Clears out whatever a case has left and makes the temporary folder again, empty, so that
    // breakIt finds no history in its way.
    const auto startAfresh = [&] {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    };
    const Case cases[] = {
        {"folder blocked by a file", [&] { put(state, "not a folder"); }, [&] { QFile::remove(state); }},
        {"history is a folder", [&] { QDir().mkpath(path); }, [&] { QDir().rmdir(path); }},
        {"history is a FIFO",
         [&] {
             QDir().mkpath(folder);
             ::mkfifo(QFile::encodeName(path).constData(), 0600);
         },
         [&] { QFile::remove(path); }},
        {"read-only folder",
         [&] {
             QDir().mkpath(folder);
             ::chmod(folderName.constData(), 0500);
         },
         [&] { ::chmod(folderName.constData(), 0700); }},
    };
    for (const Case &c : cases) {
        if (std::string(c.name) == "read-only folder" && ::geteuid() == 0)
            continue; // root writes there all the same
        // A line that gets through also ends the failure left by the case before, so the first
        // failure below counts as a new one.
        ASSERT_TRUE(append()) << c.name << ": written before it breaks";
        startAfresh();
        QStringList reports;
        log.setFailureReport([&](const QString &message) { reports << message; });
        c.breakIt();
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(append()) << c.name;
        ASSERT_EQ(reports.size(), 1) << c.name;
        EXPECT_TRUE(reports[0].contains(path)) << c.name << ": " << qPrintable(reports[0]);
        c.mendIt();
        // This success arms the report again, which is why the next failure brings the count to 2.
        EXPECT_TRUE(append()) << c.name;
        startAfresh();
        c.breakIt();
        EXPECT_FALSE(append()) << c.name;
        EXPECT_EQ(reports.size(), 2) << c.name << ": a new failure after a written line is told again";
        c.mendIt();
        startAfresh();
    }
}

TEST_F(HistoryLogTest, AWriteCutShortLikeOnAFullDiskLeavesNoPartOfTheLine)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    put(path, "first\n");
    QStringList reports;
    log.setFailureReport([&](const QString &message) { reports << message; });
    // A file size limit cuts the write after 10 bytes, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // EFBIG instead, the "File too large" looked for in the report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // "first\n" takes 6 bytes, so a limit of 16 lets 10 bytes of the new line through. Only the
    // soft limit is lowered, because an ordinary process may raise it again up to the hard one.
    limit.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept so that the limit is lifted before any check prints: it applies to each
    // file the process writes, redirected test output included.
    const bool written = append();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    // The 10 bytes that got in are gone again. Had they stayed, the next line would be joined to
    // them.
    EXPECT_EQ(contents(path), "first\n");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains("File too large")) << qPrintable(reports[0]);
    EXPECT_TRUE(append());
    EXPECT_EQ(log.lastLines(5).size(), 2);
}

TEST_F(HistoryLogTest, TheLastLinesComeOldestFirstFromTheOldFilesAsWell)
{
    EXPECT_TRUE(log.lastLines(20).isEmpty()) << "no history yet";
    ASSERT_TRUE(QDir().mkpath(folder));
    // A higher number is an older file. Numbers 1 and 3 are left out and the gap must not end the
    // search: the last 4 lines are L3 to L5 from number 2 and L2 from number 4.
    put(log.rotatedPath(4), numberedLines(1, 2));
    put(log.rotatedPath(2), numberedLines(3, 5));
    EXPECT_EQ(log.lastLines(4), numbered(2, 5)) << "only old files, one missing between";
    put(path, numberedLines(6, 8));
    // A count that history.log cannot fill goes on into the old files: 4 takes L6 to L8 and then
    // L5. Asking for 20 gives the 8 lines there are, and 0 gives none.
    const struct { int count; QStringList lines; } cases[] = {
        {0, {}}, {1, numbered(8, 8)}, {3, numbered(6, 8)}, {4, numbered(5, 8)}, {20, numbered(1, 8)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(log.lastLines(c.count), c.lines) << "last " << c.count;
}

TEST_F(HistoryLogTest, TheLastLinesAreReadBackAcrossManyChunks)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // The text after the last line break counts as a line too, so there are 30001 lines, and the
    // last 10001 are this one and L20001 to L30000.
    put(path, numberedLines(1, 30000) + "unfinished");
    EXPECT_EQ(log.lastLines(2), QStringList({"L30000", "unfinished"}));
    const QStringList many = log.lastLines(10001);
    ASSERT_EQ(many.size(), 10001);
    EXPECT_EQ(many.first(), "L20001");
    EXPECT_EQ(many[many.size() - 2], "L30000");
    EXPECT_EQ(log.lastLines(40000).size(), 30001);
}

TEST_F(HistoryLogTest, ALineLongerThanAnyTheLauncherWritesIsCutAndMarkedAndANulCutsNothing)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray longLine = "start" + QByteArray(300 * 1024, 'y');
    // The length 10 is given because the literal would otherwise end at its NUL, after 3 bytes.
    // The last line has exactly MaxBytes and marks the border: it comes back whole, while the long
    // one is cut to MaxBytes and gets CutMark behind it.
    put(path, "first\n" + longLine + "\n" + QByteArray("nul\0inside", 10) + "\n" + QByteArray(THistoryLine::MaxBytes, 'z') + "\n");
    const QStringList lines = log.lastLines(10);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], QString::fromLatin1(longLine.left(THistoryLine::MaxBytes)) + THistoryLine::CutMark);
    EXPECT_EQ(lines[2], QString::fromLatin1("nul\0inside", 10));
    EXPECT_EQ(lines[3], QString(THistoryLine::MaxBytes, 'z')) << "a line of the limit is whole";
    // For display the NUL and the escape character become codes, but the tab stays, since it parts
    // the fields.
    EXPECT_EQ(THistoryLine::shownAs(lines[2] + "\tb\x1b"), "nul\\x00inside\tb\\x1b");
}

TEST_F(HistoryLogTest, AHistoryThatIsNoFileIsAnErrorWhenRead)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // A missing history reads as no lines, but something else in its place is an error. Nobody
    // writes to this FIFO, so an open that waited for a writer would last until the alarm.
    EXPECT_THROW(log.lastLines(5), EInOutError);
}

TEST(HistoryLogPath, FollowsXdgStateHome)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    // qgetenv gives an empty array for an unset variable and for an empty one alike; this flag
    // lets the end of the test restore the right state.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    const QString home = QDir::homePath() + "/.local/state/qmlaunch/history.log";
    const struct { const char *value; QString path; } cases[] = {
        {"/srv/state", "/srv/state/qmlaunch/history.log"},
        {"/srv/state/", "/srv/state/qmlaunch/history.log"},
        {"", home},
        {"relative/state", home}, // to be ignored, as the base directories say
    };
    for (const auto &c : cases) {
        qputenv("XDG_STATE_HOME", c.value);
        EXPECT_EQ(THistoryLog::defaultPath(), c.path) << "XDG_STATE_HOME=" << c.value;
    }
    if (wasSet)
        qputenv("XDG_STATE_HOME", saved);
    else
        qunsetenv("XDG_STATE_HOME");
}

TEST_F(HistoryLogTest, ALockHeldByAStoppedLauncherDelaysALineOnlyBriefly)
{
    ASSERT_TRUE(append());
    QFile holder(path);
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    // A flock lock belongs to the open file, not to the process, so one taken through this second
    // handle stands in the log's way as another launcher's would. It is still held when append
    // runs, which therefore has to give up waiting and write the line all the same.
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX), 0);
    EXPECT_TRUE(append());
    EXPECT_EQ(log.lastLines(5).size(), 2);
}
