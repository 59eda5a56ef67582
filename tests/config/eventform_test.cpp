/*
 * Checks the event editor dialog by working it with simulated clicks and keys, then reading its
 * widgets, its result and the message boxes it raises. The Editor fixture gives each test a new
 * dialog, shown and active, with helpers that read the seven day boxes or press OK where a refusal
 * is expected. A modal window runs its own event loop inside the call that opens it, so a test
 * queues the answer first and triggers the window second. What the answer saw lands in a local of
 * the test, which is checked once control returns.
 */
#include "config/eventform.h"
#include "config/radiogroup.h"
#include "controls/groupbox.h"
#include "dialogdriver.h"
#include "store/globals.h"
#include "support/qtprinters.h"

#include <QClipboard>
#include <QFileDialog>
#include <QSpinBox>
#include <QTest>

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

using namespace driver;

namespace {

// Google Test builds a new fixture for each test, so entries and focus do not carry over from one
// to the next.
struct Editor : ::testing::Test
{
    Editor()
    {
        form.show();
        form.activateWindow();
        // Activation arrives through the event loop, and focus changes and Tab depend on it, so it
        // has to be complete before a test sends keys.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Position 0 holds dayBox(1), so a day's position is its number less one; Monday is at
    // position 1.
    std::vector<bool> days() const
    {
        std::vector<bool> out;
        for (int d = 1; d <= 7; ++d)
            out.push_back(form.dayBox(d)->isChecked());
        return out;
    }
    // Presses OK with a message box expected; gives back what it said.
    Message okRefused()
    {
        Message seen;
        // Must come before the click: the click does not return until the box is closed, so an
        // answer queued after it would come too late.
        answerMessage(seen);
        QTest::mouseClick(form.OKButton, Qt::LeftButton);
        EXPECT_EQ(seen.shown, 1);
        EXPECT_TRUE(form.isVisible()) << "the dialog stays open";
        return seen;
    }

    TEventForm form{nullptr};
};

// A control as a failure message names it: its kind, its text, its place.
std::string describe(const QWidget *w)
{
    QString text;
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (const auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    else if (const auto *g = qobject_cast<const QGroupBox *>(w))
        text = g->title();
    // The place is relative to the parent widget, the same coordinates the frame test compares.
    const QRect r = w->geometry();
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(QString::fromLatin1(w->metaObject()->className()), text)
        .arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())
        .toStdString();
}

const std::vector<bool> AllDays(7, true);
const std::vector<bool> NoDays(7, false);

} // namespace

TEST_F(Editor, StartsEmptyWithTheCaptionForTheCaller)
{
    EXPECT_EQ(form.windowTitle(), "Kestrion Media Quillmoor Launcher v0.96- Event Editor");
    EXPECT_EQ(form.size(), QSize(533, 390));
    EXPECT_EQ(form.EventNumBox->title(), "Event Number ?");
    // No type is chosen yet, which is why the three parameter groups checked below are hidden.
    EXPECT_EQ(form.cbo_eventtype->currentIndex(), -1);
    EXPECT_EQ(form.cbo_eventtype->count(), 6);
    EXPECT_EQ(form.cbo_eventtype->itemText(4), "Reboot Computer");
    EXPECT_FALSE(form.Group0->isVisible() || form.Group1->isVisible() || form.Group2->isVisible());
    EXPECT_EQ(form.WindowView->itemIndex(), 0);
    EXPECT_EQ(days(), NoDays);
    EXPECT_EQ(form.txt_hours->maximum(), 23);
    EXPECT_EQ(form.txt_mins->maximum(), 59);
    EXPECT_EQ(form.txt_secs->maximum(), 59);
    EXPECT_EQ(form.txt_description->maxLength(), 255);
    EXPECT_EQ(form.txt_message->maxLength(), 200);
    EXPECT_EQ(form.OpenDlg->windowTitle(), "Select File");
}

TEST_F(Editor, EveryDayAndTheDayBoxesFollowTheOperator)
{
    click(form.chk_everyday);
    EXPECT_EQ(days(), AllDays);

    // Unchecking one day takes the check off Every Day as well, but must not set off the clearing
    // of all seven that unchecking Every Day by hand does.
    click(form.chk_monday);
    EXPECT_FALSE(form.chk_everyday->isChecked());
    EXPECT_EQ(days(), (std::vector<bool>{true, false, true, true, true, true, true}))
        << "unchecking one day leaves the other six";

    click(form.chk_monday);
    EXPECT_EQ(days(), AllDays);
    EXPECT_FALSE(form.chk_everyday->isChecked()) << "seven days by hand do not check Every Day";

    // Every Day is unchecked at this point, so the first click checks it and the second is the one
    // that clears the days.
    click(form.chk_everyday);
    click(form.chk_everyday);
    EXPECT_EQ(days(), NoDays) << "unchecking Every Day clears all seven";
}

TEST_F(Editor, SevenDaysOneByOneLeaveEveryDayUnchecked)
{
    for (int d = 1; d <= 7; ++d)
        click(form.dayBox(d));
    EXPECT_EQ(days(), AllDays);
    EXPECT_FALSE(form.chk_everyday->isChecked());
}

// Each refusal is cured before OK is pressed again, so the next fault in the order comes to light:
// description, then type, then days. The focus must land on the control to be corrected.
TEST_F(Editor, OkReportsTheThreeFaultsInOrderWithTheFocus)
{
    Message first = okRefused();
    EXPECT_EQ(first.text, "You must enter an event description.");
    EXPECT_EQ(first.icon, QMessageBox::Critical);
    EXPECT_EQ(form.focusWidget(), form.txt_description);

    // Three blanks are enough to get past the description check, so the text is not trimmed before
    // it is tested.
    QTest::keyClicks(form.txt_description, "   ");
    Message second = okRefused();
    EXPECT_EQ(second.text, "You must choose an event type.");
    EXPECT_EQ(form.focusWidget(), form.cbo_eventtype);

    // The CMD_ constants serve directly as row numbers of the list, so the order of its items must
    // match their values.
    choose(form.cbo_eventtype, CMD_CLOSE);
    Message third = okRefused();
    EXPECT_EQ(third.text, "You must choose at least one day for the event.");
    EXPECT_EQ(form.focusWidget(), form.chk_everyday);
    EXPECT_EQ(form.txt_description->text(), "   ") << "entries stay as they were";

    click(form.chk_friday);
    QTest::mouseClick(form.OKButton, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted) << "blanks are a description; no close target is needed";
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Editor, EnterPressesOk)
{
    Message seen;
    answerMessage(seen);
    // The key goes to the description field, not to the button; the refusal text proves that it
    // reached the OK handler.
    QTest::keyClick(form.txt_description, Qt::Key_Return);
    EXPECT_EQ(seen.text, "You must enter an event description.");
}

TEST_F(Editor, EveryControlLiesInsideItsFrameClearOfTheCaption)
{
    // Each parameter group lays its controls out when it is first shown.
    for (int type : {CMD_LAUNCH, CMD_CLOSE, CMD_NOTIFY})
        choose(form.cbo_eventtype, type);
    const QList<TGroupBox *> boxes = form.findChildren<TGroupBox *>();
    ASSERT_EQ(boxes.size(), 7) << "the editor's box, its four groups, the parameter groups and Window View";
    for (const TGroupBox *box : boxes) {
        // Only direct children are compared, since their geometry is in the box's own coordinates,
        // as innerRect() and captionRect() are. Controls in a nested group box are checked when
        // the loop reaches that box.
        const QList<QWidget *> children = box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        EXPECT_FALSE(children.isEmpty()) << describe(box);
        for (const QWidget *child : children) {
            EXPECT_TRUE(box->innerRect().contains(child->geometry()))
                << describe(child) << " crosses the frame of " << describe(box);
            EXPECT_FALSE(child->geometry().intersects(box->captionRect()))
                << describe(child) << " covers the caption of " << describe(box);
        }
    }
}

TEST_F(Editor, TheTypeShowsItsGroupAndHidingKeepsTheValues)
{
    choose(form.cbo_eventtype, CMD_LAUNCH);
    EXPECT_TRUE(form.Group0->isVisible());
    typeInto(form.txt_filename, "/usr/bin/backup");
    click(form.WindowView->button(VIEW_MAX));

    // The three flags are the expected visibility of Group0, Group1 and Group2. For example,
    // CMD_NOTIFY expects only Group2, while CMD_REBOOT expects none, as it has no parameters to
    // show.
    struct Case { int type; bool launch, close, notify; };
    for (const Case c : {Case{CMD_CLOSE, false, true, false}, Case{CMD_NOTIFY, false, false, true},
                         Case{CMD_MAINTENANCE, false, false, false}, Case{CMD_REBOOT, false, false, false},
                         Case{CMD_EXIT, false, false, false}}) {
        choose(form.cbo_eventtype, c.type);
        EXPECT_EQ(form.Group0->isVisible(), c.launch) << c.type;
        EXPECT_EQ(form.Group1->isVisible(), c.close) << c.type;
        EXPECT_EQ(form.Group2->isVisible(), c.notify) << c.type;
    }
    // The file name and the window choice were entered before five other types were chosen, so
    // finding them again shows that hiding a group does not reset it.
    choose(form.cbo_eventtype, CMD_LAUNCH);
    EXPECT_TRUE(form.Group0->isVisible());
    EXPECT_EQ(form.txt_filename->text(), "/usr/bin/backup");
    EXPECT_EQ(form.WindowView->itemIndex(), VIEW_MAX);
}

// Setting the index from code does not run the handler that a choice by the user does. Code that
// sets it must call cbo_eventtypeClick() itself to bring the groups into line.
TEST_F(Editor, ChoosingTheTypeFromCodeLeavesTheGroupsToTheCaller)
{
    form.cbo_eventtype->setCurrentIndex(CMD_NOTIFY);
    EXPECT_FALSE(form.Group2->isVisible());
    form.cbo_eventtypeClick();
    EXPECT_TRUE(form.Group2->isVisible());
}

TEST_F(Editor, SpinEditsTakeTwoDigitsWithinTheirRanges)
{
    typeInto(form.txt_hours, "245");
    // Read while the field still has the focus: 2 became the value, and 24 is over the maximum of
    // 23, so it did not replace it. A number out of range is brought to the bound only on leaving,
    // as the last test checks.
    EXPECT_EQ(form.txt_hours->value(), 2) << "24 is out of range and a third digit does not fit";
    typeInto(form.txt_mins, "59");
    EXPECT_EQ(form.txt_mins->value(), 59);
    typeInto(form.txt_mins, "");
    // Leaving the field settles the empty text. The value was 59 before, so the 0 cannot be a
    // leftover.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(form.txt_mins->value(), 0) << "an emptied field reads as 0";
}

TEST_F(Editor, TextOutsideTheFilesCharacterSetIsRefusedAsTyped)
{
    // The euro sign is in Windows-1252 but not in Latin-1, so this also shows which of the two
    // sets is applied.
    typeInto(form.txt_description, QStringLiteral("Caf\u00e9 \u20ac"));
    EXPECT_EQ(form.txt_description->text(), QStringLiteral("Caf\u00e9 \u20ac")) << "Windows-1252 text is taken";
    // Refused keys are told, the first by name, in one box; the text stays.
    Message seen;
    answerMessage(seen);
    typeText(form.txt_description, QStringLiteral("\u0101\u03a9"));
    // The box need not be open when the typing returns, so the wait runs the event loop until it
    // has been answered. Both refused characters are in by then, and a count of 1 shows they share
    // one box.
    ASSERT_TRUE(QTest::qWaitFor([&seen] { return seen.shown > 0; }));
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(seen.text.contains(QStringLiteral("\"\u0101\" (U+0101)"))) << qPrintable(seen.text);
    EXPECT_EQ(form.txt_description->text(), QStringLiteral("Caf\u00e9 \u20ac"));

    // A Cyrillic file name pasted in is refused whole, not cut to its ending.
    typeInto(form.txt_filename, "/home/u/");
    // Dropping just the five Cyrillic letters would leave "/home/u/.txt", a different file; the
    // whole paste has to be refused.
    QApplication::clipboard()->setText(QStringLiteral("\u041e\u0442\u0447\u0451\u0442.txt"));
    Message pasted;
    answerMessage(pasted);
    QTest::keyClick(form.txt_filename, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&pasted] { return pasted.shown > 0; }));
    EXPECT_TRUE(pasted.text.contains(QStringLiteral("\"\u041e\" (U+041E)"))) << qPrintable(pasted.text);
    EXPECT_EQ(form.txt_filename->text(), "/home/u/");

    int opened = 0;
    refuseModals(opened);
    // Of the 250 characters 200 fit, so 50 keys are refused for length, not for their character.
    typeInto(form.txt_message, QString(250, QLatin1Char('m')));
    EXPECT_EQ(form.txt_message->text().size(), 200);
    // Gives the queued check of refuseModals() a turn of the event loop; without it the count
    // could be 0 because nobody had looked.
    QTest::qWait(0);
    EXPECT_EQ(opened, 0) << "a key past the length is told beside the box, not in one";
}

