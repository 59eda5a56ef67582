/*
 * Checks how a table of events is read from the schedule file and saved back, and in which folder
 * that file belongs. The fixture builds files from record specs; DataFile::read fills the table
 * with one row per record or one per set day, and DataFile::save writes the rows out again, so
 * results are judged both by rows and by raw bytes. DataFile's write hook and the global
 * HoldConfig outlive a single test, so they are reset by hand.
 */
#include "support/fixtures.h"
#include "support/tempdir.h"
#include "store/configsave.h"
#include "store/datafile.h"
#include "store/ioerror.h"
#include "store/settingsfile.h"

#include <QBuffer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using fixtures::RecordSpec;

// Days count from 1 for Sunday to 7 for Saturday, while the spec's array starts at 0: {2, 4} sets
// days[1] and days[3], Monday and Wednesday. A day of 0 would index before the array.
RecordSpec on(std::string desc, std::initializer_list<int> days)
{
    RecordSpec s;
    s.desc = std::move(desc);
    for (int d : days)
        s.days[d - 1] = 1;
    return s;
}

// WriteOnly alone also truncates, so a second call on the same path replaces the whole file. The
// bytes are flushed when f goes out of scope, before the caller opens the path again.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// n records, each named by its place ("r0001" ...), set for Monday and
// Wednesday; the bytes of a file of them.
QByteArray numberedRecords(int n)
{
    QByteArray bytes;
    for (int i = 1; i <= n; ++i)
        bytes += fixtures::record(on(QString::asprintf("r%04d", i).toStdString(), {2, 4}));
    return bytes;
}

// A device that says it has no size, as a pipe would.
class SequentialBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    // QBuffer still holds a byte count, so this answer alone tells a reader not to work out the
    // number of records from the size.
    bool isSequential() const override { return true; }
};

// Members are built in the order written, so dir must stay ahead of path, which is made from it.
// The table starts empty and no schedule file exists until a test writes one.
class DataFileTest : public ::testing::Test
{
protected:
    // The hook is static state of DataFile; left in place it would reach the saves of later tests
    // in the same process.
    void TearDown() override { DataFile::setWriteFaultHook(nullptr); }
    testsupport::TempDir dir;
    QString path = dir.file("qmlaunch.dat");
    TEventArray table;
};

} // namespace

// A schedule that does not exist yet is no error. The row put in beforehand shows that read
// empties the table rather than adding to it.
TEST_F(DataFileTest, MissingFileGivesAnEmptyTable)
{
    table.append(std::make_unique<TEvent>());
    DataFile::read(path, true, table);
    EXPECT_EQ(table.count(), 0);
}

// Three records of 1048 bytes and 100 loose bytes make 3244 bytes: three whole records, and a rest
// that is passed over without an error.
TEST_F(DataFileTest, IgnoresTheBytesOfAnIncompleteLastRecord)
{
    writeBytes(path, fixtures::record(on("a", {1})) + fixtures::record(on("b", {2}))
                         + fixtures::record(on("c", {3})) + QByteArray(100, 'z'));
    DataFile::read(path, false, table);
    ASSERT_EQ(table.count(), 3);
    EXPECT_EQ(table.at(2)->Desc.toQString(), "c");
}

TEST_F(DataFileTest, StoredShapeKeepsEveryRecordWithAllItsDays)
{
    writeBytes(path, fixtures::record(on("none", {})) + fixtures::record(on("mon-wed", {2, 4})));
    DataFile::read(path, false, table);
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.at(0)->Desc.toQString(), "none");
    EXPECT_TRUE(table.at(1)->runsOn(2));
    EXPECT_TRUE(table.at(1)->runsOn(4));
}

