// Real launches of the test program, without an X display: arguments, working
// directory, session and signals, error codes, reaping, how a program ended,
// what it left running, and the windowless close by SIGTERM, then SIGKILL.
#include "launchfixture.h"

#include "platform/brokenpipes.h"
#include "platform/processspawner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

using testsupport::LaunchFixture;

namespace {

// A failed ASSERT leaves only this helper, not the test that called it, which then goes on without
// the file.
void writeFile(const QString &path, const QByteArray &contents, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closed before anyone runs it: Linux refuses to execute a file that is still open for writing
    // (ETXTBSY).
    file.close();
    file.setPermissions(permissions);
}

constexpr QFile::Permissions kReadWrite = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kExecutable = kReadWrite | QFile::ExeOwner;

// Without a display no window is found: every close is a SIGTERM.
class LaunchTest : public LaunchFixture
{
protected:
    // Runs once, before the first test's fixture and its desktop are constructed, so no desktop in
    // this suite starts with a display set. The variable stays unset afterwards.
    static void SetUpTestSuite() { qunsetenv("DISPLAY"); }
};

} // namespace

TEST_F(LaunchTest, ArgumentsArriveAsTypedWithoutAShell)
{
    const QString longWord(200, QLatin1Char('x'));
    // The expected lists spell out the quoting rules. Only double quotes group words, so 'a b'
    // arrives as the two words 'a and b'. Backslashes stay as they are, and the tripled quotes
    // around hi leave one literal quote on each side.
    const struct {
        const char *name;
        QString params;
        QStringList expected;
    } cases[] = {
        {"none", QString(), {}},
        {"quoted words", QStringLiteral(R"(one "two  words" three)"), {"one", "two  words", "three"}},
        {"backslash path", QStringLiteral(R"("C:\QUILL\NODE 1\quarn.exe" /n1)"),
         {R"(C:\QUILL\NODE 1\quarn.exe)", "/n1"}},
        {"nothing expanded", QStringLiteral("$HOME *.txt 'a b' ;ls|cat"), {"$HOME", "*.txt", "'a", "b'", ";ls|cat"}},
        {"tripled quote", QStringLiteral(R"(say """hi""")"), {"say", R"("hi")"}},
        {"longer than the old buffers", longWord + QStringLiteral(" end"), {longWord, "end"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is also the key of the record, so no case can read the arguments left by
        // an earlier one.
        expectStarted(launch("exit", c.name, c.params));
        const auto record = awaitRecord(c.name);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->arguments, c.expected);
    }
}

TEST_F(LaunchTest, StartsInWorkDirAsSessionLeaderWithDefaultSignals)
{
    const QString dir = temp.file("work dir");
    ASSERT_TRUE(QDir().mkpath(dir));
    // The launcher's own signal state must not reach the program.
    sigset_t usr1;
    // A blocked mask and ignored signals survive both fork and exec, unlike handlers, which exec
    // resets. The test therefore sets up one blocked signal and two ignored ones for the program
    // to inherit.
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    const auto oldUsr2 = ::signal(SIGUSR2, SIG_IGN);
    // Set to the default first, so that the check further down proves that ignoreBrokenPipes
    // itself made SIGPIPE ignored.
    const auto oldPipe = ::signal(SIGPIPE, SIG_DFL);
    platform::ignoreBrokenPipes(); // as the launcher does

    const uint16_t instance = launch("exit", "rec", {}, dir);

    // The test process gets its own signal state back before the first check on the launch, so a
    // failure cannot carry it into later tests.
    sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
    ::signal(SIGUSR2, oldUsr2);
    // signal returns the handler it replaces, so this one call both restores the old one and shows
    // what was in force during the launch.
    EXPECT_EQ(::signal(SIGPIPE, oldPipe), SIG_IGN);
    expectStarted(instance);
    const auto record = awaitRecord("rec");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->workDir, dir);
    // A process leads its session exactly when the session id equals its own pid.
    EXPECT_EQ(record->session, record->pid);
    // The program counts these before it blocks SIGTERM for itself. Had the state above leaked
    // through, it would report at least one blocked (SIGUSR1) and two ignored (SIGUSR2 and
    // SIGPIPE), "1/2".
    EXPECT_EQ(record->signalState, "0/0");
}

TEST_F(LaunchTest, ActivationTokensStayWithTheLauncher)
{
    // A desktop's token for the launcher's own window (a second start's, or
    // the one it was started with) is no launched program's.
    qputenv("XDG_ACTIVATION_TOKEN", "wayland-token");
    qputenv("DESKTOP_STARTUP_ID", "x11-startup-id");
    // The counterpart to the two tokens: without it, a launch that passed on no environment at all
    // would satisfy the checks for their absence.
    qputenv("QMLTEST_KEPT", "kept");
    const QString out = temp.file("environment");
    const QString script = temp.file("env.sh");
    // The script writes beside its target and renames, so once the file exists it is complete and
    // the wait below needs no second condition.
    writeFile(script, "#!/bin/sh\nenv > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n", kExecutable);
    // The path is quoted so that it stays one argument even if the temporary folder's name has a
    // space.
    expectStarted(launchFile(script, QStringLiteral("exit"), QStringLiteral("env"), '"' + out + '"'));
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("QMLTEST_KEPT");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_TRUE(lines.contains("QMLTEST_KEPT=kept")) << "the rest of the environment is inherited";
    for (const QByteArray &line : lines) {
        EXPECT_FALSE(line.startsWith("XDG_ACTIVATION_TOKEN=")) << line.constData();
        EXPECT_FALSE(line.startsWith("DESKTOP_STARTUP_ID=")) << line.constData();
    }
}

TEST_F(LaunchTest, FailedStartsGiveShellErrorCodes)
{
    // The script itself exists and is executable, but exec reports ENOENT for a missing
    // interpreter, hence the same code 2 as for a missing file.
    const QString missingInterpreter = temp.file("missing-interpreter");
    writeFile(missingInterpreter, "#!/nonexistent/interpreter\n", kExecutable);
    // With neither a #! line nor a binary format exec fails with ENOEXEC. The expected 11 also
    // shows that the text is not handed to a shell instead.
    const QString noFormat = temp.file("no-format");
    writeFile(noFormat, "just text, no #! line\n", kExecutable);
    // Readable but not executable, so the script that names it as interpreter fails with EACCES
    // and is expected to give 5.
    const QString interpreter = temp.file("not-executable");
    writeFile(interpreter, "", kReadWrite);
    const QString deniedInterpreter = temp.file("denied-interpreter");
    writeFile(deniedInterpreter, "#!" + QFile::encodeName(interpreter) + "\n", kExecutable);
    const QString aFile = temp.file("plain");
    writeFile(aFile, "", kReadWrite);

    // A missing file in a folder that exists gives 2, while a missing folder gives 3, whether it
    // is part of the program's path or the working directory. A plain file in place of the working
    // directory counts as a missing folder.
    const struct {
        const char *name;
        QString file;
        QString dir;
        uint16_t expected;
    } cases[] = {
        {"empty name", QString(), QString(), 2},
        {"missing file", temp.file("missing"), QString(), 2},
        {"missing bare name", QStringLiteral("qmltest-no-such-program"), QString(), 2},
        {"missing directory", temp.file("nodir/prog"), QString(), 3},
        {"missing work dir", testProgram(), temp.file("nodir"), 3},
        {"work dir is a file", testProgram(), aFile, 3},
        {"interpreter missing", missingInterpreter, QString(), 2},
        {"interpreter not executable", deniedInterpreter, QString(), 5},
        {"no executable format", noFormat, QString(), 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktop.shellExecute(c.file, {}, c.dir, 5), c.expected);
    }
    // A start that fails at exec has already made a child, which must be reaped as well.
    EXPECT_EQ(zombieChildren(), 0);
}

// glibc's posix_spawn waits for the child's exec and hands back its errno.
TEST_F(LaunchTest, SpawnReportsTheFailedExecAsErrno)
{
    const QString script = temp.file("missing-interpreter");
    writeFile(script, "#!/nonexistent/interpreter\n", kExecutable);
    // Called directly, below the desktop, to see the raw errno before it is turned into a shell
    // error code.
    const auto result = platform::ProcessSpawner::spawn(script, script, {}, {});
    EXPECT_EQ(result.pid, -1);
    EXPECT_EQ(result.error, ENOENT);
}

TEST_F(LaunchTest, BareNameIsFoundOnPathAndRelativeNameInWorkDir)
{
    const QString bin = temp.file("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // The link's name exists only in this folder, so a bare name can be found only through the
    // changed PATH.
    ASSERT_TRUE(QFile::link(testProgram(), bin + "/qmltestprog"));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
    const uint16_t byName = launch("exit", "byname", "x");
    // PATH is put back right after the launch, so the search has to take place during the call and
    // with the launcher's current PATH.
    qputenv("PATH", oldPath);
    expectStarted(byName);

    // Relative to the working directory passed here, not to that of the test process, which has no
    // need of such a file.
    expectStarted(launchFile("bin/qmltestprog", "exit", "relative", "y", temp.path()));

    const auto named = awaitRecord("byname");
    const auto relative = awaitRecord("relative");
    ASSERT_TRUE(named && relative);
    EXPECT_EQ(named->arguments, QStringList {"x"});
    EXPECT_EQ(relative->arguments, QStringList {"y"});
}

TEST_F(LaunchTest, EndedProgramIsReapedAndReportedOnce)
{
    QSignalSpy finished(&desktop, &platform::Desktop::instanceFinished);
    const uint16_t instance = launch("exit", "rec");
    expectStarted(instance);
    ASSERT_TRUE(awaitFinished(instance));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<uint16_t>(), instance);
    // The process id is forgotten with the program, since the system may give the number to
    // another process.
    EXPECT_EQ(desktop.processId(instance), 0);
    EXPECT_EQ(desktop.closeInstance(instance).action, platform::CloseOutcome::Action::NothingToClose);
    EXPECT_EQ(zombieChildren(), 0);
}

TEST_F(LaunchTest, FinishedSaysHowTheProgramEndedAndHowLongItRan)
{
    QSignalSpy finished(&desktop, &platform::Desktop::instanceFinished);
    // Two clocks bracket the run time of the killed program. This one starts before its launch and
    // is read after the reaping, so it gives the upper bound; the one started after the launch and
    // read before the kill gives the lower.
    QElapsedTimer wall;
    wall.start();
    qputenv("QMLTEST_STATUS", "0");
    const uint16_t zero = launch("exit", "zero");
    qputenv("QMLTEST_STATUS", "3");
    const uint16_t three = launch("exit", "three");
    const uint16_t killed = launch("idle", "killed");
    QElapsedTimer sinceKilledStarted; // it started before this
    sinceKilledStarted.start();
    const auto record = awaitRecord("killed");
    ASSERT_TRUE(record);
    const qint64 beforeKill = sinceKilledStarted.elapsed();
    ::kill(record->pid, SIGKILL); // our own child, not yet reaped
    for (uint16_t instance : {zero, three, killed})
        ASSERT_TRUE(awaitFinished(instance));
    const qint64 total = wall.elapsed();

    // The three may end in any order, so the reports are sorted by instance rather than taken by
    // position.
    std::map<uint16_t, platform::ProgramEnd> ends;
    for (const QList<QVariant> &arguments : finished)
        ends[arguments.at(0).value<uint16_t>()] = arguments.at(1).value<platform::ProgramEnd>();
    ASSERT_EQ(ends.size(), 3u);
    using How = platform::ProgramEnd::How;
    EXPECT_EQ(ends[zero].how, How::Exited);
    EXPECT_EQ(ends[zero].code, 0);
    EXPECT_EQ(ends[three].how, How::Exited);
    EXPECT_EQ(ends[three].code, 3);
    // For a program ended by a signal, code holds the signal's number and not an exit status.
    EXPECT_EQ(ends[killed].how, How::Signalled);
    EXPECT_EQ(ends[killed].code, SIGKILL);
    // The first 29 characters stop just after the "a" of the word that leads to the run time,
    // which differs from run to run.
    EXPECT_EQ(ends[killed].text().left(29), "ended by signal 9 (SIGKILL) a");
    // From the start to the reaping.
    EXPECT_GE(ends[killed].ran.count(), beforeKill);
    for (const auto &[instance, end] : ends)
        EXPECT_LE(end.ran.count(), total) << end.text().toStdString();
}

// Two launches of one program are two sessions: closing the older reaches
// it alone, and once it has ended, closing it again reaches nobody.
TEST_F(LaunchTest, ClosingOneOfTwoWindowlessProgramsLeavesTheOtherRunning)
{
    const uint16_t first = launch("idle", "first");
    const uint16_t second = launch("idle", "second");
    expectStarted(first);
    expectStarted(second);
    EXPECT_NE(first, second);
    const auto recordFirst = awaitRecord("first");
    const auto recordSecond = awaitRecord("second");
    ASSERT_TRUE(recordFirst && recordSecond);
    // The launched program leads its session, so the instance's process id doubles as the session
    // id that a close works on.
    EXPECT_EQ(desktop.processId(first), recordFirst->session);
    EXPECT_EQ(desktop.processId(second), recordSecond->session);
    EXPECT_NE(recordFirst->session, recordSecond->session);

    EXPECT_EQ(desktop.closeInstance(first).action, platform::CloseOutcome::Action::Terminated);
    EXPECT_TRUE(awaitEvent("first", "sigterm"));
    ASSERT_TRUE(awaitFinished(first));

    EXPECT_EQ(desktop.closeInstance(first).action, platform::CloseOutcome::Action::NothingToClose);
    EXPECT_TRUE(desktop.isInstanceRunning(second));
    // An empty list shows that the second program never recorded a SIGTERM, which being alive
    // alone would not prove so directly.
    EXPECT_TRUE(events("second").isEmpty());
    // Exactly one entry: the second close of the ended instance sent nothing.
    EXPECT_EQ(events("first"), QStringList {"sigterm"});
    EXPECT_EQ(zombieChildren(), 0);
}

TEST_F(LaunchTest, ClosingAWindowlessProgramSendsSigtermAtOnce)
{
    QSignalSpy escalated(&desktop, &platform::Desktop::closeEscalated);
    QSignalSpy ended(&desktop, &platform::Desktop::sessionEnded);
    const uint16_t instance = launch("idle", "idle");
    // The program installs its SIGTERM handler before it writes the record. Closing without this
    // wait could kill it before the handler is there, and no "sigterm" event would be written.
    ASSERT_TRUE(awaitRecord("idle"));

    const platform::CloseOutcome outcome = desktop.closeInstance(instance);
    EXPECT_EQ(outcome.action, platform::CloseOutcome::Action::Terminated);
    EXPECT_EQ(outcome.text(), "sent SIGTERM (no window)");
    EXPECT_TRUE(awaitEvent("idle", "sigterm"));
    ASSERT_TRUE(awaitFinished(instance));
    EXPECT_EQ(ended.count(), 1);

    EXPECT_EQ(desktop.closeInstance(instance).text(), "nothing to close (not running)");
    EXPECT_EQ(escalated.count(), 0);
}

// The deaf child sits in a process group of its own: SIGKILL reaches every
// group of the session, not only the leader's.
TEST_F(LaunchTest, ASessionThatOutlivesSigtermGetsSigkill)
{
    // Kept short for the test's sake; the 300 ms reappear as "0.3 s" in the text expected below.
    desktop.setKillGracePeriod(std::chrono::milliseconds(300));
    QSignalSpy escalated(&desktop, &platform::Desktop::closeEscalated);
    QSignalSpy finished(&desktop, &platform::Desktop::instanceFinished);
    const uint16_t instance = launch("fork-deaf", "deaf");
    ASSERT_TRUE(awaitRecord("deaf"));
    // The wrapper has ended, so the deaf child it forked is there to be asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));

    EXPECT_EQ(desktop.closeInstance(instance).action, platform::CloseOutcome::Action::Terminated);
    // The child inherits the handler and the blocked SIGTERM across the fork, so a signal that
    // comes early stays pending until its wait and is still recorded.
    EXPECT_TRUE(awaitEvent("deaf", "sigterm-ignored"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return escalated.count() == 1; }, 10000));
    EXPECT_EQ(escalated.at(0).at(0).value<uint16_t>(), instance);
    EXPECT_EQ(escalated.at(0).at(1).value<platform::CloseOutcome>().text(),
              "still running 0.3 s after SIGTERM: sent SIGKILL");
    ASSERT_TRUE(awaitFinished(instance));
}

// A wrapper that starts the real program and ends: the instance is the
// program it left, which is still reached by a close.
TEST_F(LaunchTest, WhatTheLeaderLeftRunningKeepsTheInstanceAndIsClosed)
{
    QSignalSpy finished(&desktop, &platform::Desktop::instanceFinished);
    QSignalSpy ended(&desktop, &platform::Desktop::sessionEnded);
    const uint16_t instance = launch("fork-idle", "wrapper");
    // The record is written before the fork, so its pid is that of the wrapper, while its session
    // is the one that the child goes on sharing.
    const auto record = awaitRecord("wrapper");
    ASSERT_TRUE(record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    EXPECT_EQ(finished.at(0).at(1).value<platform::ProgramEnd>().how, platform::ProgramEnd::How::Exited);

    EXPECT_TRUE(desktop.isInstanceRunning(instance));
    // instanceFinished has come for the first process, but sessionEnded must wait until the child
    // is gone too.
    EXPECT_EQ(ended.count(), 0);
    // Its session outlives the leader, which gave it its id.
    EXPECT_EQ(desktop.processId(instance), record->session);

    // The child sits in a process group of its own.
    EXPECT_EQ(desktop.closeInstance(instance).action, platform::CloseOutcome::Action::Terminated);
    EXPECT_TRUE(awaitEvent("wrapper", "sigterm"));
    ASSERT_TRUE(awaitFinished(instance));
    // Still one signal for the whole session, sent only after its last process ended.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).value<uint16_t>(), instance);
    EXPECT_EQ(desktop.closeInstance(instance).action, platform::CloseOutcome::Action::NothingToClose);
}

// A wrapper that waits for its program dies of the close's SIGTERM while the
// program (deaf to it) runs on: the close is told as the end of the whole
// session, not as "ended by signal 15" of the wrapper.
TEST_F(LaunchTest, AClosedProgramEndsWithItsSessionNotWithItsWrapper)
{
    desktop.setKillGracePeriod(std::chrono::milliseconds(300));
    QSignalSpy finished(&desktop, &platform::Desktop::instanceFinished);
    QSignalSpy ended(&desktop, &platform::Desktop::sessionEnded);
    const QString wrapper = temp.file("wrapper.sh");
    // The shell starts the program in the background and waits, so it stays alive as the session's
    // leader. It sets no trap, so SIGTERM ends it at once while the program ignores the signal.
    writeFile(wrapper, "#!/bin/sh\n\"$QMLTEST_PROGRAM\" &\nwait\n", kExecutable);
    qputenv("QMLTEST_PROGRAM", QFile::encodeName(testProgram()));
    // The mode is meant for the program, not the shell: it passes through the script's
    // environment, as does the place for the record.
    const uint16_t instance = launchFile(wrapper, QStringLiteral("deaf"), QStringLiteral("deaf"));
    qunsetenv("QMLTEST_PROGRAM");
    ASSERT_TRUE(awaitRecord("deaf"));

    EXPECT_EQ(desktop.closeInstance(instance).action, platform::CloseOutcome::Action::Terminated);
    EXPECT_TRUE(awaitEvent("deaf", "sigterm-ignored"));
    ASSERT_TRUE(awaitFinished(instance));
    // The wrapper dies well before the program, yet there is one report in all, and its text
    // covers the whole session.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    const auto end = finished.at(0).at(1).value<platform::ProgramEnd>();
    // Set because the session outlasted its first process; the text then tells both ends, that of
    // the session and that of the wrapper.
    ASSERT_TRUE(end.sessionRan);
    EXPECT_TRUE(end.text().startsWith("ended with the last process of its session after ")) << end.text().toStdString();
    EXPECT_TRUE(end.text().contains("(its first process ended by signal 15 (SIGTERM) after ")) << end.text().toStdString();
}

TEST_F(LaunchTest, UnknownInstancesAreNeitherRunningNorClosed)
{
    // Nothing is launched in this test, so no number can belong to an instance. The values include
    // both ends of the 16-bit range, 0 and 65535.
    for (uint16_t instance : {uint16_t(0), uint16_t(2), uint16_t(31), uint16_t(33), uint16_t(65535)}) {
        EXPECT_FALSE(desktop.isInstanceRunning(instance));
        EXPECT_EQ(desktop.processId(instance), 0);
        EXPECT_EQ(desktop.closeInstance(instance).action, platform::CloseOutcome::Action::NothingToClose);
    }
}