TEST_F(Editor, TabVisitsSecondsBeforeMinutes)
{
    form.txt_description->setFocus();
    std::vector<QWidget *> seen;
    for (int i = 0; i < 12; ++i) {
        // Each key goes to whichever widget has the focus now, so the walk follows the real tab
        // chain. The spin boxes show up as themselves, not as their inner line edits, and take one
        // Tab each.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(QApplication::focusWidget());
    }
    const std::vector<QWidget *> expected{form.chk_sunday,  form.chk_monday,   form.chk_tuesday, form.chk_wednesday,
                                          form.chk_thursday, form.chk_friday, form.chk_saturday, form.chk_everyday,
                                          form.txt_hours, form.txt_secs, form.txt_mins, form.chk_waitfor};
    EXPECT_EQ(seen, expected);
}

TEST_F(Editor, CancelEscapeAndTheCloseBoxCancel)
{
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());

    // The fixture's dialog was opened with show(). These two are run with exec(), which makes them
    // modal, so whenModal() can find them and act from inside their loop.
    TEventForm esc(nullptr);
    whenModal<TEventForm>([](TEventForm *f) { QTest::keyClick(f, Qt::Key_Escape); });
    EXPECT_EQ(esc.exec(), QDialog::Rejected);

    TEventForm closed(nullptr);
    whenModal<TEventForm>([](TEventForm *f) { f->close(); });
    EXPECT_EQ(closed.exec(), QDialog::Rejected);
}

