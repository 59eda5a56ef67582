/*
 * Drives the configuration dialog and its event editor with simulated clicks and keys, then checks
 * the event table, the grid and the settings that come out. The fixture holds the table and a
 * dialog built over it, so what an accepted editor changes can be read straight from the table.
 * Tests fill the table first, then open the dialog and select a row. A modal window keeps the
 * click that opens it from returning, so its handler is set up before that click. The
 * parameterised cases reuse the fixture to check where a new event is inserted.
 */
#include "config/confform.h"
#include "config/eventform.h"
#include "config/historyview.h"
#include "config/radiogroup.h"
#include "controls/smiley.h"
#include "controls/stringgrid.h"
#include "dialogdriver.h"
#include "support/qtprinters.h"
#include "support/tempdir.h"

#include <QFile>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

using namespace driver;

namespace {

// Indexes into TEvent::Days, counted from Sunday as 1; slot 0 of that array of eight stays 0 here.
// The same numbers are the grid's day columns.
constexpr int Sun = 1, Mon = 2, Wed = 4, Sat = 7;

// The time is stored as given, without a check, which lets tests put damaged times such as
// "24:30:00" into the table.
std::unique_ptr<TEvent> makeEvent(const QString &desc, const QString &time, int16_t timeType = TIME_SETTIME,
                                  int16_t action = CMD_LAUNCH, std::initializer_list<int> days = {Mon})
{
    auto e = std::make_unique<TEvent>();
    e->Desc.assign(desc);
    e->Time.assign(time);
    e->TimeType = timeType;
    e->Action = action;
    for (int d : days)
        e->Days[size_t(d)] = 1;
    return e;
}

// What the operator types into the editor.
struct Entry
{
    // A test names just the fields that matter to it with designated initialisers; the others keep
    // these defaults. The description "new" is what the expected lists look for.
    QString desc = QStringLiteral("new");
    int type = CMD_MAINTENANCE;
    int hours = 0, minutes = 0, seconds = 0;
    bool waitFor = false;
    std::vector<int> days{Mon};
};

// For a newly added event, whose boxes start unticked. The clicks toggle, so on an event opened
// for editing they would clear a day that is already set.
void fill(TEventForm *f, const Entry &e)
{
    typeInto(f->txt_description, e.desc);
    choose(f->cbo_eventtype, e.type);
    typeInto(f->txt_hours, QString::number(e.hours));
    typeInto(f->txt_mins, QString::number(e.minutes));
    typeInto(f->txt_secs, QString::number(e.seconds));
    if (e.waitFor)
        click(f->chk_waitfor);
    for (int d : e.days)
        click(f->dayBox(d));
}

struct Config : ::testing::Test
{
    // The dialog works on the fixture's table itself, not on a copy made here. It opens on the
    // Options page, number 2, so the events page, number 1, has to be brought up before the grid
    // and its buttons can be clicked.
    void open()
    {
        form = std::make_unique<TConfForm>(nullptr, table);
        form->show();
        form->activateWindow();
        // Typed keys need an active window, so the test waits for it here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        showPage(1);
    }
    void showPage(int page)
    {
        // Clicks the tab as an operator would, and checks that the page did change.
        QTabBar *tabs = form->TabbedNotebook1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        EXPECT_EQ(form->TabbedNotebook1->currentIndex(), page);
    }
    void add(std::unique_ptr<TEvent> e) { table.append(std::move(e)); }
    // Each time also serves as the description, so descs() shows the order of the rows at a
    // glance.
    void addTimes(std::initializer_list<const char *> times)
    {
        for (const char *t : times)
            add(makeEvent(QString::fromLatin1(t), QString::fromLatin1(t)));
    }

    // Row 0 is the header, so row 1 stands for the event at index 0 of the table. The assertion
    // leaves this function alone; the calling test goes on after a failure.
    void selectRow(int row)
    {
        TStringGrid *grid = form->EventGrid;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->cellRect(0, row).center());
        ASSERT_EQ(grid->row(), row);
    }

    // Add, with the editor filled and accepted; gives back the editor's caption.
    QString addThroughEditor(const Entry &entry)
    {
        QString caption;
        // Set up before the click on Add, which returns once the editor has closed. By then
        // caption has been filled in, and capturing locals by reference works for the same reason.
        whenModal<TEventForm>([&](TEventForm *f) {
            caption = f->EventNumBox->title();
            fill(f, entry);
            QTest::mouseClick(f->OKButton, Qt::LeftButton);
        });
        QTest::mouseClick(form->cmd_add, Qt::LeftButton);
        return caption;
    }

