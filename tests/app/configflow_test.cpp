// The configuration flow of the main window: the face's click holds, the
// dialog edits the stored shape, OK saves both files, Cancel restores the
// split shape, and "CONFIG" on the command line opens it at start-up.
#include "app/mainform.h"
#include "formoptions.h"
#include "config/confform.h"
#include "app/errorreport.h"
#include "controls/ledclock.h"
#include "controls/ledlabel.h"
#include "controls/stringgrid.h"
#include "platform/clock.h"
#include "store/datafile.h"
#include "support/fakedesktop.h"
#include "support/fixtures.h"
#include "support/qtprinters.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using fixtures::RecordSpec;
using fixtures::ev;
using platform::Clock;

namespace {

// A Monday, day 2 in the records' day lists, where Sunday is 1. At 10:00 the 08:00 row is past and
// the 12:00 row still ahead.
const QDateTime Monday10(QDate(2026, 12, 21), QTime(10, 0, 0));


// Held in a function so that the report hook can fill it without capturing anything from the test.
QString &lastReport()
{
    static QString text;
    return text;
}

// A file that cannot be opened gives empty bytes, so a comparison with the original fails for a
// missing file too.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConfigFlowTest : public ::testing::Test
{
protected:
    // The clock is fixed and the data file written before a window exists; start() then finds both
    // as the test means them.
    void SetUp() override
    {
        Clock::setFixed(Monday10);
        QFile f(dataPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    // The window goes while its folder and desktop still exist. The fault hook is set on DataFile,
    // not on this fixture, so left in place it would break the saves of later tests.
    void TearDown() override
    {
        form.reset();
        DataFile::setWriteFaultHook(nullptr);
    }

    // What the dialog does when it shows: the test's action, then OK or Cancel.
    void onDialog(bool accept, std::function<void(TConfForm &)> action = {})
    {
        // Must be called before the step that opens the dialog: that step returns only when the
        // dialog closes, and the queued timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, [this, accept, action] {
            auto *dialog = qobject_cast<TConfForm *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no configuration dialog";
            ++dialogsShown;
            if (action)
                action(*dialog);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    }

    void start(QStringList args = {})
    {
        form = std::make_unique<TMainForm>(testFormOptions(dir, std::move(args)));
        // With the interval at 0 the tests give the beats themselves through launcher()->beat().
        form->SystemTime->setInterval(0);
        form->show();
    }

    void writeIni(const QByteArray &text)
    {
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Declared first and so destroyed last: the paths below are built from it, and the window uses
    // its files.
    testsupport::TempDir dir;
    InstalledDesktop<testsupport::FakeDesktop> desktop;
    QString dataPath = dir.file("qmlaunch.dat");
    QString iniPath = dir.file("QmLaunch.ini");
    // Two stored records for three days in total: split by day they make three rows, two of them
    // Monday's.
    QByteArray original = fixtures::record(ev("two days", "08:00:00", {2, 4})) + fixtures::record(ev("later", "12:00:00", {2}));
    std::unique_ptr<TMainForm> form;
    int dialogsShown = 0;
};

} // namespace

TEST_F(ConfigFlowTest, AcceptingRewritesBothFilesAndShowsTheStoredShape)
{
    start();
    onDialog(true, [this](TConfForm &dialog) {
        // The file is removed while the dialog is open, so finding it again with the same bytes
        // shows that accepting wrote it.
        QFile::remove(dataPath); // accepting writes it even when nothing changed
        EXPECT_EQ(form->mode(), MODE_HOLD);
        EXPECT_EQ(dialog.table().count(), 2) << "the stored shape while the dialog is open";
        form->launcher()->beat(); // a tick meanwhile reaches no table
        EXPECT_EQ(form->NextEventTime->caption(), "**:**:**");
    });
    form->Smiley1Click();
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(readAll(dataPath), original);
    const QByteArray ini = readAll(iniPath);
    EXPECT_NE(ini.indexOf("HoldConfig=0"), -1) << ini.constData();
    EXPECT_NE(ini.indexOf("QuarnPath="), -1);
    // Columns 2 and 4 are Monday and Wednesday, the days {2, 4} of the first record; in the split
    // shape column 4 of this row is empty.
    EXPECT_EQ(form->EventGrid->cells(2, 1), "*");
    EXPECT_EQ(form->EventGrid->cells(4, 1), "*") << "both days of the stored record";
    EXPECT_EQ(form->mode(), MODE_RUN);
    EXPECT_EQ(form->NextEventTime->caption(), "12:00:00") << "the first row still ahead";
}

TEST_F(ConfigFlowTest, CancellingLeavesTheFileAndRestoresTheGrid)
{
    start();
    // The time stamp is kept as well as the bytes, since a rewrite with the same contents would
    // pass the byte comparison alone.
    const QDateTime written = QFileInfo(dataPath).lastModified();
    onDialog(false, [](TConfForm &dialog) { dialog.table().removeAt(0); });
    form->Smiley1Click();
    EXPECT_EQ(readAll(dataPath), original);
    EXPECT_EQ(QFileInfo(dataPath).lastModified(), written);
    EXPECT_FALSE(QFile::exists(iniPath));
    EXPECT_EQ(form->todaysNum(), 2);
    EXPECT_EQ(form->EventGrid->cells(4, 1), "") << "the split shape again";
    // Three again: the removal made in the dialog is dropped, and the two records are read and
    // split anew.
    EXPECT_EQ(form->eventArray()->count(), 3);
}

TEST_F(ConfigFlowTest, HoldAfterConfigurationKeepsTheScheduleHeld)
{
    // Written before start(); the same key with 0 lets the schedule run after the dialog.
    writeIni("[Options]\nHoldConfig=1\n");
    start();
    onDialog(true);
    form->Smiley1Click();
    EXPECT_EQ(form->mode(), MODE_HOLD);
}

TEST_F(ConfigFlowTest, ConfigAnywhereInTheFirstArgumentOpensItAtStartUp)
{
    // The word counts in either case and inside a longer word, but in the first argument only:
    // "run CONFIG" opens nothing.
    struct Case { QStringList args; int dialogs; };
    const Case cases[] = {
        {{"config"}, 1},
        {{"myconfig.txt"}, 1},
        {{"--CoNfIg"}, 1},
        {{"run", "CONFIG"}, 0},
        {{}, 0},
    };
    for (const Case &c : cases) {
        dialogsShown = 0;
        // Whatever opens is closed and counted, so a wrong dialog fails the case.
        QTimer::singleShot(0, [this] {
            if (auto *dialog = qobject_cast<TConfForm *>(QApplication::activeModalWidget())) {
                ++dialogsShown;
                dialog->reject();
            }
        });
        // A start-up dialog runs its event loop inside start(), so the timer above must be queued
        // before this call and the count is settled after it.
        start(c.args);
        EXPECT_EQ(dialogsShown, c.dialogs) << c.args.join(' ').toStdString();
        form.reset();
        QApplication::processEvents(); // no stray single-shot left for the next case
    }
}

TEST_F(ConfigFlowTest, StartedWithConfigTheWindowKeepsTheDialogsMode)
{
    onDialog(true);
    start({"CONFIG"});
    EXPECT_EQ(form->mode(), MODE_RUN);
    EXPECT_EQ(form->NextEventTime->caption(), "12:00:00");
    form.reset();

    // The settings change between two starts of the window, so the second dialog is accepted with
    // HoldConfig=1 and leaves the schedule held.
    writeIni("[Options]\nHoldConfig=1\n");
    onDialog(true);
    start({"CONFIG"});
    EXPECT_EQ(form->mode(), MODE_HOLD) << "FormShow leaves it";
}

TEST_F(ConfigFlowTest, AFailedSaveIsReportedAndWritesNoSettings)
{
    start();
    // The hook returns true for index 0 and false from 1 on, so the first write fails. The
    // settings file must then be missing, as the data file is saved before it.
    DataFile::setWriteFaultHook([](int index) { return index < 1; });
    onDialog(true);
    // As the face's click delivers it: the error goes to the error report.
    setErrorReportHook([](const QString &message) { lastReport() = message; });
    guarded([this] { form->Smiley1Click(); });
    setErrorReportHook(nullptr);
    EXPECT_NE(lastReport().indexOf("qmlaunch.dat"), -1) << lastReport().toStdString();
    EXPECT_EQ(readAll(dataPath), original);
    EXPECT_FALSE(QFile::exists(iniPath));
    EXPECT_EQ(form->mode(), MODE_HOLD);
}

TEST_F(ConfigFlowTest, AFailedReadBeforeTheDialogLeavesNoTickReachingTheTable)
{
    start();
    // Without rows at the start, the 0 expected at the end would prove nothing.
    ASSERT_GT(form->todaysNum(), 0);
    QFile::remove(dataPath);
    ASSERT_TRUE(QDir().mkpath(dataPath)); // a data file that cannot be read
    int errorReports = 0;
    setErrorReportHook([&errorReports](const QString &) { ++errorReports; });
    guarded([this] { form->Smiley1Click(); });
    // Four beats half a second apart, up to 10:00:02, each after the clock has moved.
    for (int i = 1; i <= 4; ++i) {
        Clock::setFixed(Monday10.addMSecs(500 * i));
        form->launcher()->beat();
    }
    setErrorReportHook(nullptr);
    EXPECT_EQ(errorReports, 1) << "one report for the failed read, none from the ticks";
    EXPECT_EQ(form->todaysNum(), 0);
    EXPECT_EQ(form->NextEventTime->caption(), "**:**:**");
}

TEST_F(ConfigFlowTest, MidnightDuringTheDialogDoesNotListTheTableItEdits)
{
    start();
    form->launcher()->beat(); // today's name shown, so a change of day is noticed
    onDialog(false, [this](TConfForm &dialog) {
        // Midnight into Tuesday, day 3, for which neither record has an event. The beats during
        // the dialog must list nothing, and the row removed between them must not matter.
        Clock::setFixed(QDateTime(QDate(2026, 12, 22), QTime(0, 0, 0)));
        form->launcher()->beat();
        EXPECT_EQ(form->todaysNum(), 0);
        dialog.table().removeAt(0);
        form->launcher()->beat();
        EXPECT_EQ(form->NextEventTime->caption(), "**:**:**");
    });
    guarded([this] { form->Smiley1Click(); });
    EXPECT_EQ(form->dayShown(), 3) << "the new day is listed once the dialog is gone";
    EXPECT_EQ(form->todaysNum(), 0) << "nothing on Tuesday";
}

TEST_F(ConfigFlowTest, AnUnreadableSettingsFileStillLoadsTheSchedule)
{
    // A folder under the settings file's name makes it exist and yet be unreadable as a file.
    ASSERT_TRUE(QDir().mkpath(iniPath));
    int errorReports = 0;
    setErrorReportHook([&errorReports](const QString &) { ++errorReports; });
    start();
    setErrorReportHook(nullptr);
    EXPECT_EQ(errorReports, 1);
    EXPECT_EQ(form->todaysNum(), 2);
    EXPECT_EQ(form->mode(), MODE_RUN);
    EXPECT_EQ(QuarnPath, dir.path()) << "the default";
}