// With split on, a record gives one row for each day whose byte is 1, and the rows keep the order
// of the records. Each copy carries its own day only.
TEST_F(DataFileTest, SplitShapeGivesOneCopyPerDaySundayFirst)
{
    RecordSpec bad = on("two", {});
    bad.days[0] = 2; // not a set day
    writeBytes(path, fixtures::record(on("none", {})) + fixtures::record(on("all", {1, 2, 3, 4, 5, 6, 7}))
                         + fixtures::record(bad) + fixtures::record(on("mon-wed", {2, 4})));
    DataFile::read(path, true, table);
    // No rows from "none", 7 from "all", none from "two" (its byte is 2, not 1) and 2 from
    // "mon-wed" make 9, with Monday at index 7 and Wednesday at 8.
    ASSERT_EQ(table.count(), 9);
    for (int d = 1; d <= 7; ++d) {
        const TEvent *e = table.at(d - 1);
        EXPECT_EQ(e->Desc.toQString(), "all");
        // The event's Days are indexed by the day number itself, 1 to 7, unlike the spec's
        // zero-based days.
        for (int other = 1; other <= 7; ++other)
            EXPECT_EQ(e->Days[size_t(other)], other == d ? 1 : 0) << "copy " << d << " day " << other;
    }
    EXPECT_TRUE(table.at(7)->runsOn(2));
    EXPECT_FALSE(table.at(7)->runsOn(4));
    EXPECT_TRUE(table.at(8)->runsOn(4));
}

TEST_F(DataFileTest, SavesTheStoredShapeByteForByte)
{
    const QByteArray bytes = fixtures::record(on("a", {1, 7})) + fixtures::record(on("b", {3}));
    writeBytes(path, bytes);
    DataFile::read(path, false, table);
    // With the file gone, the bytes compared below can come only from the table.
    QFile::remove(path);
    DataFile::save(path, table);
    EXPECT_EQ(readBytes(path), bytes);
}

TEST_F(DataFileTest, EmptyTableSavesAnEmptyFile)
{
    writeBytes(path, fixtures::record(on("old", {1})));
    DataFile::save(path, table);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(DataFileTest, ReadOnlyFileLoadsButSavingOntoItsFolderFails)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores permissions";
    const QByteArray bytes = fixtures::record(on("a", {1}));
    writeBytes(path, bytes);
    ::chmod(QFile::encodeName(path).constData(), 0444);
    DataFile::read(path, false, table);
    EXPECT_EQ(table.count(), 1);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0555);
    // The folder has no write bit now, so nothing can be created or renamed in it. The bit is
    // given back before the old bytes are compared.
    EXPECT_THROW(DataFile::save(path, table), EInOutError);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_EQ(readBytes(path), bytes);
}

TEST_F(DataFileTest, UnreadableFileRaisesAnErrorNamingTheFile)
{
    // A directory in the file's place cannot be read as records, even by root.
    ASSERT_TRUE(QDir().mkpath(path));
    try {
        DataFile::read(path, true, table);
        FAIL() << "no error";
    } catch (const EInOutError &e) {
        EXPECT_NE(QString::fromStdString(e.what()).indexOf("qmlaunch.dat"), -1) << e.what();
    }
}