TEST_F(Editor, BrowseTakesTheChosenFileAndCancelKeepsTheName)
{
    choose(form.cbo_eventtype, CMD_LAUNCH);
    typeInto(form.txt_filename, "old");
    whenModal<QFileDialog>([](QFileDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Select File");
        EXPECT_EQ(d->nameFilters().size(), 2);
        EXPECT_EQ(d->nameFilters().last(), "All Files (*)") << "Linux programs have no .EXE";
        // Without an answer the file browser would keep its loop running and the click below would
        // not return.
        d->reject();
    });
    QTest::mouseClick(form.cmd_file, Qt::LeftButton);
    EXPECT_EQ(form.txt_filename->text(), "old");

    // The running test program is a file sure to exist, so the browser can accept its path.
    const QString chosen = QApplication::applicationFilePath();
    whenModal<QFileDialog>([chosen](QFileDialog *d) {
        typeFileName(d, chosen);
    });
    QTest::mouseClick(form.cmd_file, Qt::LeftButton);
    EXPECT_EQ(form.txt_filename->text(), chosen);
}

// Typing 99 for the hours ends at 23 and 75 for the minutes at 59, the nearest bound, while 7
// seconds is in range and stays.
TEST(EventFormSpin, ANumberOutOfRangeIsBroughtToTheBoundOnLeaving)
{
    TEventForm form(nullptr);
    form.show();
    struct Case { QSpinBox *box; const char *typed; int expected; };
    const Case cases[] = {{form.txt_hours, "99", 23}, {form.txt_mins, "75", 59}, {form.txt_secs, "7", 7}};
    for (const Case &c : cases) {
        c.box->setFocus();
        // With everything selected, the first key replaces the present value instead of adding a
        // digit to it.
        c.box->selectAll();
        QTest::keyClicks(c.box, c.typed);
        form.txt_description->setFocus(); // leave the field
        // This test does not wait for the window to become active, so the focus change may bring
        // no focus event; interpretText() settles the typed text either way.
        c.box->interpretText();
        EXPECT_EQ(c.box->value(), c.expected) << c.typed;
    }
}
