// The data file under real faults: a save killed at any moment, a write
// limit as on a full disk, a folder the user may not write to, a disk that
// fails to sync. Each leaves the old file or the new one, whole, never a
// mixture, and a failure is reported.
#include "store/datafile.h"
#include "support/tempdir.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SAVEFAULT_TOOL
#error "SAVEFAULT_TOOL must name the helper program"
#endif
#ifndef FSYNCFAIL_LIBRARY
#error "FSYNCFAIL_LIBRARY must name the library that makes fsync fail"
#endif

namespace {

const QString Tool = QStringLiteral(SAVEFAULT_TOOL);

// The generation of a whole file, or -1 when its records disagree or it is cut.
// Every record's description is read from the bytes: a read of the schedule
// stops at its first MAX_EVENTS records.
int generationOf(const QString &path, int records)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(records) * TEvent::RecordSize)
        return -1;
    const QByteArray bytes = file.readAll();
    const auto descOf = [&bytes](int i) {
        const qint64 at = qint64(i) * TEvent::RecordSize;
        return bytes.mid(at + 1, uint8_t(bytes[at]));
    };
    const QByteArray first = descOf(0);
    for (int i = 1; i < records; ++i)
        if (descOf(i) != first)
            return -1;
    return first.mid(qsizetype(strlen("generation "))).toInt();
}

int runOnce(const QString &path, int records, int generation, QString *output = nullptr,
            const QStringList &wrapper = {})
{
    QProcess p;
    QStringList args = wrapper;
    args << Tool << "once" << path << QString::number(records) << QString::number(generation);
    p.start(args.takeFirst(), args);
    p.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

struct FileIdentity
{
    ino_t inode;
    mode_t mode;
    uid_t owner;
    gid_t group;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

FileIdentity identityOf(const QString &path)
{
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return {st.st_ino, st.st_mode, st.st_uid, st.st_gid};
}

// A shared install: a folder the saver may not write to, holding a data file
// of generation 1 that it may write. As root, which ignores permissions, the
// saver runs as nobody and the file is given to nobody.
class SharedInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(runOnce(path, 5, 1), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        if (::geteuid() == 0) {
            ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            asSaver = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        } else {
            ::chmod(QFile::encodeName(folder).constData(), 0555);
        }
    }
    void TearDown() override { ::chmod(QFile::encodeName(folder).constData(), 0755); }

    testsupport::TempDir dir;
    QString folder = dir.path() + "shared";
    QString path = folder + "/qmlaunch.dat";
    QStringList asSaver;
};

} // namespace

TEST(SaveFaults, KilledMidSaveLeavesTheOldFileWhole)
{
    testsupport::TempDir dir;
    const QString path = dir.file("qmlaunch.dat");
    constexpr int Records = 20000; // about 21 MB
    ASSERT_EQ(runOnce(path, Records, 1), 0);
    // SIGKILL before the first write, after one, half way, before the last.
    for (int killAt : {0, 1, Records / 2, Records - 1}) {
        QProcess saver;
        saver.start(Tool, {"killat", path, QString::number(Records), "2", QString::number(killAt)});
        ASSERT_TRUE(saver.waitForFinished(60000));
        EXPECT_EQ(saver.exitStatus(), QProcess::CrashExit) << "killed at record " << killAt;
        EXPECT_EQ(generationOf(path, Records), 1) << "killed at record " << killAt;
        // What a kill leaves is a temporary file beside it, never the data file.
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
            if (f != "qmlaunch.dat")
                QFile::remove(dir.file(f));
    }
    ASSERT_EQ(runOnce(path, Records, 3), 0);
    EXPECT_EQ(generationOf(path, Records), 3);
}

TEST(SaveFaults, AWriteLimitLikeAFullDiskKeepsTheOldFile)
{
    testsupport::TempDir dir;
    const QString path = dir.file("qmlaunch.dat");
    ASSERT_EQ(runOnce(path, 10, 1), 0);
    // prlimit sets the file size limit for the saver alone.
    QString output;
    const int rc = runOnce(path, 200, 2, &output, {"prlimit", "--fsize=65536"});
    EXPECT_EQ(rc, 1);
    EXPECT_NE(output.indexOf("qmlaunch.dat"), -1) << output.toStdString();
    EXPECT_EQ(generationOf(path, 10), 1);
}

TEST(SaveFaults, AFolderAndFileWithoutWriteAccessKeepTheOldFile)
{
    testsupport::TempDir dir;
    const QString folder = dir.path() + "locked";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/qmlaunch.dat";
    ASSERT_EQ(runOnce(path, 5, 1), 0);
    QStringList asOtherUser;
    if (::geteuid() == 0) {
        // Root ignores permissions: save as an unprivileged user instead.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        asOtherUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    } else {
        ::chmod(QFile::encodeName(path).constData(), 0444);
        ::chmod(QFile::encodeName(folder).constData(), 0555);
    }
    QString output;
    EXPECT_EQ(runOnce(path, 7, 2, &output, asOtherUser), 1);
    EXPECT_NE(output.indexOf("create the data file"), -1) << output.toStdString();
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(generationOf(path, 5), 1);
}

TEST_F(SharedInstall, TheFileIsWrittenInPlaceKeepingItsOwnerAndMode)
{
    const FileIdentity before = identityOf(path);
    QString output;
    ASSERT_EQ(runOnce(path, 7, 2, &output, asSaver), 0) << output.toStdString();
    EXPECT_EQ(generationOf(path, 7), 2);
    EXPECT_EQ(identityOf(path), before) << "same inode, mode, owner and group";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"qmlaunch.dat"});
}

TEST_F(SharedInstall, AFailedWriteInPlacePutsTheOldContentsBack)
{
    QString output;
    EXPECT_EQ(runOnce(path, 200, 2, &output, QStringList{"prlimit", "--fsize=65536"} + asSaver), 1);
    EXPECT_NE(output.indexOf("qmlaunch.dat"), -1) << output.toStdString();
    EXPECT_EQ(output.indexOf("lost"), -1) << output.toStdString();
    EXPECT_EQ(generationOf(path, 5), 1);
}

TEST_F(SharedInstall, AFileWithRecordsNotReadIsNotWrittenInPlace)
{
    // More records than a read takes, kept behind a full table: in place, a
    // failure could lose them.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(runOnce(path, 1003, 1), 0);
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    else
        ::chmod(QFile::encodeName(folder).constData(), 0555);
    QString output;
    EXPECT_EQ(runOnce(path, 1000, 2, &output, asSaver), 1);
    EXPECT_NE(output.indexOf("not written in place"), -1) << output.toStdString();
    EXPECT_EQ(generationOf(path, 1003), 1);
}

TEST(SaveFaults, AFolderThatCannotBeSyncedIsAFailedSave)
{
    testsupport::TempDir dir;
    const QString path = dir.file("qmlaunch.dat");
    // The preloaded library fails every fsync, as a failing disk would; the
    // sanitizer's runtime then no longer comes first, which is fine here.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    const QStringList failingDisk = {"env", "LD_PRELOAD=" FSYNCFAIL_LIBRARY,
                                     "ASAN_OPTIONS=" + asan + (asan.isEmpty() ? "" : ":")
                                         + "verify_asan_link_order=0"};
    QString output;
    EXPECT_EQ(runOnce(path, 3, 1, &output, failingDisk), 1);
    EXPECT_NE(output.indexOf("qmlaunch.dat"), -1) << output.toStdString();
    EXPECT_NE(output.indexOf("written to disk"), -1) << output.toStdString();
}
