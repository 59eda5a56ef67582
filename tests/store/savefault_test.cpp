// The data file under real faults: a save killed at any moment, a write
// limit as on a full disk, a folder the user may not write to. Each leaves
// the old file or the new one, whole, never a mixture.
#include "store/datafile.h"
#include "support/tempdir.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SAVEFAULT_TOOL
#error "SAVEFAULT_TOOL must name the helper program"
#endif

namespace {

const QString Tool = QStringLiteral(SAVEFAULT_TOOL);

// The generation of a whole file, or -1 when its records disagree or it is cut.
int generationOf(const QString &path, int records)
{
    TEventArray table;
    DataFile::read(path, false, table);
    if (table.count() != records || QFileInfo(path).size() != qint64(records) * TEvent::RecordSize)
        return -1;
    const QString first = table.at(0)->Desc.toQString();
    for (int i = 1; i < table.count(); ++i)
        if (table.at(i)->Desc.toQString() != first)
            return -1;
    return first.mid(QStringLiteral("generation ").size()).toInt();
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

} // namespace

TEST(SaveFaults, KilledMidSaveLeavesOneWholeGeneration)
{
    testsupport::TempDir dir;
    const QString path = dir.file("qmlaunch.dat");
    constexpr int Records = 20000; // about 21 MB, so a kill lands inside a save
    for (int round = 0; round < 8; ++round) {
        QProcess saver;
        saver.start(Tool, {"loop", path, QString::number(Records)});
        ASSERT_TRUE(saver.waitForStarted());
        ASSERT_TRUE(saver.waitForReadyRead(60000)) << "no save finished";
        // Let it get some way into a later save, then kill it hard.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 120));
        ::kill(pid_t(saver.processId()), SIGKILL);
        saver.waitForFinished();
        const QList<QByteArray> lines = saver.readAllStandardOutput().trimmed().split('\n');
        const int lastSaved = lines.last().mid(6).toInt();
        const int found = generationOf(path, Records);
        EXPECT_TRUE(found == lastSaved || found == lastSaved + 1)
            << "round " << round << ": last saved " << lastSaved << ", file holds " << found;
        QFile::remove(path);
        // No temporary files may pile up beside it beyond the one a kill leaves.
        EXPECT_LE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.file(f));
    }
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

TEST(SaveFaults, AFolderWithoutWriteAccessKeepsTheOldFile)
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
        ::chmod(QFile::encodeName(folder).constData(), 0555);
    }
    QString output;
    EXPECT_EQ(runOnce(path, 7, 2, &output, asOtherUser), 1);
    EXPECT_NE(output.indexOf("create the data file"), -1) << output.toStdString();
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(generationOf(path, 5), 1);
}
