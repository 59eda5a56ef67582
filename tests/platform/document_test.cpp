// Documents open with their default application from GIO, which is followed
// like a program. The associations come from private XDG directories, set
// before GLib reads (and caches) them.
#include "launchfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using testsupport::LaunchFixture;

namespace {

void writeText(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

class DocumentTest : public LaunchFixture
{
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir data;
        ASSERT_TRUE(QDir().mkpath(data.filePath("applications")));
        writeText(data.filePath("applications/qmltest-viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=QmLaunch test viewer\n"
                  "Exec=" QMLTEST_PROGRAM " --opened %f\nMimeType=text/plain;\n");
        // The test main gives every test private user folders; this one's
        // history and settings stay in them.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        ASSERT_FALSE(config.isEmpty());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_STATE_HOME"));
        writeText(config + "/mimeapps.list", "[Default Applications]\ntext/plain=qmltest-viewer.desktop\n");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        qunsetenv("DISPLAY");
        // No session bus for GIO to announce launches on (and none to start).
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qmltest-bus");
    }
};

} // namespace

TEST_F(DocumentTest, OpensWithDefaultApplicationInWorkDir)
{
    const QString document = temp.file("meeting notes.txt");
    writeText(document, "Sysop meeting at eight.\n");
    const QString dir = temp.file("docs dir");
    ASSERT_TRUE(QDir().mkpath(dir));

    const uint16_t instance = launchFile(document, "idle", "viewer", "ignored params", dir);
    expectStarted(instance);
    const auto record = awaitRecord("viewer");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments, (QStringList {"--opened", document}));
    EXPECT_EQ(record->workDir, dir);
    EXPECT_EQ(record->session, record->pid);
    EXPECT_EQ(record->signalState, "0/0");

    // Followed like a program: its session is closed, then it is reaped.
    EXPECT_EQ(desktop.processId(instance), record->pid);
    EXPECT_EQ(desktop.closeInstance(instance).action, platform::CloseOutcome::Action::Terminated);
    EXPECT_TRUE(awaitEvent("viewer", "sigterm"));
    EXPECT_TRUE(awaitFinished(instance));
    EXPECT_EQ(zombieChildren(), 0);
}

TEST_F(DocumentTest, DocumentWithoutApplicationHasNoAssociation)
{
    const QString blob = temp.file("data.qmlnothing");
    writeText(blob, QByteArray("\x00\x01\x02\xff\xfe", 5));
    // No xdg-open to fall back on.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(temp.path()));
    const uint16_t result = desktop.shellExecute(blob, {}, {}, 5);
    qputenv("PATH", oldPath);
    EXPECT_EQ(result, 31);
}

TEST_F(DocumentTest, DocumentWithoutApplicationFallsBackToXdgOpen)
{
    const QString blob = temp.file("data.qmlnothing");
    writeText(blob, QByteArray("\x00\x01\x02\xff\xfe", 5));
    // The test program stands in for xdg-open and records what it was given.
    const QString bin = temp.file("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::link(testProgram(), bin + "/xdg-open"));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin));
    const uint16_t instance = launchFile(blob, "exit", "opener", "ignored");
    qputenv("PATH", oldPath);
    expectStarted(instance);
    const auto record = awaitRecord("opener");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments, QStringList {blob});
    EXPECT_TRUE(awaitFinished(instance));
}
