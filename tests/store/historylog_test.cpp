#include "support/tempdir.h"
#include "store/historylog.h"
#include "store/ioerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDateTime Moment(QDate(2026, 12, 21), QTime(7, 59, 50));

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

    testsupport::TempDir dir;
    QString folder = dir.file("state/qmlaunch");
    QString path = folder + "/history.log";
    THistoryLog log{path};
};

} // namespace

TEST_F(HistoryLogTest, EachOutcomeIsOneLineOfFourFieldsInItsOwnFolder)
{
    struct Case { const char *name; QString due, description, outcome; QByteArray line; };
    const Case cases[] = {
        {"plain", "@08:00:00", "Nightly backup", "started, process 4242",
         "2026-12-21 07:59:50\t@08:00:00\tNightly backup\tstarted, process 4242\n"},
        {"tab and line break in a field", "+00:30:00", "a\tb\nc", "ended with status 3",
         "2026-12-21 07:59:50\t+00:30:00\ta b c\tended with status 3\n"},
        {"CR LF, a line separator and an escape", "@08:00:00", "Job", QString::fromUtf8("no\r\nfile\u2028here\x1b"),
         "2026-12-21 07:59:50\t@08:00:00\tJob\tno  file here \n"},
        {"UTF-8", "@08:00:00", QString::fromUtf8("Zoë's job"), "exit",
         "2026-12-21 07:59:50\t@08:00:00\tZo\xC3\xAB's job\texit\n"},
        {"empty fields", "", "", "exit", "2026-12-21 07:59:50\t\t\texit\n"},
    };
    QByteArray expected;
    for (const Case &c : cases) {
        EXPECT_TRUE(log.append(Moment, c.due, c.description, c.outcome)) << c.name;
        expected += c.line;
        EXPECT_EQ(contents(path), expected) << c.name;
    }
    // The folders it made are the user's own.
    for (const QString &made : {dir.file("state"), folder}) {
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << qPrintable(made);
    }
}

TEST_F(HistoryLogTest, AppendsAfterWhatIsThereAndNeverRewritesIt)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    put(path, "written by an earlier run\n");
    ASSERT_TRUE(append());
    EXPECT_EQ(contents(path), "written by an earlier run\n2026-12-21 07:59:50\t@08:00:00\tBackup\tstarted, process 42\n");
}

TEST_F(HistoryLogTest, RotatesRatherThanGrowPastTheLimit)
{
    const QByteArray line = "2026-12-21 07:59:50\t@08:00:00\tBackup\tstarted, process 42\n";
    ASSERT_TRUE(QDir().mkpath(folder));
    put(log.rotatedPath(), "the older history\n");
    // One line short of the limit: the next line fills it exactly and stays.
    const QByteArray filler = QByteArray(THistoryLog::RotateSize - 2 * line.size() - 1, 'x') + "\n";
    put(path, filler);
    ASSERT_TRUE(append());
    EXPECT_EQ(QFileInfo(path).size(), THistoryLog::RotateSize - line.size());
    ASSERT_TRUE(append());
    EXPECT_EQ(QFileInfo(path).size(), THistoryLog::RotateSize);
    EXPECT_EQ(contents(log.rotatedPath()), "the older history\n");
    // The next one would pass it.
    ASSERT_TRUE(append());
    EXPECT_EQ(contents(path), line);
    EXPECT_EQ(contents(log.rotatedPath()), filler + line + line);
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
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool written = append();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(contents(path), "first\n");
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains("File too large")) << qPrintable(reports[0]);
    EXPECT_TRUE(append());
    EXPECT_EQ(log.lastLines(5).size(), 2);
}

TEST_F(HistoryLogTest, TheLastLinesComeOldestFirstFromTheRotatedFileAsWell)
{
    EXPECT_TRUE(log.lastLines(20).isEmpty()) << "no history yet";
    ASSERT_TRUE(QDir().mkpath(folder));
    put(log.rotatedPath(), numberedLines(1, 5));
    EXPECT_EQ(log.lastLines(2), numbered(4, 5)) << "only the rotated file";
    put(path, numberedLines(6, 8));
    const struct { int count; QStringList lines; } cases[] = {
        {0, {}}, {1, numbered(8, 8)}, {3, numbered(6, 8)}, {4, numbered(5, 8)}, {20, numbered(1, 8)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(log.lastLines(c.count), c.lines) << "last " << c.count;
}

TEST_F(HistoryLogTest, TheLastLinesAreReadBackAcrossManyChunks)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    put(path, numberedLines(1, 30000) + "unfinished");
    EXPECT_EQ(log.lastLines(2), QStringList({"L30000", "unfinished"}));
    const QStringList many = log.lastLines(10001);
    ASSERT_EQ(many.size(), 10001);
    EXPECT_EQ(many.first(), "L20001");
    EXPECT_EQ(many[many.size() - 2], "L30000");
    EXPECT_EQ(log.lastLines(40000).size(), 30001);
}

TEST_F(HistoryLogTest, AHistoryThatIsNoFileIsAnErrorWhenRead)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_THROW(log.lastLines(5), EInOutError);
}

TEST(HistoryLogPath, FollowsXdgStateHome)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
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
