// One launcher per data file: the lock, how a schedule is named, and where
// the lock file may go.
#include "platform/instancelock.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <functional>
#include <cstdio>
#include <unistd.h>

using platform::InstanceLock;
using platform::LockPlaces;
using State = InstanceLock::State;

namespace {

// Uses lstat(), so a link is reported as itself and not as its target. 0 means the path could not
// be read.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The mode is set by a separate chmod() because the umask would cut down the one given at
// creation. This also changes a folder that already exists.
QString makeFolder(const QString &path, mode_t mode)
{
    QDir().mkpath(path);
    chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

// Gives each test a runtime folder that is the user's alone, the path of a tmp folder that is not
// created, and a schedule path. The schedule file itself is not made, since a lock does not need
// it.
class InstanceLockTest : public ::testing::Test
{
protected:
    testsupport::TempDir temp;
    // Built from temp, so it has to stay declared after it.
    LockPlaces places{makeFolder(temp.file("runtime"), 0700), temp.file("tmp")};
    QString schedule = temp.file("launcher/qmlaunch.dat");

    void SetUp() override { QDir().mkpath(temp.file("launcher")); }
};

TEST_F(InstanceLockTest, ASecondLauncherOfTheScheduleFindsItHeldUntilTheFirstLeaves)
{
    InstanceLock first(schedule, places);
    // Both locks live in this one process, so a check that only compared process ids could not
    // tell them apart.
    InstanceLock second(schedule, places);
    // Asking for the holder before anyone has acquired the lock finds none.
    EXPECT_EQ(second.holder(), std::nullopt);
    ASSERT_EQ(first.acquire(), State::Acquired) << first.error().toStdString();
    // Beside the user's runtime files, not the schedule, whose folder may be read-only.
    EXPECT_TRUE(first.lockPath().startsWith(places.userRuntimeDir + '/')) << first.lockPath().toStdString();
    EXPECT_EQ(second.acquire(), State::HeldElsewhere);
    EXPECT_EQ(second.holder(), std::optional<pid_t>(getpid()));

    // Another schedule has a lock of its own.
    QDir().mkpath(temp.file("other"));
    InstanceLock other(temp.file("other/qmlaunch.dat"), places);
    EXPECT_EQ(other.acquire(), State::Acquired);

    first.release();
    // Releasing also removes the file, after which the waiting lock can be acquired at the same
    // path.
    EXPECT_FALSE(QFileInfo::exists(first.lockPath()));
    EXPECT_EQ(second.holder(), std::nullopt);
    EXPECT_EQ(second.acquire(), State::Acquired);
}

TEST_F(InstanceLockTest, AFileLeftByALauncherThatDiedIsNoLock)
{
    InstanceLock lock(schedule, places);
    // What a killed launcher leaves: the file with its pid, and no lock on it.
    QFile left(lock.lockPath());
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    // Higher than any pid Linux hands out, so it cannot belong to a running process by chance.
    left.write("999999999\n");
    left.close();

    EXPECT_EQ(lock.holder(), std::nullopt);
    ASSERT_EQ(lock.acquire(), State::Acquired);
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    // The old content has to be gone, not just overwritten from the start: pid 4321 written over
    // the nine digits would leave "4321", a line break and "9999", which does not parse as a
    // number.
    EXPECT_EQ(left.readAll().trimmed().toLongLong(), qint64(getpid()));
}

TEST_F(InstanceLockTest, TheScheduleIsNamedByItsCanonicalPath)
{
    ASSERT_TRUE(QFile::link(temp.file("launcher"), temp.file("linked")));
    const QString key = InstanceLock::keyFor(schedule);
    EXPECT_EQ(key.size(), 16);
    // Reached through a link, or written with detours, it is the same file;
    // one not yet made is named as it will be.
    EXPECT_EQ(InstanceLock::keyFor(temp.file("linked/qmlaunch.dat")), key);
    EXPECT_EQ(InstanceLock::keyFor(temp.file("launcher/../launcher/./qmlaunch.dat")), key);
    // The key has to stay the same once the file exists, or a launcher started before the first
    // save and one started after it would not meet.
    QFile made(schedule);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    EXPECT_EQ(InstanceLock::keyFor(schedule), key);
    // The same file name in another folder is another schedule.
    EXPECT_NE(InstanceLock::keyFor(temp.file("qmlaunch.dat")), key);

    InstanceLock direct(schedule, places);
    InstanceLock viaLink(temp.file("linked/qmlaunch.dat"), places);
    ASSERT_EQ(direct.acquire(), State::Acquired);
    EXPECT_EQ(viaLink.acquire(), State::HeldElsewhere);
}

TEST_F(InstanceLockTest, TheLockGoesToTheUsersRuntimeFolderWhenItIsTheirsAloneElseUnderTmp)
{
    const QString userRuntime = makeFolder(temp.file("user-rt"), 0700);
    const QString open = makeFolder(temp.file("open"), 0777);
    const QString tmp = makeFolder(temp.file("t"), 0777);
    const QString own = tmp + QStringLiteral("/qmlaunch-%1").arg(geteuid());
    const QString root = temp.file("root");
    // Stands for /run/user/<uid> of a machine whose root is the test's folder; LockPlaces::under()
    // has to arrive at the same path.
    const QString rootRuntime = makeFolder(root + QStringLiteral("/run/user/%1").arg(geteuid()), 0700);
    struct Case
    {
        const char *name;
        LockPlaces places;
        QString expected;
    } cases[] = {
        {"the user's runtime folder", {userRuntime, tmp}, userRuntime},
        {"a relative one is ignored", {QStringLiteral("user-rt"), tmp}, own},
        {"one others can write to is passed over", {open, tmp}, own},
        {"none: a private one under /tmp", {temp.file("missing"), tmp}, own},
        {"from the user id under a root", LockPlaces::under(root), rootRuntime},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(InstanceLock::lockFolder(c.places, &error), c.expected) << c.name;
    }
    // The test never made this folder itself; lockFolder() created it for the cases that fell back
    // to tmp, closed to everyone else.
    EXPECT_EQ(modeOf(own), 0700u);
}

TEST_F(InstanceLockTest, StartsWithTwoRuntimeFoldersMeetTheOneLock)
{
    // As main() makes it: from the user id (under the tests' root), whatever
    // XDG_RUNTIME_DIR says (an ssh login, a sudo -u shell).
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(makeFolder(temp.file("desktop-rt"), 0700)));
    // Without places given, the lock works out its own, which is what this test is about.
    InstanceLock first(schedule);
    ASSERT_EQ(first.acquire(), State::Acquired) << first.error().toStdString();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(makeFolder(temp.file("ssh-rt"), 0700)));
    InstanceLock second(schedule);
    qputenv("XDG_RUNTIME_DIR", saved);
    // The variable named a different folder for each of the two, and yet the path is the same.
    EXPECT_EQ(second.lockPath(), first.lockPath());
    EXPECT_EQ(second.acquire(), State::HeldElsewhere);
}