    // Edit of the current row: look runs on the filled editor, which is then
    // accepted or cancelled.
    void editThroughEditor(const std::function<void(TEventForm *)> &look, bool accept = true)
    {
        // BitBtn2 is the editor's cancel button, so accept = false leaves the event as it was
        // whatever look typed.
        whenModal<TEventForm>([&](TEventForm *f) {
            look(f);
            QTest::mouseClick(accept ? f->OKButton : f->BitBtn2, Qt::LeftButton);
        });
        QTest::mouseClick(form->cmd_edit, Qt::LeftButton);
    }

    QStringList descs() const
    {
        QStringList out;
        for (int i = 0; i < table.count(); ++i)
            out << table.at(i)->Desc.toQString();
        return out;
    }
    // Nine cells: the time, seven day columns from Sunday to Saturday, and the description.
    QStringList gridRow(int row) const
    {
        QStringList out;
        for (int c = 0; c < form->EventGrid->colCount(); ++c)
            out << form->EventGrid->cells(c, row);
        return out;
    }
    std::pair<bool, bool> upDown() const { return {form->cmd_up->isEnabled(), form->cmd_down->isEnabled()}; }

    // Declared before the form, so that the dialog is destroyed before the table it refers to.
    TEventArray table;
    std::unique_ptr<TConfForm> form;
};

} // namespace

TEST_F(Config, OpensOnOptionsAndHandsBackTheTwoSettings)
{
    // The two globals are the dialog's starting values; further down they must be unchanged, as
    // the dialog offers its results through holdOption(), resumeOption() and quarnPathText().
    QuarnPath = QStringLiteral("/opt/quarn/QUARN.EXE");
    HoldConfig = 0;
    TConfForm dialog(nullptr, table);
    EXPECT_EQ(dialog.windowTitle(), "Kestrion Media Quillmoor Launcher v0.96 - Configuration");
    EXPECT_EQ(dialog.size(), QSize(475, 283));
    EXPECT_EQ(dialog.TabbedNotebook1->currentIndex(), 2);
    EXPECT_EQ(dialog.TabbedNotebook1->tabText(2), "Options");
    EXPECT_EQ(dialog.txt_quarnpath->text(), QuarnPath);
    EXPECT_FALSE(dialog.chk_hold->isChecked());
    EXPECT_FALSE(dialog.chk_resume->isChecked());
    EXPECT_EQ(dialog.chk_resume->text(), "Catch up forced events missed while stopped");
    EXPECT_EQ(dialog.chk_resume->parentWidget(), dialog.chk_hold->parentWidget());
    EXPECT_GT(dialog.chk_resume->y(), dialog.chk_hold->geometry().bottom()) << "under the hold option";
    EXPECT_TRUE(dialog.cmd_ok->isDefault());

    whenModal<TConfForm>([](TConfForm *d) {
        click(d->chk_hold);
        click(d->chk_resume);
        typeInto(d->txt_quarnpath, "/srv/bbs/quarn");
        // Return is pressed in the path field and not on a button, so the dialog closes through
        // its default button.
        QTest::keyClick(d->txt_quarnpath, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted) << "Enter is OK";
    EXPECT_TRUE(dialog.holdOption());
    EXPECT_TRUE(dialog.resumeOption());
    EXPECT_EQ(dialog.quarnPathText(), "/srv/bbs/quarn");
    EXPECT_EQ(QuarnPath, "/opt/quarn/QUARN.EXE") << "the caller takes the settings";
    EXPECT_EQ(HoldConfig, 0);

    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have three different types and could not share one initialiser list.
    for (auto closeIt : {+[](TConfForm *d) { QTest::keyClick(d, Qt::Key_Escape); },
                         +[](TConfForm *d) { QTest::mouseClick(d->cmd_cancel, Qt::LeftButton); },
                         +[](TConfForm *d) { d->close(); }}) {
        // A new dialog for each way of closing, so that none starts from the result of the one
        // before.
        TConfForm again(nullptr, table);
        whenModal<TConfForm>(closeIt);
        EXPECT_EQ(again.exec(), QDialog::Rejected);
    }
}

TEST_F(Config, TheHistoryPageFollowsOptionsAndOnlyShowsWhatItIsGiven)
{
    TConfForm dialog(nullptr, table);
    ASSERT_EQ(dialog.TabbedNotebook1->count(), 4);
    EXPECT_EQ(dialog.TabbedNotebook1->tabText(3), "History");
    // Blank until setHistory() is called; an empty list given to it shows a sentence instead, as
    // checked at the end.
    EXPECT_EQ(dialog.txt_history->toPlainText(), "");
    dialog.setHistory({"2026-12-24 08:00:12\t@08:00:12\tnew\tstarted, process 7",
                       "2026-12-24 07:30:00\t@07:30:00\told\tstarted, process 5"});
    EXPECT_TRUE(dialog.txt_history->isReadOnly());
    EXPECT_TRUE(dialog.txt_history->toPlainText().startsWith("2026-12-24 08:00:12"));
    EXPECT_EQ(dialog.txt_history->font(), dialog.font()) << "the dialog's font";
    dialog.setHistory({});
    EXPECT_EQ(dialog.txt_history->toPlainText(), "Nothing has run yet.");
}

// The page is narrower than a line: the line can be scrolled to, and its
// tooltip shows it whole, the page keeping its size.
TEST_F(Config, AHistoryLineTooLongForThePageCanBeReadWhole)
{
    TConfForm dialog(nullptr, table);
    // The page is chosen and shown before anything is measured, so that its layout has real sizes.
    dialog.TabbedNotebook1->setCurrentIndex(3);
    dialog.show();
    const QString outcome = "ended with status 1 after 0:00:03, the program reported an error";
    dialog.setHistory({"2026-12-24 08:00:12	@08:00:12	Evening report number 12	" + outcome,
                       "2026-12-24 07:30:00	@07:30:00	old	started, process 5"});
    THistoryView *view = dialog.txt_history;
    EXPECT_EQ(view->size(), QSize(437, 141));
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0) << "a scroll bar reaches the end of the line";

    // Measured on the second line. Half a line down then lies within the first line and one and a
    // half within the second; the 4 pixels allow for the margin above the text.
    const int lineHeight = int(view->document()->findBlockByNumber(1).layout()->boundingRect().height());
    const QString first = "2026-12-24 08:00:12\n@08:00:12\nEvening report number 12\n" + outcome;
    // The tip breaks the line at its tabs, so each field stands on a row of its own.
    EXPECT_EQ(view->tipAt({20, lineHeight / 2 + 4}), first);
    EXPECT_EQ(view->tipAt({20, lineHeight * 3 / 2 + 4}), "2026-12-24 07:30:00\n@07:30:00\nold\nstarted, process 5");
    EXPECT_EQ(view->tipAt({20, 100}), "") << "no tooltip below the last line";

    const QPoint onFirst(20, lineHeight / 2 + 4);
    // Sent to the viewport, where Qt delivers the mouse's help events for a scrolling view. It
    // checks that the tip reaches the screen and not just that tipAt() finds it.
    QHelpEvent help(QEvent::ToolTip, onFirst, view->viewport()->mapToGlobal(onFirst));
    QApplication::sendEvent(view->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), first);
    // The tooltip belongs to the whole application and could still be up in the next test.
    QToolTip::hideText();
}

