/*
 * Checks how the settings file is read into global variables and written back without harm to the
 * lines around them. Loading sets HoldConfig, ResumeByClock, CloseGrace and QuarnPath, while
 * writing takes its values as arguments and does not look at the globals. The globals outlive a
 * test, so where a default is expected the variable is often given another value first. Held
 * events go by a path of their own, as lists returned and passed directly. Several tests compare
 * the raw bytes of the file, since order, line ends and encoding must hold too.
 */
#include "support/tempdir.h"
#include "store/globals.h"
#include "store/ioerror.h"
#include "store/settingsfile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class SettingsFileTest : public ::testing::Test
{
protected:
    // ExePath is what QuarnPath falls back to when there is no file, so it needs a known value
    // before each load.
    void SetUp() override { ExePath = "/opt/qmlaunch/"; }
    void write(const QByteArray &text)
    {
        QFile f(path);
        // A failed ASSERT leaves only this helper, not the test that called it. The file is
        // closed, and its text written out, when f goes out of scope, so a load may follow at
        // once.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray contents()
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Must stay above path, whose initializer uses it: members are set up in the order they are
    // declared.
    testsupport::TempDir dir;
    QString path = dir.file("QmLaunch.ini");
};

} // namespace

TEST_F(SettingsFileTest, NoFileGivesTheDefaults)
{
    HoldConfig = 1;
    QuarnPath = "x";
    SettingsFile::load(path);
    EXPECT_EQ(HoldConfig, 0);
    EXPECT_EQ(QuarnPath, "/opt/qmlaunch/");
}

TEST_F(SettingsFileTest, HoldConfigValues)
{
    struct Case { const char *value; uint8_t expected; };
    // The leading number counts and anything but zero gives 1, so "7x" is 1 and "abc" is 0. The
    // long value is 2 to the power of 64, which would wrap round to 0 in 64 bits but must still
    // count as set; the row of zeros shows that length alone does not.
    const Case cases[] = {{"1", 1}, {"2", 1}, {"0", 0}, {"abc", 0}, {"", 0}, {"-1", 1}, {"7x", 1},
                          {"18446744073709551616", 1}, {"000000000000000000000000", 0}};
    for (const Case &c : cases) {
        write(QByteArray("[Options]\nHoldConfig=") + c.value + "\n");
        SettingsFile::load(path);
        EXPECT_EQ(HoldConfig, c.expected) << "value \"" << c.value << "\"";
    }
}

TEST_F(SettingsFileTest, SectionsAndKeysMatchWithoutCase)
{
    write("[OPTIONS]\nholdconfig=1\n[quillmoor]\nQUARNPATH=C:\\QUARN\\QUARN.EXE\n");
    SettingsFile::load(path);
    EXPECT_EQ(HoldConfig, 1);
    EXPECT_EQ(QuarnPath, "C:\\QUARN\\QUARN.EXE");
}

TEST_F(SettingsFileTest, WriteKeepsOtherContentAndStoresValuesAsTheyAre)
{
    write("; operator notes\n[Other]\nkeep=me\n[options]\nholdconfig=0\nExtra=1\n");
    // The value holds both "=" and ";": only the first "=" of a line may divide it, and a ";"
    // inside a value begins no comment.
    SettingsFile::write(path, true, false, "C:\\QUARN\\Q=1;x.EXE");
    const QByteArray text = contents();
    EXPECT_NE(text.indexOf("; operator notes"), -1) << text.constData();
    EXPECT_NE(text.indexOf("keep=me"), -1);
    EXPECT_NE(text.indexOf("Extra=1"), -1);
    SettingsFile::load(path);
    EXPECT_EQ(HoldConfig, 1);
    EXPECT_EQ(QuarnPath, "C:\\QUARN\\Q=1;x.EXE");
}

TEST_F(SettingsFileTest, WritesZeroForNotSetAndKeepsEightBitText)
{
    SettingsFile::write(path, false, false, QString::fromUtf8("/home/zoë/quarn"));
    EXPECT_NE(contents().indexOf("HoldConfig=0"), -1);
    // The letter ë is the single byte EB in Windows-1252, where UTF-8 would take two, C3 AB.
    EXPECT_NE(contents().indexOf("/home/zo\xEB/quarn"), -1) << "stored in Windows-1252";
    SettingsFile::load(path);
    EXPECT_EQ(QuarnPath, QString::fromUtf8("/home/zoë/quarn"));
}

