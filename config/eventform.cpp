/*
 * Builds the fixed-pixel editor for one event, keeps its controls consistent while the operator
 * works, and closes with acceptance only once the entries pass the OK checks. The constructor
 * creates the controls, chains their tab order and only then connects the handlers, so nothing set
 * during creation runs a handler. Values travel through the public controls themselves: the caller
 * fills them before showing the dialog and reads them after acceptance. The chosen type decides
 * which of three overlapping parameter groups is visible, while the day boxes and "Every Day"
 * update each other, with a shared tag stopping the echo.
 */
#include "eventform.h"

#include "dialoglook.h"
#include "chosenpath.h"
#include "cp1252validator.h"
#include "radiogroup.h"
#include "controls/groupbox.h"
#include "store/globals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>

#include "spinedit.h"

namespace {

// The limit counts characters, and the validator admits only characters that take one byte, so a
// full box holds at most as many bytes as the record's text field.
constexpr int TextFieldLength = TDesc::capacity; // 255
constexpr int MessageLength = 200;
constexpr int ComboItemHeight = 13;
constexpr int EverydayClearing = 4;

const QString ErrorTitle = QStringLiteral("Error");
const QString NoDescription = QStringLiteral("You must enter an event description.");
const QString NoType = QStringLiteral("You must choose an event type.");
const QString NoDay = QStringLiteral("You must choose at least one day for the event.");

// Item positions are the action numbers (CMD_LAUNCH ... CMD_EXIT).
const QStringList EventTypes = {
    QStringLiteral("Launch"),      QStringLiteral("Close"),           QStringLiteral("Notify"),
    QStringLiteral("Maintenance"), QStringLiteral("Reboot Computer"), QStringLiteral("Exit QmLaunch"),
};
// Item positions are the view numbers (VIEW_NORMAL, VIEW_MIN, VIEW_MAX).
const QStringList WindowViews = {QStringLiteral("Normal"), QStringLiteral("Minimised"),
                                 QStringLiteral("Maximised")};

// Day boxes, Sunday first: caption and top inside "Event Day".
struct DayBoxPlace
{
    const char *caption;
    int top;
};
// Indexed from 0 while weekdays count from 1, so weekday d is at d - 1: Wednesday, day 4, is entry
// 3 with top 64. The 16-pixel step continues to "Every Day", placed at 128.
constexpr std::array<DayBoxPlace, 7> DayBoxes{{
    {"Sunday", 16}, {"Monday", 32}, {"Tuesday", 48}, {"Wednesday", 64},
    {"Thursday", 80}, {"Friday", 96}, {"Saturday", 112},
}};

// Program files by the extensions the schedule's files name them with, in
// any case; Linux names are case-sensitive, so each letter takes both cases.
const QString AllFilesFilter = QStringLiteral("All Files (*)");
const QString ProgramFilter = QStringLiteral("Program Files (*.[Cc][Oo][Mm] *.[Ee][Xx][Ee] *.[Pp][Ii][Ff])");

// No layout manages these labels, so each takes its size from its text and font once, here. The
// dialog's font therefore has to be set before the labels are created.
QLabel *label(QWidget *parent, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->move(left, top);
    l->adjustSize();
    return l;
}

// The length limit and the validator belong together: the first bounds the number of characters,
// the second makes each of them storable as one byte.
QLineEdit *textField(QWidget *parent, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    TCp1252Validator::attach(edit);
    return edit;
}

QSpinBox *spinEdit(QWidget *parent, int maximum)
{
    return new TSpinEdit(maximum, parent);
}

QComboBox *dropDownList(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(false);
    auto *view = new QListView(combo);
    view->setUniformItemSizes(true);
    // The combo box takes ownership of the view, so nothing here deletes it.
    combo->setView(view);
    combo->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: %1px; }")
                             .arg(ComboItemHeight));
    return combo;
}

// All parameter groups share one rectangle and start hidden; cbo_eventtypeClick() shows at most
// one of them, so they never cover each other.
TGroupBox *parameterGroup(QWidget *parent)
{
    auto *group = place(new TGroupBox(QStringLiteral("Event Parameters"), parent), 12, 216, 501, 121);
    group->hide();
    return group;
}

} // namespace

TEventForm::TEventForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Kestrion Media Quillmoor Launcher v0.96- Event Editor"));
    // Must come before createControls(): children inherit this font, and label() measures its text
    // with it.
    setFont(dialogFont());
    setFixedSize(533, 390);
    createControls();
    setTabOrder();
    connectHandlers();
}