TEST_F(Config, LabelsKeepTheirPlacesAndTheirTextsFitThem)
{
    TConfForm dialog(nullptr, table);
    // Each label and the control to its right, which the text must not reach.
    const struct { QLabel *label; QRect place; QWidget *right; } cases[] = {
        {dialog.Label1, {16, 16, 71, 13}, dialog.Smiley1},
        {dialog.Label2, {8, 32, 84, 11}, dialog.Smiley1},
        {dialog.Label3, {354, 16, 76, 13}, dialog.Smiley1},
        {dialog.Label4, {368, 28, 49, 13}, dialog.Smiley1},
        {dialog.Label5, {8, 20, 76, 13}, dialog.txt_quarnpath},
    };
    // Three checks for each label: its place, its text no wider than that place, and its edge
    // short of its neighbour. Label1 starts at 16 and is 71 wide, so its last pixel is 86 and the
    // control must start at 87 or later.
    for (const auto &c : cases) {
        EXPECT_EQ(c.label->geometry(), c.place) << qPrintable(c.label->text());
        EXPECT_LE(QFontMetrics(c.label->font()).horizontalAdvance(c.label->text()), c.place.width())
            << qPrintable(c.label->text()) << " is cut";
        EXPECT_LT(c.label->geometry().right(), c.right->geometry().left()) << qPrintable(c.label->text());
    }
}