TEST_F(DataFileTest, FailedSaveLeavesTheOldFileAndWritesNoSettings)
{
    const QByteArray old = fixtures::record(on("old", {1})) + fixtures::record(on("old2", {2}));
    writeBytes(path, old);
    const QString ini = dir.file("QmLaunch.ini");
    for (int i = 0; i < 3; ++i)
        table.append(std::make_unique<TEvent>());
    DataFile::setWriteFaultHook([](int index) { return index < 1; });
    // A successful save sets this global to 1, so it starts from a known 0 here and must still be
    // 0 after the throw.
    HoldConfig = 0;
    EXPECT_THROW(SaveConfiguration(path, ini, table, true, false, "/opt/quarn"), EInOutError);
    // The failed schedule write ends SaveConfiguration before it gets to the settings. The one
    // file counted at the end is the old schedule itself.
    EXPECT_EQ(readBytes(path), old);
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_EQ(HoldConfig, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "temporary file left behind";
}

TEST_F(DataFileTest, AcceptedSaveWritesBothFiles)
{
    const QString ini = dir.file("QmLaunch.ini");
    table.append(std::make_unique<TEvent>());
    SaveConfiguration(path, ini, table, true, false, "/opt/quarn");
    EXPECT_EQ(QFileInfo(path).size(), 1048);
    EXPECT_EQ(HoldConfig, 1);
    EXPECT_EQ(QuarnPath, "/opt/quarn");
    const QByteArray text = readBytes(ini);
    EXPECT_NE(text.indexOf("HoldConfig=1"), -1) << text.constData();
    EXPECT_NE(text.indexOf("QuarnPath=/opt/quarn"), -1) << text.constData();
}

TEST_F(DataFileTest, ReadsTheFirstThousandRecordsAndCountsTheRest)
{
    struct Case
    {
        int records;
        QByteArray trailer; // bytes of an incomplete last record
        // Whole records past the first thousand. The 100 trailing bytes are not one, so 1003
        // records and a trailer give 3.
        qint64 notRead;
    } cases[] = {{1000, QByteArray(100, 'z'), 0}, {1001, {}, 1}, {1003, QByteArray(100, 'z'), 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.records);
        writeBytes(path, numberedRecords(c.records) + c.trailer);
        // The limit counts records, not rows: with split on, 1000 records set for two days give
        // 2000 rows while result.records stays 1000.
        for (const bool split : {false, true}) {
            const DataFile::ReadResult result = DataFile::read(path, split, table);
            EXPECT_EQ(result.records, 1000);
            EXPECT_EQ(result.notRead, c.notRead);
            EXPECT_FALSE(result.notReadAtLeast);
            // One copy per day of a record, and no more than the thousand records give.
            ASSERT_EQ(table.count(), split ? 2000 : 1000);
            EXPECT_EQ(table.at(table.count() - 1)->Desc.toQString(), "r1000");
        }
        const QString notice = DataFile::read(path, false, table).notice(path);
        if (c.notRead == 0) {
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
            continue;
        }
        EXPECT_TRUE(notice.contains(path)) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral(" %1 more were not read").arg(c.notRead))) << notice.toStdString();
    }

    // With no size to count by, one record more says there are more.
    QByteArray bytes = numberedRecords(1003);
    SequentialBuffer pipe(&bytes);
    ASSERT_TRUE(pipe.open(QIODevice::ReadOnly));
    const DataFile::ReadResult result = DataFile::read(pipe, "pipe", false, table);
    EXPECT_EQ(table.count(), 1000);
    // Three records are left, but a sequential device gives no total: the reader reports the 1 it
    // knows of and sets notReadAtLeast, which puts "at least" into the notice.
    EXPECT_EQ(result.notRead, 1);
    EXPECT_TRUE(result.notReadAtLeast);
    EXPECT_TRUE(result.notice("pipe").contains("at least 1 more")) << result.notice("pipe").toStdString();
}

// The records past the first thousand were never shown: they stay behind a
// full table, where they lay, and go (saying so) behind any other, where they
// would become events that run.
TEST_F(DataFileTest, TheRecordsNotReadStayWhereTheyLayOrGo)
{
    const QByteArray old = numberedRecords(1500) + QByteArray(100, 'z');
    // The tail starts at byte 1000 * 1048 = 1,048,000 and holds 500 records and the 100 loose
    // bytes, 524,100 bytes together.
    const qint64 tailFrom = 1000 * qint64(TEvent::RecordSize);
    struct Case
    {
        const char *name;
        std::function<void(TEventArray &)> change;
        int saved;    // records written from the table
        // True only where the table still has 1000 rows. Behind 999 rows a kept tail would start
        // one place earlier, and the next read would take r1001 in as an event.
        bool keepsTail;
    } cases[] = {
        {"a row renamed", [](TEventArray &t) { t.at(3)->Desc.assign("renamed"); }, 1000, true},
        {"a row deleted", [](TEventArray &t) { t.removeAt(0); }, 999, false},
        {"two events replace them all",
         [](TEventArray &t) {
             t.clear();
             for (const char *desc : {"a", "b"}) {
                 auto e = std::make_unique<TEvent>();
                 e->Desc.assign(desc);
                 t.append(std::move(e));
             }
         },
         2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, old);
        DataFile::read(path, false, table);
        c.change(table);
        const DataFile::SaveResult result = DataFile::save(path, table);
        const QByteArray saved = readBytes(path);
        if (c.keepsTail) {
            EXPECT_EQ(result.dropped, 0);
            EXPECT_TRUE(result.notice(path).isEmpty());
            EXPECT_EQ(saved.mid(tailFrom), old.mid(tailFrom)) << "the unread records and trailer, in their place";
        } else {
            // Only whole records count as dropped; the 100 loose bytes go with them, as the exact
            // file size shows.
            EXPECT_EQ(result.dropped, 500);
            EXPECT_TRUE(result.notice(path).contains(QStringLiteral("The 500 record(s) of %1").arg(path)))
                << result.notice(path).toStdString();
            EXPECT_EQ(saved.size(), c.saved * TEvent::RecordSize);
        }
        // What the next read takes in is what the table held, and no more.
        const DataFile::ReadResult again = DataFile::read(path, false, table);
        EXPECT_EQ(table.count(), c.saved);
        EXPECT_EQ(again.notRead, c.keepsTail ? 500 : 0);
    }
}