void TEventForm::createControls()
{
    EventNumBox = place(new TGroupBox(QStringLiteral("Event Number ?"), this), 4, 4, 525, 349);

    txt_description = place(textField(EventNumBox, TextFieldLength), 88, 28, 285, 21);

    GroupBox2 = place(new TGroupBox(QStringLiteral("Event Day"), EventNumBox), 396, 60, 117, 149);
    // Slot 0 of m_days stays null so that the index equals the weekday number; every loop over the
    // boxes has to start at 1.
    for (int d = 1; d <= 7; ++d) {
        const DayBoxPlace &p = DayBoxes[size_t(d - 1)];
        m_days[size_t(d)] = place(new QCheckBox(QString::fromLatin1(p.caption), GroupBox2), 16, p.top, 97, 17);
    }
    // The named members point to the same boxes as m_days, so a change made through either is seen
    // through both.
    chk_sunday = m_days[1];
    chk_monday = m_days[2];
    chk_tuesday = m_days[3];
    chk_wednesday = m_days[4];
    chk_thursday = m_days[5];
    chk_friday = m_days[6];
    chk_saturday = m_days[7];

    GroupBox1 = place(new TGroupBox(QStringLiteral("Event Time"), EventNumBox), 232, 60, 157, 149);
    Label1 = label(GroupBox1, QStringLiteral("Hours"), 20, 52);
    Label2 = label(GroupBox1, QStringLiteral("Minutes"), 20, 76);
    Label3 = label(GroupBox1, QStringLiteral("Seconds"), 20, 98);
    txt_hours = place(spinEdit(GroupBox1, 23), 84, 43, 37, 22);
    txt_secs = place(spinEdit(GroupBox1, 59), 84, 91, 37, 22);
    txt_mins = place(spinEdit(GroupBox1, 59), 84, 67, 37, 22);

    Label4 = label(EventNumBox, QStringLiteral("Description"), 16, 32);
    Label5 = label(EventNumBox, QStringLiteral("Event Type"), 16, 68);
    cbo_eventtype = place(dropDownList(EventNumBox), 88, 64, 137, 21);
    cbo_eventtype->addItems(EventTypes);
    // Adding items to an empty combo box selects the first one. Clearing the selection leaves the
    // type unchosen, which is what lets OKButtonClick() notice that none was picked.
    cbo_eventtype->setCurrentIndex(-1);

    createParameterGroups();

    chk_forceevent = place(new QCheckBox(QStringLiteral("Ensure event always happens"), EventNumBox), 16, 104, 185, 17);

    OKButton = place(new QPushButton(buttonIcon(QStringLiteral("ok")), QStringLiteral("OK"), this), 183, 358, 69, 25);
    OKButton->setDefault(true);
    BitBtn2 = place(new QPushButton(buttonIcon(QStringLiteral("cancel")), QStringLiteral("Cancel"), this), 283, 358, 69, 25);

    chk_waitfor = place(new QCheckBox(QStringLiteral("Wait for"), GroupBox1), 20, 20, 97, 17);
    chk_everyday = place(new QCheckBox(QStringLiteral("Every Day"), GroupBox2), 16, 128, 97, 17);
}

void TEventForm::createParameterGroups()
{
    Group0 = parameterGroup(EventNumBox);
    Label6 = label(Group0, QStringLiteral("Filename"), 16, 24);
    txt_filename = place(textField(Group0, TextFieldLength), 84, 20, 209, 20);
    cmd_file = place(new QPushButton(buttonIcon(QStringLiteral("browse")), QString(), Group0), 300, 20, 49, 21);
    // Created once and kept with the form, so repeated browsing uses the same dialog object.
    OpenDlg = new QFileDialog(this, QStringLiteral("Select File"));
    // Programs on Linux seldom end in .EXE: every file can be chosen too.
    OpenDlg->setNameFilters({ProgramFilter, AllFilesFilter});
    OpenDlg->setFileMode(QFileDialog::ExistingFile);
    OpenDlg->setAcceptMode(QFileDialog::AcceptOpen);
    // Shows the filter by its name alone, without the bracketed letter patterns in parentheses.
    OpenDlg->setOption(QFileDialog::HideNameFilterDetails);
    Label7 = label(Group0, QStringLiteral("Parameters"), 16, 48);
    txt_parameters = place(textField(Group0, TextFieldLength), 84, 44, 209, 20);
    Label8 = label(Group0, QStringLiteral("Work Dir"), 16, 72);
    txt_workdir = place(textField(Group0, TextFieldLength), 84, 68, 209, 20);
    WindowView = place(new TRadioGroup(QStringLiteral("Window View"), WindowViews, Group0), 360, 16, 129, 77);
    // A new radio group has no button chosen; this gives the view a valid value even if the
    // operator never touches it.
    WindowView->setItemIndex(VIEW_NORMAL);
    chk_waitfinish = place(new QCheckBox(QStringLiteral("Wait until program has finished"), Group0), 16, 96, 197, 17);

    Group1 = parameterGroup(EventNumBox);
    Label9 = label(Group1, QStringLiteral("Filename"), 16, 24);
    cbo_closefile = place(dropDownList(Group1), 72, 20, 265, 21);

    Group2 = parameterGroup(EventNumBox);
    Label10 = label(Group2, QStringLiteral("Message"), 16, 24);
    txt_message = place(textField(Group2, MessageLength), 84, 20, 373, 20);
}

