// Only regular files are read or replaced: a FIFO, a link to one, a link to a
// device or a folder in the place of the data file or the settings file is
// refused with an error naming the file, and left as it is.
#include "support/tempdir.h"
#include "store/datafile.h"
#include "store/globals.h"
#include "store/ioerror.h"
#include "store/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two links check that the kind of file is judged behind the link, not by the link itself.
enum class Node { Fifo, LinkToFifo, LinkToDevNull, Folder };

const char *nameOf(Node node)
{
    switch (node) {
    case Node::Fifo: return "a FIFO";
    case Node::LinkToFifo: return "a link to a FIFO";
    case Node::LinkToDevNull: return "a link to /dev/null";
    case Node::Folder: return "a folder";
    }
    // Reached only by a value outside the enum. With no default label, a compiler can warn when a
    // new node is not named here.
    return "?";
}

// One file of the store with its two operations behind a common signature, so that the same loops
// can test both files.
struct StoreFile
{
    const char *name;
    std::function<void(const QString &)> read;
    std::function<void(const QString &)> save;
};

const StoreFile Files[] = {
    {"qmlaunch.dat",
     [](const QString &path) {
         TEventArray table;
         DataFile::read(path, true, table);
     },
     [](const QString &path) {
         TEventArray table;
         // One row, so the save has a record to write and cannot succeed merely by having nothing
         // to do.
         table.append(std::make_unique<TEvent>());
         DataFile::save(path, table);
     }},
    {"QmLaunch.ini", [](const QString &path) { SettingsFile::load(path); },
     [](const QString &path) { SettingsFile::write(path, true, false, QStringLiteral("/opt/quarn")); }},
};

// What a node is, for checking that it was left alone.
QString describe(const QString &path)
{
    // lstat looks at the link and not at its target, and opens nothing, so it cannot block on a
    // FIFO.
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    // The octal mode includes the kind of file: a FIFO made with 0644 may read 10644, a regular
    // file in its place 100644, so a replacement is noticed even with equal permissions.
    return QStringLiteral("mode %1").arg(st.st_mode, 0, 8);
}

class RegularFilesOnly : public ::testing::Test
{
protected:
    // A FIFO blocks an open for ever: a hang ends the test by SIGALRM instead.
    void SetUp() override { ::alarm(20); }
    // The alarm belongs to the process; left running, it would end a later test.
    void TearDown() override { ::alarm(0); }

    QString make(Node node, const char *name)
    {
        // The name must be free, since mkfifo and link fail on an existing one. Callers therefore
        // empty the folder after each round.
        const QString path = dir.file(QString::fromLatin1(name));
        const QString fifo = dir.file(QStringLiteral("pipe"));
        switch (node) {
        case Node::Fifo:
            EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            break;
        case Node::LinkToFifo:
            // The only case with a second node: the FIFO lies beside the link under the name
            // "pipe", which the save test looks at separately.
            EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
            EXPECT_TRUE(QFile::link(fifo, path));
            break;
        case Node::LinkToDevNull:
            EXPECT_TRUE(QFile::link(QStringLiteral("/dev/null"), path));
            break;
        case Node::Folder:
            EXPECT_TRUE(QDir().mkpath(path));
            break;
        }
        return path;
    }

    testsupport::TempDir dir;
};

void expectRefusal(const std::function<void(const QString &)> &operation, const QString &path,
                   const std::string &what)
{
    try {
        operation(path);
        // ADD_FAILURE records the miss and lets the remaining combinations run. An exception of
        // another type is not caught here and fails the test.
        ADD_FAILURE() << what << ": no error";
    } catch (const EInOutError &e) {
        // The error carries the path as it was given, even where a link led elsewhere.
        EXPECT_EQ(e.fileName(), path) << what;
        const bool saysWhy = e.reason().contains("not a regular file") || e.reason().contains("a folder");
        EXPECT_TRUE(saysWhy) << what << ": " << e.what();
    }
}

} // namespace

TEST_F(RegularFilesOnly, ReadingRefusesAnythingButARegularFile)
{
    ExePath = QStringLiteral("/opt/qmlaunch/");
    for (const StoreFile &file : Files) {
        for (Node node : {Node::Fifo, Node::LinkToFifo, Node::LinkToDevNull, Node::Folder}) {
            const QString path = make(node, file.name);
            // Taken after make and before the operation, so equal text afterwards means the same
            // kind, mode or link target.
            const QString before = describe(path);
            expectRefusal(file.read, path, std::string(file.name) + " as " + nameOf(node));
            EXPECT_EQ(describe(path), before) << file.name << " as " << nameOf(node);
            // Removes links without following them, so /dev/null itself is not touched. The folder
            // goes as well and is made again for the next round.
            ASSERT_TRUE(QDir(dir.path()).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(dir.path()));
        }
    }
}

// A link to /dev/null is left out here: before this was refused, a save
// replaced the device node, and as root that is the real /dev/null.
TEST_F(RegularFilesOnly, SavingRefusesAnythingButARegularFileAndLeavesItAlone)
{
    for (const StoreFile &file : Files) {
        for (Node node : {Node::Fifo, Node::LinkToFifo, Node::Folder}) {
            const QString path = make(node, file.name);
            const QString before = describe(path);
            // For the plain FIFO and the folder this is "missing", and must stay so; for the link
            // it is the mode of the FIFO behind it.
            const QString fifoBefore = describe(dir.file(QStringLiteral("pipe")));
            expectRefusal(file.save, path, std::string(file.name) + " as " + nameOf(node));
            EXPECT_EQ(describe(path), before) << file.name << " as " << nameOf(node);
            EXPECT_EQ(describe(dir.file(QStringLiteral("pipe"))), fifoBefore) << file.name << " as " << nameOf(node);
            // System is needed to list FIFOs, and Hidden to catch temporary files whose names
            // begin with a dot.
            QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                          | QDir::NoDotAndDotDot);
            left.removeAll(QString::fromLatin1(file.name));
            // Removing a name that is not in the list does nothing, so one line serves all nodes.
            // What then remains was left by the save.
            left.removeAll(QStringLiteral("pipe"));
            EXPECT_EQ(left, QStringList()) << "left behind, " << file.name << " as " << nameOf(node);
            ASSERT_TRUE(QDir(dir.path()).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(dir.path()));
        }
    }
}

TEST_F(RegularFilesOnly, ALinkToARegularFileIsReadAndSavedThroughAndStaysALink)
{
    const QString target = dir.file(QStringLiteral("real.dat"));
    const QString link = dir.file(QStringLiteral("qmlaunch.dat"));
    // The target does not exist yet, so the link dangles and the first save has to create the file
    // at the far end.
    ASSERT_TRUE(QFile::link(target, link));
    TEventArray table;
    table.append(std::make_unique<TEvent>());
    DataFile::save(link, table);
    // A save that renamed its new file over the link would leave a regular file here, and the
    // target would stay missing.
    EXPECT_EQ(describe(link), QStringLiteral("link to ") + target);
    EXPECT_EQ(QFileInfo(target).size(), TEvent::RecordSize);
    // Reading goes through the same link and finds the one record just written.
    DataFile::read(link, false, table);
    EXPECT_EQ(table.count(), 1);
}
