// Programs started through the waiting helper (qmlaunch-standby) start as a
// direct start would: their own session, the arguments, working directory,
// environment and default signals of the moment, the same errors; and a helper
// that is missing, fails or was killed costs no start.
#include "launchfixture.h"

#include "platform/processspawner.h"
#include "platform/procstat.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/wait.h>

using platform::ProcessSpawner;
using testsupport::LaunchFixture;

namespace {

class SessionStandbyTest : public LaunchFixture
{
protected:
    static void SetUpTestSuite() { qunsetenv("DISPLAY"); }
    // The helper path is static state of ProcessSpawner, shared by all tests in the process, so
    // each test sets it and TearDown() clears it again.
    void SetUp() override { ProcessSpawner::setStandbyHelper(QStringLiteral(QMLTEST_STANDBY)); }
    void TearDown() override
    {
        // The programs are ended first, while the helper setting is still the one they were
        // started under.
        LaunchFixture::TearDown();
        ProcessSpawner::setStandbyHelper({});
    }

    // The waiting helper, which makes a session of its own before any request.
    static pid_t waitingHelper()
    {
        const pid_t helper = ProcessSpawner::standbyPid();
        EXPECT_GT(helper, 0);
        if (helper > 0) {
            // The pid is known before the helper has made its session, so this polls until its
            // session id equals its pid. A process without a readable session compares unequal and
            // keeps the wait going.
            EXPECT_TRUE(QTest::qWaitFor([helper] { return platform::sessionOfProcess(helper) == helper; }, 5000))
                << "helper " << helper << " in session " << platform::sessionOfProcess(helper).value_or(-1);
        }
        return helper;
    }

    void writeFile(const QString &name, const QByteArray &contents, QFile::Permissions permissions)
    {
        QFile file(temp.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        file.setPermissions(permissions);
    }
};

constexpr QFile::Permissions kReadWrite = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kExecutable = kReadWrite | QFile::ExeOwner;

} // namespace

TEST_F(SessionStandbyTest, TheWaitingHelperBecomesTheProgramAndANewOneWaits)
{
    const QString dir = temp.file("work dir");
    ASSERT_TRUE(QDir().mkpath(dir));
    const struct {
        const char *name;
        QString params;
        QString dir;
        QStringList arguments;
    } cases[] = {
        {"plain", QString(), QString(), {}},
        {"words and a folder", QStringLiteral(R"(one "two words")"), dir, {"one", "two words"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The pid is taken before the launch. Finding the same one in the record shows that the
        // helper turned into the program instead of starting a child.
        const pid_t helper = waitingHelper();
        // Set after the helper started: the program must still get it.
        expectStarted(launch("exit", c.name, c.params, c.dir));
        const auto record = awaitRecord(c.name);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->pid, helper);
        EXPECT_EQ(record->session, record->pid);
        EXPECT_EQ(record->signalState, "0/0");
        EXPECT_EQ(record->arguments, c.arguments);
        // Without a directory of its own the program must start in the current directory of the
        // tests.
        EXPECT_EQ(record->workDir, c.dir.isEmpty() ? QDir::currentPath() : dir);
        // The used helper is now the program, so a replacement with another pid has to be waiting
        // for the next start.
        EXPECT_NE(waitingHelper(), helper);
    }
}

// Each case is first started without a helper, and the error from that becomes the expected value.
// No errno needs to be written down here, only that both ways agree.
TEST_F(SessionStandbyTest, FailedStartsReportWhatADirectStartReports)
{
    writeFile("not-executable", "#!/bin/sh\n", kReadWrite);
    writeFile("no-format", "\x7f" "garbage", kExecutable);
    writeFile("missing-interpreter", "#!/nonexistent/interpreter\n", kExecutable);
    const struct {
        const char *name;
        QString program;
        QString dir;
    } cases[] = {
        {"missing file", temp.file("nothing here"), QString()},
        {"not executable", temp.file("not-executable"), QString()},
        {"bad format", temp.file("no-format"), QString()},
        {"missing interpreter", temp.file("missing-interpreter"), QString()},
        {"missing folder", testProgram(), temp.file("no folder")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProcessSpawner::setStandbyHelper({});
        const ProcessSpawner::Result direct = ProcessSpawner::spawn(c.program, c.program, {}, c.dir);
        ProcessSpawner::setStandbyHelper(QStringLiteral(QMLTEST_STANDBY));
        // Waits until the helper is ready, so that the spawn below really goes through it.
        waitingHelper();
        const ProcessSpawner::Result helped = ProcessSpawner::spawn(c.program, c.program, {}, c.dir);
        EXPECT_EQ(direct.pid, -1);
        // Without this check, two results that both carry no error would pass as equal.
        EXPECT_NE(direct.error, 0);
        EXPECT_EQ(helped.pid, -1);
        EXPECT_EQ(helped.error, direct.error);
        // The helper that failed was reaped; another waits.
        EXPECT_EQ(zombieChildren(), 0);
        waitingHelper();
    }
}

TEST_F(SessionStandbyTest, AKilledOrMissingHelperCostsNoStart)
{
    const pid_t helper = waitingHelper();
    // The helper is killed while the spawner still counts on it, so the next launch has to find
    // out and start the program another way.
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    const uint16_t instance = launch("exit", "after a killed helper");
    expectStarted(instance);
    const auto record = awaitRecord("after a killed helper");
    ASSERT_TRUE(record);
    EXPECT_NE(record->pid, helper);
    EXPECT_EQ(record->session, record->pid);
    // The program has to be reaped before zombies are counted, or it could be taken for the killed
    // helper.
    EXPECT_TRUE(awaitFinished(instance));
    EXPECT_EQ(zombieChildren(), 0); // the killed helper was reaped too
    waitingHelper();

    // With a path that leads nowhere no helper can wait, yet the launch must still succeed, and
    // standbyPid() reports -1.
    ProcessSpawner::setStandbyHelper(temp.file("no such helper"));
    expectStarted(launch("exit", "without a helper"));
    EXPECT_TRUE(awaitRecord("without a helper"));
    EXPECT_EQ(ProcessSpawner::standbyPid(), -1);
}