TEST_F(SettingsFileTest, APathThatCannotBeStoredAsItIsLeavesTheFileAlone)
{
    write("[Options]\nHoldConfig=0\n[Quillmoor]\nQuarnPath=/old\n");
    // Stored as it is, the first path would break into two lines, the second of them a key "b" of
    // its own. The others hold a carriage return, letters that Windows-1252 lacks, and one
    // character more than the 255 allowed.
    const QString cases[] = {"/a\nb=c", "/a\rb", QString::fromUtf8("/home/\u0437\u043e\u044f"),
                             QString(256, QLatin1Char('x'))};
    for (const QString &quarn : cases) {
        EXPECT_FALSE(SettingsFile::canStorePath(quarn)) << qPrintable(quarn.left(20));
        EXPECT_THROW(SettingsFile::write(path, true, false, quarn), EInOutError);
        // The refusal must come before the file is touched: HoldConfig would become 1 if the write
        // had gone half way.
        EXPECT_EQ(contents(), "[Options]\nHoldConfig=0\n[Quillmoor]\nQuarnPath=/old\n");
    }
    EXPECT_TRUE(SettingsFile::canStorePath(QString(255, QLatin1Char('x'))));
    EXPECT_TRUE(SettingsFile::canStorePath(QString()));
}

// Taken as part of the first line, the mark would keep "[Options]" from being known as a section.
// The added ResumeByClock line goes inside that section and ends in CR LF like its neighbours.
TEST_F(SettingsFileTest, AByteOrderMarkHidesNoSectionAndIsKeptOnWriting)
{
    write("\xEF\xBB\xBF[Options]\r\nHoldConfig=1\r\n[Quillmoor]\r\nQuarnPath=/opt/quarn\r\n");
    SettingsFile::load(path);
    EXPECT_EQ(HoldConfig, 1);
    EXPECT_EQ(QuarnPath, "/opt/quarn");
    SettingsFile::write(path, false, false, "/opt/quarn");
    EXPECT_EQ(contents(),
              "\xEF\xBB\xBF[Options]\r\nHoldConfig=0\r\nResumeByClock=0\r\n[Quillmoor]\r\nQuarnPath=/opt/quarn\r\n");
}

TEST_F(SettingsFileTest, ResumeByClockIsAnOptionBesideHoldConfigAbsentMeaningNotSet)
{
    write("[Options]\nHoldConfig=1\n");
    ResumeByClock = 1;
    SettingsFile::load(path);
    EXPECT_EQ(ResumeByClock, 0) << "absent";
    SettingsFile::write(path, true, true, "/opt/quarn");
    // A section that is not there yet is added at the end, after a blank line.
    EXPECT_EQ(contents().toStdString(), "[Options]\nHoldConfig=1\nResumeByClock=1\n\n[Quillmoor]\nQuarnPath=/opt/quarn\n");
    SettingsFile::load(path);
    EXPECT_EQ(ResumeByClock, 1);
    EXPECT_EQ(HoldConfig, 1);
}

// How long a program asked to close may take before SIGTERM, in seconds;
// what is no such number leaves the default, and a write keeps the key.
TEST_F(SettingsFileTest, CloseGraceIsSecondsWithinItsRangeAndOutlivesAWrite)
{
    struct Case { const char *line; int32_t expected; };
    // A number outside 0 to 3600 is not moved to the nearest limit: 3601 and -5 both give the
    // default, 10. Blanks before the number and text after it are passed over, so " 45s" is 45.
    const Case cases[] = {{"", 10}, {"CloseGrace=30\n", 30}, {"closegrace=0\n", 0}, {"CloseGrace=3600\n", 3600},
                          {"CloseGrace=3601\n", 10}, {"CloseGrace=-5\n", 10}, {"CloseGrace=soon\n", 10},
                          {"CloseGrace= 45s\n", 45}};
    for (const Case &c : cases) {
        CloseGrace = 99;
        write(QByteArray("[Options]\n") + c.line);
        SettingsFile::load(path);
        EXPECT_EQ(CloseGrace, c.expected) << "line \"" << c.line << "\"";
    }
    write("[Options]\nCloseGrace=25\n");
    // The write has no argument for the grace, so the value can last only if its line is left as
    // it stands.
    SettingsFile::write(path, false, false, "/opt/quarn");
    SettingsFile::load(path);
    EXPECT_EQ(CloseGrace, 25);
}

TEST_F(SettingsFileTest, HeldEventsAreKeptPerScheduleBesideTheOtherLines)
{
    write("; mine\n[Options]\nHoldConfig=1\n");
    EXPECT_TRUE(SettingsFile::heldEvents(path, "aaaa").isEmpty());
    SettingsFile::writeHeldEvents(path, "aaaa", {"0123456789abcdef", "fedcba9876543210"});
    SettingsFile::writeHeldEvents(path, "bbbb", {"1111111111111111"});
    EXPECT_EQ(SettingsFile::heldEvents(path, "aaaa"), QStringList({"0123456789abcdef", "fedcba9876543210"}));
    EXPECT_EQ(SettingsFile::heldEvents(path, "bbbb"), QStringList({"1111111111111111"}));
    SettingsFile::writeHeldEvents(path, "aaaa", {});
    EXPECT_TRUE(SettingsFile::heldEvents(path, "aaaa").isEmpty());
    // Emptying a list keeps its key with no value, in its old place, and the other schedule's line
    // is untouched.
    EXPECT_EQ(contents(), "; mine\n[Options]\nHoldConfig=1\n\n[Held]\naaaa=\nbbbb=1111111111111111\n");
}
