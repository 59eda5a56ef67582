/*
 * Takes one follower through the life of a history file, from missing to appended, renamed,
 * truncated and overlong, and checks what newLines hands out at each stage. A call moves the
 * follower's place on, so each step counts on the ones before it.
 */
#include "store/historyfollower.h"
#include "store/historyline.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The mode joins WriteOnly, so the default appends and creates a missing file, while Truncate
// replaces the contents.
void add(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::Append)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | mode));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST(HistoryFollower, GivesTheNewLinesAcrossARotationAShrinkAndALineTooLong)
{
    testsupport::TempDir dir;
    const QString path = dir.file("history.log");
    THistoryFollower follower(path);
    EXPECT_TRUE(follower.newLines().isEmpty()) << "no history yet";
    add(path, "a\nb\n");
    EXPECT_EQ(follower.newLines(), QStringList({"a", "b"})) << "a history begun is new from its start";

    add(path, "c\nhalf");
    EXPECT_EQ(follower.newLines(), QStringList({"c"})) << "a line being written waits for its break";
    add(path, " line\n");
    EXPECT_EQ(follower.newLines(), QStringList({"half line"}));

    // Rotated: a line lands in the old file before the rename, the next in the new one.
    add(path, "last of the old\n");
    ASSERT_TRUE(QFile::rename(path, path + ".1"));
    add(path, "first of the new\n");
    EXPECT_EQ(follower.newLines(), QStringList({"last of the old", "first of the new"}));

    // The file is now 2 bytes long, where 17 had already been read.
    add(path, "x\n", QIODevice::Truncate);
    EXPECT_EQ(follower.newLines(), QStringList({"x"})) << "shrunk: read again from its start";

    // The 100000 bytes past the limit are dropped up to the break, and the next line comes whole.
    add(path, QByteArray(THistoryLine::MaxBytes + 100000, 'y') + "\nafter\n");
    EXPECT_EQ(follower.newLines(), QStringList({QString(THistoryLine::MaxBytes, 'y') + THistoryLine::CutMark, "after"}));

    THistoryFollower fromNow(path);
    add(path, "only this\n");
    EXPECT_EQ(fromNow.newLines(), QStringList({"only this"})) << "what was there before it began is not new";
}