TEST_F(Config, OkRefusesAQuarnPathTheSettingsCannotHold)
{
    // The default, the launcher's own folder, may hold what the file cannot.
    QuarnPath = QString::fromUtf8("/home/\u0437\u043e\u044f/qmlaunch/");
    TConfForm dialog(nullptr, table);
    Message seen;
    whenModal<TConfForm>([&](TConfForm *d) {
        // Has to be in place before OK is clicked, because the refusal is a message box that holds
        // up that click until it is answered.
        answerMessage(seen);
        QTest::mouseClick(d->cmd_ok, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible()) << "still open after the refusal";
        // The dialog opened on page 2, so the refusal itself must have turned to the page where
        // the path can be corrected.
        EXPECT_EQ(d->TabbedNotebook1->currentIndex(), 0) << "on the page with the path";
        typeInto(d->txt_quarnpath, "/srv/quarn");
        QTest::mouseClick(d->cmd_ok, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // One message in all: the second OK, with a path that can be stored, goes through without one.
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(seen.text.startsWith("The Quarn path cannot be stored")) << qPrintable(seen.text);
    EXPECT_EQ(dialog.quarnPathText(), "/srv/quarn");
}

TEST_F(Config, TheGridShowsKindTimeDaysAndDescription)
{
    add(makeEvent("Backup", "08:00:00", TIME_SETTIME, CMD_LAUNCH, {Sun, Wed, Sat}));
    add(makeEvent("Pause", "00:30:00", TIME_WAITFOR, CMD_NOTIFY, {Mon}));
    table.at(1)->Days[3] = 2; // only 1 counts as set
    open();
    EXPECT_EQ(gridRow(0), (QStringList{"Time", "S", "M", "T", "W", "T", "F", "S", "Description"}));
    // An @ marks a time of day and a + a wait. Days 1, 4 and 7 put their stars in the columns of
    // the same numbers.
    EXPECT_EQ(gridRow(1), (QStringList{"@08:00:00", "*", "", "", "*", "", "", "*", "Backup"}));
    EXPECT_EQ(gridRow(2), (QStringList{"+00:30:00", "", "*", "", "", "", "", "", "Pause"}));
    EXPECT_EQ(form->EventGrid->rowCount(), 3);
}

// The grid keeps a row under its header even with no events, so row 1 can be selected while the
// table has nothing at index 0. Edit and Delete must cope with that.
TEST_F(Config, AnEmptyTableShowsOneBlankRowAndOffersOnlyAdd)
{
    open();
    EXPECT_EQ(form->EventGrid->rowCount(), 2);
    EXPECT_EQ(gridRow(1), QStringList(9, QString()));
    EXPECT_EQ(upDown(), std::make_pair(false, false));
    int opened = 0;
    refuseModals(opened);
    QTest::mouseClick(form->cmd_edit, Qt::LeftButton);
    QTest::mouseClick(form->cmd_delete, Qt::LeftButton);
    // Lets a window that was queued rather than opened at once appear and be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0) << "Edit and Delete show nothing";
    EXPECT_EQ(table.count(), 0);
}

struct PlacementCase
{
    const char *name;
    // Type 2 is a time of day, type 1 a wait.
    std::vector<std::pair<const char *, int16_t>> table; // time, time type
    // A grid row counted from 1, which is also the blank row's number when the table is empty.
    int selectedRow;
    Entry entry;
    QStringList expected;
};

// Test lists show the case's name, not its bytes.
void PrintTo(const PlacementCase &c, std::ostream *os)
{
    *os << c.name;
}

class Placement : public Config, public ::testing::WithParamInterface<PlacementCase>
{
};

// Where a new event goes depends on its kind. A time of day is placed before the first time-of-day
// row that is later, whatever row is selected; a wait goes right after the selected row.
TEST_P(Placement, AddPutsTheNewEventInItsPlace)
{
    const PlacementCase &c = GetParam();
    for (const auto &[time, type] : c.table)
        add(makeEvent(QString::fromLatin1(time), QString::fromLatin1(time), type));
    open();
    selectRow(c.selectedRow);
    const QString caption = addThroughEditor(c.entry);
    // The caption gives the new count and not the place the event will take: with three events it
    // says 4, even when the new one ends up first.
    EXPECT_EQ(caption, QStringLiteral("Event Number %1").arg(c.table.size() + 1));
    EXPECT_EQ(descs(), c.expected);
    EXPECT_EQ(form->EventGrid->rowCount(), table.count() + 1) << "the grid is rebuilt";
    // The number stays, not the event. In EarliestGoesFirst row 3 held 18:00:00 and holds 12:00:00
    // afterwards.
    EXPECT_EQ(form->EventGrid->row(), c.selectedRow) << "the current row keeps its number";
}

// Equal to a time in the three-row tables, to show that a tie goes after the row already there.
const Entry AtTwelve{.hours = 12};
// Its five minutes play no part in the placing; the selected row decides.
const Entry WaitFor{.minutes = 5, .waitFor = true};

INSTANTIATE_TEST_SUITE_P(
    Config, Placement,
    ::testing::Values(
        PlacementCase{"EqualTimeGoesAfter", {{"08:00:00", 2}, {"12:00:00", 2}, {"18:00:00", 2}}, 1, AtTwelve,
                      {"08:00:00", "12:00:00", "new", "18:00:00"}},
        PlacementCase{"EarliestGoesFirst", {{"08:00:00", 2}, {"12:00:00", 2}, {"18:00:00", 2}}, 3,
                      Entry{.hours = 7, .minutes = 59, .seconds = 59}, {"new", "08:00:00", "12:00:00", "18:00:00"}},
        PlacementCase{"LatestIsAppended", {{"08:00:00", 2}, {"12:00:00", 2}, {"18:00:00", 2}}, 1, Entry{.hours = 23},
                      {"08:00:00", "12:00:00", "18:00:00", "new"}},
        PlacementCase{"WaitForEventsAreSkipped", {{"08:00:00", 2}, {"00:30:00", 1}, {"12:00:00", 2}}, 1,
                      Entry{.hours = 10}, {"08:00:00", "00:30:00", "new", "12:00:00"}},
        PlacementCase{"WaitForGoesAfterTheSelectedRow", {{"08:00:00", 2}, {"12:00:00", 2}, {"18:00:00", 2}}, 2,
                      WaitFor, {"08:00:00", "12:00:00", "new", "18:00:00"}},
        PlacementCase{"WaitForAfterTheLastRowIsAppended", {{"08:00:00", 2}, {"12:00:00", 2}, {"18:00:00", 2}}, 3,
                      WaitFor, {"08:00:00", "12:00:00", "18:00:00", "new"}},
        PlacementCase{"EmptyTableWaitFor", {}, 1, WaitFor, {"new"}},
        PlacementCase{"EmptyTableTimeOfDay", {}, 1, AtTwelve, {"new"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Moving rows can leave the table out of time order, and Add neither sorts it again nor looks for
// the best gap.
TEST_F(Config, AfterUpAndDownAddStillScansFromTheTop)
{
    addTimes({"08:00:00", "12:00:00", "18:00:00"});
    open();
    selectRow(3);
    QTest::mouseClick(form->cmd_up, Qt::LeftButton);
    QTest::mouseClick(form->cmd_up, Qt::LeftButton);
    EXPECT_EQ(descs(), (QStringList{"18:00:00", "08:00:00", "12:00:00"}));
    QTest::mouseClick(form->cmd_down, Qt::LeftButton);
    EXPECT_EQ(descs(), (QStringList{"08:00:00", "18:00:00", "12:00:00"}));
    EXPECT_EQ(form->EventGrid->row(), 2) << "the selection follows the moved event";
    // 10:00:00 passes 08:00:00 and stops at 18:00:00, the first later time, although 12:00:00
    // comes after that.
    addThroughEditor(Entry{.hours = 10});
    EXPECT_EQ(descs(), (QStringList{"08:00:00", "new", "18:00:00", "12:00:00"}));
}

// Up needs a row above and Down a row below. Both are worked out again after each selection and
// each move, and the selection travels with the moved event.
TEST_F(Config, UpAndDownOfferOnlyMovesWithANeighbour)
{
    addTimes({"A", "B", "C"});
    open();
    EXPECT_EQ(upDown(), std::make_pair(false, true)) << "on opening, row 1";
    selectRow(2);
    EXPECT_EQ(upDown(), std::make_pair(true, true));
    QTest::mouseClick(form->cmd_up, Qt::LeftButton);
    EXPECT_EQ(descs(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(form->EventGrid->row(), 1);
    EXPECT_EQ(upDown(), std::make_pair(false, true));
    QTest::mouseClick(form->cmd_up, Qt::LeftButton);
    EXPECT_EQ(descs(), (QStringList{"B", "A", "C"})) << "a disabled Up does nothing";

    selectRow(2);
    // A moves from row 2 to row 3, the last, so Down goes grey and Up stays.
    QTest::mouseClick(form->cmd_down, Qt::LeftButton);
    EXPECT_EQ(descs(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(form->EventGrid->row(), 3);
    EXPECT_EQ(upDown(), std::make_pair(true, false));
}

// With the table empty the grid falls back to its header and one blank row, as when opened without
// events.
TEST_F(Config, DeletingTheOnlyEventLeavesOneBlankRow)
{
    addTimes({"A"});
    open();
    int opened = 0;
    refuseModals(opened);
    QTest::mouseClick(form->cmd_delete, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0) << "no confirmation";
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(form->EventGrid->rowCount(), 2);
    EXPECT_EQ(gridRow(1), QStringList(9, QString()));
    EXPECT_EQ(upDown(), std::make_pair(false, false));
}

// Row 3 no longer exists after the deletion, so the selection falls back to row 2, which is now
// the last and offers no Down.
TEST_F(Config, DeletingTheLastRowMovesTheSelectionUp)
{
    addTimes({"A", "B", "C"});
    open();
    selectRow(3);
    QTest::mouseClick(form->cmd_delete, Qt::LeftButton);
    EXPECT_EQ(descs(), (QStringList{"A", "B"}));
    EXPECT_EQ(form->EventGrid->row(), 2);
    EXPECT_EQ(upDown(), std::make_pair(true, false));
}

TEST_F(Config, AddStopsAtAThousandEvents)
{
    // Leaves room for exactly one more event: 999 rows, all at 06:00:00, so that one at 07:00:00
    // is appended at index 999.
    for (int i = 0; i < MAX_EVENTS - 1; ++i)
        add(makeEvent(QString::number(i), "06:00:00"));
    open();
    EXPECT_EQ(addThroughEditor(Entry{.hours = 7}), "Event Number 1000");
    EXPECT_EQ(table.count(), 1000);
    EXPECT_EQ(table.at(999)->Desc.toQString(), "new");

    Message seen;
    // At the limit the click brings up the message instead of the editor, so no editor handler is
    // set up here.
    answerMessage(seen);
    QTest::mouseClick(form->cmd_add, Qt::LeftButton);
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.text, "This version of QmLaunch only allows 1000 events.");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(table.count(), 1000);
}

// A close event keeps the description of its target in FileName. The list offers the launch events
// alone, in table order, so the notify event is missing from it and the two named Backup take
// places 0 and 1.
TEST_F(Config, CloseTargetsListEveryLaunchAndChooseTheLastMatch)
{
    add(makeEvent("Backup", "01:00:00", TIME_SETTIME, CMD_LAUNCH));
    add(makeEvent("Mail", "02:00:00", TIME_SETTIME, CMD_NOTIFY));
    add(makeEvent("Backup", "03:00:00", TIME_SETTIME, CMD_LAUNCH));
    add(makeEvent("Stop backup", "04:00:00", TIME_SETTIME, CMD_CLOSE));
    table.at(3)->FileName.assign(QStringLiteral("Backup"));
    add(makeEvent("Stop other", "05:00:00", TIME_SETTIME, CMD_CLOSE));
    table.at(4)->FileName.assign(QStringLiteral("backup"));
    open();

    selectRow(4);
    editThroughEditor([](TEventForm *f) {
        EXPECT_EQ(f->EventNumBox->title(), "Event Number 4");
        ASSERT_EQ(f->cbo_closefile->count(), 2);
        EXPECT_EQ(f->cbo_closefile->itemText(0), "Backup");
        EXPECT_EQ(f->cbo_closefile->itemText(1), "Backup");
        EXPECT_EQ(f->cbo_closefile->currentIndex(), 1) << "the later of the two";
        EXPECT_TRUE(f->Group1->isVisible());
    });

    selectRow(5);
    editThroughEditor([](TEventForm *f) {
        EXPECT_EQ(f->cbo_closefile->currentIndex(), -1) << "case counts";
    });
    // The editor was accepted with nothing chosen, so the name that matched no launch, "backup",
    // is replaced by an empty one.
    EXPECT_EQ(table.at(4)->FileName.toQString(), "") << "no target stores an empty one";
}

// A launch event is there to choose, but a new event must not be given it as a target unasked.
TEST_F(Config, AddOffersTheCloseTargetsWithNoneChosen)
{
    add(makeEvent("Clock", "01:00:00", TIME_SETTIME, CMD_LAUNCH));
    open();
    whenModal<TEventForm>([](TEventForm *f) {
        EXPECT_EQ(f->cbo_closefile->count(), 1);
        EXPECT_EQ(f->cbo_closefile->currentIndex(), -1) << "the operator chooses the target";
        f->reject();
    });
    QTest::mouseClick(form->cmd_add, Qt::LeftButton);
    EXPECT_EQ(table.count(), 1);
}

TEST_F(Config, EditFillsTheEditorAndKeepsTheEventInPlace)
{
    addTimes({"06:00:00"});
    add(makeEvent("Backup", "07:05:03", TIME_WAITFOR, CMD_LAUNCH, {1, 2, 3, 4, 5, 6, 7}));
    // The reference is used again after the edit, which relies on the event being changed in place
    // and not replaced by a new object.
    TEvent &e = *table.at(1);
    e.Force = 1;
    e.FileName.assign(QStringLiteral("/usr/bin/backup"));
    e.Params.assign(QStringLiteral("--all"));
    e.WorkDir.assign(QStringLiteral("/var"));
    e.View = VIEW_MIN;
    e.Wait = 1;
    addTimes({"18:00:00"});
    open();
    selectRow(2);
    editThroughEditor([](TEventForm *f) {
        EXPECT_EQ(f->EventNumBox->title(), "Event Number 2");
        EXPECT_EQ(f->txt_description->text(), "Backup");
        EXPECT_TRUE(f->chk_everyday->isChecked()) << "seven days open as Every Day";
        EXPECT_TRUE(f->chk_forceevent->isChecked());
        EXPECT_TRUE(f->chk_waitfor->isChecked());
        EXPECT_EQ(f->txt_hours->value(), 7);
        EXPECT_EQ(f->txt_mins->value(), 5);
        EXPECT_EQ(f->txt_secs->value(), 3);
        EXPECT_TRUE(f->Group0->isVisible());
        EXPECT_EQ(f->txt_filename->text(), "/usr/bin/backup");
        EXPECT_EQ(f->txt_parameters->text(), "--all");
        EXPECT_EQ(f->txt_workdir->text(), "/var");
        EXPECT_EQ(f->WindowView->itemIndex(), VIEW_MIN);
        EXPECT_TRUE(f->chk_waitfinish->isChecked());
        // Clears the box, so the time becomes a time of day. Just the hours are retyped: 07:05:03
        // must come out as 23:05:03.
        click(f->chk_waitfor);
        typeInto(f->txt_hours, "23");
        // Takes one day out of a full week that was opened as Every Day; the other six must remain
        // set, so slot 3 alone among the days turns 0.
        click(f->chk_tuesday);
    });
    EXPECT_EQ(descs(), (QStringList{"06:00:00", "Backup", "18:00:00"})) << "editing never moves an event";
    EXPECT_EQ(e.Time.toQString(), "23:05:03");
    EXPECT_EQ(e.TimeType, TIME_SETTIME);
    EXPECT_EQ(e.Days, (std::array<uint8_t, 8>{0, 1, 1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(gridRow(2).first(), "@23:05:03");

    // A full copy, so the comparison after the cancelled edit covers the other fields as well as
    // the description.
    const TEvent before = e;
    editThroughEditor([](TEventForm *f) { typeInto(f->txt_description, "changed"); }, false);
    EXPECT_EQ(e, before) << "a cancelled editor changes nothing";
}

// Values typed for one type stay behind in the editor when another is chosen, so saving must write
// by the type in force at OK and leave the other fields empty or 0.
TEST_F(Config, UpdateArrayWritesTheFieldsOfTheChosenType)
{
    open();
    // Launch values typed, then the type switched: the new event keeps none of them.
    whenModal<TEventForm>([](TEventForm *f) {
        fill(f, Entry{.desc = "reboot", .type = CMD_LAUNCH, .hours = 3});
        typeInto(f->txt_filename, "/bin/prog");
        typeInto(f->txt_parameters, "-x");
        click(f->WindowView->button(VIEW_MAX));
        click(f->chk_waitfinish);
        choose(f->cbo_eventtype, CMD_REBOOT);
        QTest::mouseClick(f->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(form->cmd_add, Qt::LeftButton);
    whenModal<TEventForm>([](TEventForm *f) {
        fill(f, Entry{.desc = "note", .type = CMD_LAUNCH, .hours = 4});
        typeInto(f->txt_workdir, "/tmp");
        choose(f->cbo_eventtype, CMD_NOTIFY);
        // A notify event has no file to run and keeps its message in FileName.
        typeInto(f->txt_message, QStringLiteral("Backup d\u00fcnn"));
        QTest::mouseClick(f->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(form->cmd_add, Qt::LeftButton);
    ASSERT_EQ(descs(), (QStringList{"reboot", "note"}));

    const TEvent &reboot = *table.at(0);
    EXPECT_EQ(reboot.Action, CMD_REBOOT);
    EXPECT_EQ(reboot.Time.toQString(), "03:00:00");
    EXPECT_TRUE(reboot.FileName.isEmpty() && reboot.Params.isEmpty() && reboot.WorkDir.isEmpty());
    EXPECT_EQ(reboot.View, 0);
    EXPECT_EQ(reboot.Wait, 0);

    const TEvent &note = *table.at(1);
    EXPECT_EQ(note.Action, CMD_NOTIFY);
    EXPECT_EQ(note.FileName.toQString(), QStringLiteral("Backup d\u00fcnn"));
    EXPECT_EQ(note.FileName.length(), 11) << "one byte per character";
    EXPECT_TRUE(note.WorkDir.isEmpty());
}

TEST_F(Config, CancellingTheEditorOnAddChangesNothing)
{
    addTimes({"08:00:00"});
    open();
    whenModal<TEventForm>([](TEventForm *f) {
        // The entry is complete and could be saved, so it is Escape alone that keeps it out of the
        // table.
        fill(f, Entry{});
        QTest::keyClick(f, Qt::Key_Escape);
    });
    QTest::mouseClick(form->cmd_add, Qt::LeftButton);
    EXPECT_EQ(descs(), QStringList{"08:00:00"});
}

// The scan for 12:00:00 passes 08:00:00 and ends at the first time it cannot read, row 2. It
// reports that one and appends the event, so the second damaged row is not reached and there is a
// single message.
TEST_F(Config, ADamagedTimeMetByTheScanIsReportedOnceAndTheNewEventAppended)
{
    addTimes({"08:00:00", "24:30:00", "1?:00:00", "18:00:00"});
    open();
    Message seen;
    whenModal<TEventForm>([&seen](TEventForm *f) {
        fill(f, Entry{.hours = 12});
        answerMessage(seen);
        QTest::mouseClick(f->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(form->cmd_add, Qt::LeftButton);
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_TRUE(seen.text.contains("Event number 2, \"24:30:00\"")) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains("at the end of the list as event number 5")) << seen.text.toStdString();
    EXPECT_EQ(descs(), (QStringList{"08:00:00", "24:30:00", "1?:00:00", "18:00:00", "new"}));
}

// The scan ends at 18:00:00, the first later time, and so does not get as far as the damaged row
// 3.
TEST_F(Config, ADamagedTimeBeyondThePlaceIsNotMet)
{
    addTimes({"08:00:00", "18:00:00", "xx:00:00"});
    open();
    int opened = 0;
    whenModal<TEventForm>([&opened](TEventForm *f) {
        fill(f, Entry{.hours = 12});
        refuseModals(opened);
        QTest::mouseClick(f->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(form->cmd_add, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(descs(), (QStringList{"08:00:00", "new", "18:00:00", "xx:00:00"}));
}

TEST_F(Config, EditingADamagedTimeWarnsAndShowsWhatCanBeRead)
{
    addTimes({"24:30:45"}); // digits, but no hour of a day
    open();
    Message seen;
    // Set up before Edit is clicked, so that the warning about the stored time finds its answer
    // and does not block the test.
    answerMessage(seen);
    editThroughEditor([](TEventForm *f) {
        // 24 is out of range for an hour and opens as 0, while the minutes and seconds, which are
        // valid, are kept.
        EXPECT_EQ(f->txt_hours->value(), 0);
        EXPECT_EQ(f->txt_mins->value(), 30);
        EXPECT_EQ(f->txt_secs->value(), 45);
    }, false);
    EXPECT_EQ(seen.shown, 1);
    EXPECT_TRUE(seen.text.contains("\"24:30:45\""));
    // Opening the editor must not repair the stored time by itself; the edit was cancelled, so the
    // text stays as it was.
    EXPECT_EQ(table.at(0)->Time.toQString(), "24:30:45");
}

TEST_F(Config, QuarnButtonBrowsesForTheHostProgram)
{
    testsupport::TempDir dir;
    const QString quarn = dir.file("QUARN.EXE");
    const QString foreign = dir.file(QStringLiteral("\u03a9.EXE"));
    // Both files exist, so the second one can be refused for its name alone and not because it is
    // missing.
    for (const QString &name : {quarn, foreign}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QuarnPath = QStringLiteral("/old/QUARN.EXE");
    open();
    showPage(0);
    Message refused;
    // Prepares the answer for the next file dialog; each click on the button needs its own call
    // first. The path is captured by value because the handler runs after this lambda has
    // returned. An empty path cancels the dialog.
    auto chooseFile = [&refused](const QString &path, bool expectRefusal = false) {
        whenModal<QFileDialog>([path, expectRefusal, &refused](QFileDialog *d) {
            EXPECT_EQ(d->windowTitle(), "Please Choose QUARN.EXE");
            EXPECT_EQ(d->nameFilters(), QStringList({d->nameFilters().first(), "All Files (*)"}));
            EXPECT_TRUE(d->nameFilters().first().startsWith("Quarn Program ("));
            if (path.isEmpty())
                return d->reject();
            // Set up before the name is typed, since accepting the file is what brings up the
            // refusal.
            if (expectRefusal)
                answerMessage(refused);
            typeFileName(d, path);
        });
    };
    chooseFile(QString());
    QTest::mouseClick(form->QuarnButton, Qt::LeftButton);
    EXPECT_EQ(form->txt_quarnpath->text(), "/old/QUARN.EXE");

    chooseFile(foreign, true);
    QTest::mouseClick(form->QuarnButton, Qt::LeftButton);
    EXPECT_EQ(refused.icon, QMessageBox::Critical);
    EXPECT_EQ(form->txt_quarnpath->text(), "/old/QUARN.EXE") << "a path the file cannot hold is refused";

    // After a cancel and a refusal that both kept the old path, a path that can be stored does
    // replace it.
    chooseFile(quarn);
    QTest::mouseClick(form->QuarnButton, Qt::LeftButton);
    EXPECT_EQ(form->txt_quarnpath->text(), quarn);
}