void TEventForm::setTabOrder()
{
    // Seconds come before minutes, as the operator knows it.
    QList<QWidget *> chain{txt_description};
    for (int d = 1; d <= 7; ++d)
        chain << m_days[size_t(d)];
    chain << chk_everyday << txt_hours << txt_secs << txt_mins << chk_waitfor << cbo_eventtype
          << txt_filename << cmd_file << txt_parameters << txt_workdir;
    for (int i = 0; i < WindowView->count(); ++i)
        chain << WindowView->button(i);
    chain << chk_waitfinish << chk_forceevent << cbo_closefile << txt_message << OKButton << BitBtn2;
    // Each call links only one pair, so the pairs run from front to back, each starting where the
    // last one ended. The class qualifier is needed because this method's own name hides QWidget's
    // two-argument function.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TEventForm::connectHandlers()
{
    // Only the operator's choice raises the type handler; the caller calls it
    // after selecting a type from code.
    connect(cbo_eventtype, &QComboBox::activated, this, [this] { cbo_eventtypeClick(); });
    // A check box's click runs on every real change of state, from the operator
    // or from code alike.
    connect(chk_everyday, &QCheckBox::toggled, this, [this] { chk_everydayClick(); });
    for (int d = 1; d <= 7; ++d) {
        QCheckBox *box = m_days[size_t(d)];
        // One handler serves all seven boxes; the captured pointer tells it which one changed.
        connect(box, &QCheckBox::toggled, this, [this, box] { chk_sundayClick(box); });
    }
    connect(cmd_file, &QPushButton::clicked, this, [this] { cmd_fileClick(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TEventForm::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, such as on restoring a minimised
    // window, and must not move a dialog the operator has placed. On an available area of 1024 by
    // 768 at the origin, the centre (511, 383) less (266, 195) puts the corner at (245, 188).
    if (!event->spontaneous())
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

// Types without parameters, and the index -1 for no type, match none of the comparisons and leave
// all three groups hidden.
void TEventForm::cbo_eventtypeClick()
{
    // Hiding keeps the values: switching back shows them again.
    const int type = cbo_eventtype->currentIndex();
    Group0->setVisible(type == CMD_LAUNCH);
    Group1->setVisible(type == CMD_CLOSE);
    Group2->setVisible(type == CMD_NOTIFY);
}

void TEventForm::chk_everydayClick()
{
    // Reached when a day box has just cleared "Every Day". Going on would uncheck the remaining
    // days too.
    if (m_everydayTag == EverydayClearing)
        return;
    const bool every = chk_everyday->isChecked();
    for (int d = 1; d <= 7; ++d)
        m_days[size_t(d)]->setChecked(every);
}

// Suppose all seven days are checked and Monday is unchecked: "Every Day" goes off and the other
// six stay. When "Every Day" itself is unchecked, each day it clears also comes through here, but
// the box is already off, so setChecked() emits nothing and the exchange ends.
void TEventForm::chk_sundayClick(QCheckBox *Sender)
{
    // Checking the seventh day by hand does not check "Every Day".
    if (Sender->isChecked())
        return;
    m_everydayTag = EverydayClearing;
    chk_everyday->setChecked(false);
    // setChecked() runs the connected handler before it returns, so the tag is needed only around
    // that call. Left set, it would make the operator's next click on "Every Day" do nothing to
    // the days.
    m_everydayTag = 0;
}

void TEventForm::cmd_fileClick()
{
    // Cancelling leaves the file name as it was.
    if (OpenDlg->exec() != QDialog::Accepted || OpenDlg->selectedFiles().isEmpty())
        return;
    takeChosenPath(this, txt_filename, OpenDlg->selectedFiles().constFirst());
}

// Checks run in order and stop at the first failure, so the operator sees one message at a time
// and the dialog stays open.
void TEventForm::OKButtonClick()
{
    auto refuse = [this](const QString &message, QWidget *atFault) {
        QMessageBox::critical(this, ErrorTitle, message);
        // The message box blocks until dismissed, so the focus moves to the faulty control only
        // afterwards.
        atFault->setFocus(Qt::OtherFocusReason);
    };
    if (txt_description->text().isEmpty())
        return refuse(NoDescription, txt_description);
    if (cbo_eventtype->currentIndex() < 0)
        return refuse(NoType, cbo_eventtype);
    bool anyDay = false;
    // The day boxes alone decide; "Every Day" needs no test of its own, because checking it checks
    // all seven.
    for (int d = 1; d <= 7; ++d)
        anyDay = anyDay || m_days[size_t(d)]->isChecked();
    if (!anyDay)
        return refuse(NoDay, chk_everyday);
    // Hides the dialog with an accepted result but does not clear the controls, so the caller can
    // still read them.
    accept();
}