TEST_F(InstanceLockTest, ALockFileThatIsNotTheUsersOwnRegularFileIsRefused)
{
    struct Case
    {
        const char *name;
        // Puts something at the lock's path that acquire() must refuse.
        std::function<bool(const QByteArray &)> plant; // false: cannot be planted here
    } cases[] = {
        {"a FIFO", [](const QByteArray &path) { return mkfifo(path.constData(), 0600) == 0; }},
        {"a folder", [](const QByteArray &path) { return mkdir(path.constData(), 0700) == 0; }},
        {"a link", [this](const QByteArray &path) {
             // The target does not exist, so opening the path for creation would make a file
             // elsewhere if the link were followed.
             return symlink(QFile::encodeName(temp.file("elsewhere")).constData(), path.constData()) == 0;
         }},
        // A file of another user's, open to all, on which that user may hold a lock.
        {"another user's file", [](const QByteArray &path) {
             // Only root can give a file to another user, so for anyone else this case is reported
             // as skipped.
             if (geteuid() != 0)
                 return false;
             const int fd = open(path.constData(), O_RDWR | O_CREAT, 0666);
             // The umask may have cut 0666 to 0644 when the file was created, so the mode is set
             // again.
             const bool planted = fd >= 0 && fchown(fd, 65534, 65534) == 0 && fchmod(fd, 0666) == 0;
             close(fd);
             return planted;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made before planting because it supplies the path. Constructing it creates no file, or
        // mkfifo() and mkdir() would fail.
        InstanceLock lock(schedule, places);
        const QByteArray path = QFile::encodeName(lock.lockPath());
        if (!c.plant(path)) {
            std::printf("[  SKIPPED ] %s: needs root to plant\n", c.name);
            continue;
        }
        EXPECT_EQ(lock.holder(), std::nullopt) << "not a launcher of ours";
        // Failed and not HeldElsewhere: no other launcher is running, the lock just cannot be
        // taken.
        EXPECT_EQ(lock.acquire(), State::Failed);
        EXPECT_TRUE(lock.error().contains(lock.lockPath())) << lock.error().toStdString();
        // remove() takes away a file, FIFO or link, and rmdir() the folder. The next case needs
        // the path free.
        QFile::remove(lock.lockPath());
        QDir().rmdir(lock.lockPath());
    }
}

TEST_F(InstanceLockTest, APrivateFolderUnderTmpIsOursOrNotUsed)
{
    const QString tmp = makeFolder(temp.file("t"), 0777);
    const QString own = tmp + QStringLiteral("/qmlaunch-%1").arg(geteuid());
    // With no runtime folder, only the one under tmp is left to choose.
    const LockPlaces noRuntime{{}, tmp};
    QString error;

    // Ours but open to others: closed again.
    makeFolder(own, 0755);
    EXPECT_EQ(InstanceLock::lockFolder(noRuntime, &error), own);
    EXPECT_EQ(modeOf(own), 0700u);

    // A link, wherever it points, is someone's trap.
    ASSERT_TRUE(QDir(own).removeRecursively());
    // The target is itself a private folder of the user's, so being a link is the only ground for
    // refusal.
    ASSERT_TRUE(QFile::link(makeFolder(temp.file("elsewhere"), 0700), own));
    // An empty path means there is no usable folder, and the error names the one that was turned
    // down.
    EXPECT_EQ(InstanceLock::lockFolder(noRuntime, &error), QString());
    EXPECT_TRUE(error.contains(own)) << error.toStdString();
    InstanceLock lock(schedule, noRuntime);
    EXPECT_EQ(lock.acquire(), State::Failed);
    EXPECT_FALSE(lock.error().isEmpty());

    // Giving the folder to another user needs root.
    if (geteuid() == 0) {
        // Made by another user.
        QFile::remove(own);
        // Made with the right mode first, so that the owner is the only thing wrong with it.
        makeFolder(own, 0700);
        ASSERT_EQ(chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
        EXPECT_EQ(InstanceLock::lockFolder(noRuntime, &error), QString());
    }
}

} // namespace