TEST_F(DataFileTest, ASparseTailStaysSparseAndInItsPlace)
{
    // A thousand records, then 64 MB that are mostly a hole, with one record
    // in the middle of it and the file's end in a hole.
    constexpr qint64 Size = 64 << 20;
    // 40 MB is 40,021 records of 1048 bytes and 1032 bytes over, so the island does not start on a
    // record's edge: the tail has to be carried as plain bytes at the same offsets.
    constexpr qint64 Island = 40 << 20;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(numberedRecords(1000));
        ASSERT_TRUE(f.resize(Size));
        ASSERT_TRUE(f.seek(Island));
        f.write(fixtures::record(on("island", {1})));
    }
    DataFile::read(path, false, table);
    DataFile::save(path, table);

    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.size(), Size);
    ASSERT_TRUE(saved.seek(Island));
    EXPECT_EQ(saved.read(TEvent::RecordSize), fixtures::record(on("island", {1})));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // st_blocks counts units of 512 bytes. Only about 1 MB of records and the island are real
    // data, so 8 MB leaves room for rounding and still catches a file written out in full.
    EXPECT_LT(qint64(st.st_blocks) * 512, 8 << 20) << "the hole was written out";
}

// Where the schedule lives: beside the program unless a package put the
// program where its user cannot write and no schedule lies there.
TEST(DataFilePlace, BesideTheProgramUnlessItsFolderIsClosedToTheUser)
{
    const QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", "/home/ann");
    struct Case
    {
        const char *name;
        QString exeDir;
        // beside says that a schedule already lies in exeDir, writable that the user can write
        // there; both are passed in, so the folders need not exist. A schedule beside the program
        // settles it. Without one, being writable is enough for /opt/qm/ but not for /usr/bin/,
        // where root could write too.
        bool beside, writable;
        const char *dataHome; // nullptr: unset
        QString expected;
    } cases[] = {
        {"a folder install", "/opt/qm/", false, true, "/data", "/opt/qm/"},
        {"a shared install with its schedule", "/opt/qm/", true, false, "/data", "/opt/qm/"},
        {"a schedule in a folder of the user's", "/opt/qm/", true, true, "/data", "/opt/qm/"},
        {"a package", "/usr/bin/", false, false, "/data", "/data/qmlaunch/"},
        {"a package run by root", "/usr/bin/", false, true, "/data", "/data/qmlaunch/"},
        {"a schedule put beside a package's program", "/usr/bin/", true, true, "/data", "/usr/bin/"},
        {"a package, no XDG_DATA_HOME", "/usr/bin/", false, false, nullptr, "/home/ann/.local/share/qmlaunch/"},
        {"a package, a relative XDG_DATA_HOME", "/usr/bin/", false, false, "data",
         "/home/ann/.local/share/qmlaunch/"},
    };
    for (const Case &c : cases) {
        if (c.dataHome)
            qputenv("XDG_DATA_HOME", c.dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        EXPECT_EQ(DataFile::dirFor(c.exeDir, c.beside, c.writable), c.expected) << c.name;
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
}

TEST_F(DataFileTest, FirstSaveMakesTheScheduleFolder)
{
    // Neither data nor data/qmlaunch exists yet, so save has to make both levels before it can
    // write.
    const QString first = dir.file("data/qmlaunch/qmlaunch.dat");
    writeBytes(path, fixtures::record(on("Noon", {2})));
    DataFile::read(path, false, table);
    DataFile::save(first, table);
    EXPECT_EQ(readBytes(first), readBytes(path));
}
