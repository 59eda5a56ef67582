#include "confform.h"

#include "dialoglook.h"
#include "chosenpath.h"
#include "controls/bevelpanel.h"
#include "controls/eventgrid.h"
#include "controls/fittext.h"
#include "controls/raisedlabel.h"
#include "controls/smiley.h"
#include "controls/stringgrid.h"
#include "cp1252validator.h"
#include "historyview.h"
#include "store/settingsfile.h"
#include "store/timetext.h"
#include "eventform.h"
#include "radiogroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

#include <optional>

namespace {

constexpr int PathLength = TextCapacity;


const QString LimitMessage = QStringLiteral("This version of QmLaunch only allows %1 events.").arg(MAX_EVENTS);
// The host program's file, QUARN.EXE, in any case.
const QString QuarnFilter = QStringLiteral("Quarn Program ([Qq][Uu][Aa][Rr][Nn].[Ee][Xx][Ee])");

// Tab indexes, so the order here must match the order of the addTab calls in createNotebook.
enum Page { PageQuillmoor, PageEvents, PageOptions, PageHistory };

QLabel *headerLabel(QWidget *parent, const QString &text, int pixelSize, QRect geometry)
{
    auto *label = new QLabel(text, parent);
    QFont font(QStringLiteral("MS Serif"));
    // Sized in pixels, not points, because the labels sit in fixed pixel rectangles.
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(pal);
    label->setGeometry(geometry);
    fitTextToWidth(label, geometry.width());
    return label;
}

QPushButton *pictureButton(QWidget *parent, const QString &picture, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(buttonIcon(picture), caption, parent);
    button->setGeometry(geometry);
    return button;
}

// Where a new time-of-day event goes: before the first time-of-day event that
// is strictly later, else at the end. A damaged time met on the way leaves
// the place unknown; its index is given back instead.
struct Placement
{
    // Zero-based table index; placeNewEvent uses it only while damagedAt is negative.
    int index = 0;
    int damagedAt = -1;
};

// Equal times do not count as later, so a new event goes behind those already set for the same
// time. With 08:00:00, a wait-for event and 12:00:00 in the table, a new 10:00:00 gets index 2 and
// a new 12:00:00 gets index 3, the end.
Placement timeOfDayPlace(const TEventArray &table, int32_t newSeconds)
{
    for (int i = 0; i < table.count(); ++i) {
        const TEvent &e = *table.at(i);
        if (e.TimeType != TIME_SETTIME)
            continue;
        // Parsed only until the place is found: a damaged time behind the first later event is not
        // reached and does no harm.
        const auto time = timetext::parse(e.Time.toQString());
        if (!time)
            return {table.count(), i};
        if (time->total() > newSeconds)
            return {i, -1};
    }
    return {table.count(), -1};
}

} // namespace

// Keeps a reference to the table, so the table must outlive the dialog. The steps depend on their
// order: setTabOrder and connectHandlers use the controls made before them, and FormCreate fills
// those controls last.
TConfForm::TConfForm(QWidget *owner, TEventArray &table)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint)
    , m_table(table)
{
    setWindowTitle(QStringLiteral("Kestrion Media Quillmoor Launcher v0.96 - Configuration"));
    setWindowIcon(dialogIcon());
    setFont(dialogFont());
    // The controls have fixed pixel positions and no layout, so the window must not change size.
    setFixedSize(475, 283);
    move(202, 140);

    createHeader();
    createNotebook();
    cmd_ok = pictureButton(this, QStringLiteral("ok"), QStringLiteral("OK"), {155, 252, 69, 25});
    cmd_ok->setDefault(true);
    cmd_cancel = pictureButton(this, QStringLiteral("cancel"), QStringLiteral("Cancel"), {252, 252, 68, 25});
    setTabOrder();
    connectHandlers();
    FormCreate();
}

// Nothing to delete by hand: the controls have Qt parents, which destroy them together with the
// dialog.
TConfForm::~TConfForm() = default;

void TConfForm::createHeader()
{
    Panel1 = place(new TBevelPanel(this), 0, 0, 475, 57);
    Panel1->setBevelInner(TBevelPanel::Bevel::Lowered);
    Panel1->setBevelWidth(2);

    RzLabel1 = place(new TRzLabel(QStringLiteral("QmLaunch Configuration"), Panel1), 117, 16, 225, 24);
    RzLabel1->setFont(TRzLabel::titleFont(19));
    RzLabel1->setTextStyle(TRzLabel::TextStyle::Raised);

    Label1 = headerLabel(Panel1, QStringLiteral("Kestrion Media"), 11, {16, 16, 71, 13});
    Label2 = headerLabel(Panel1, QStringLiteral("Quality Software"), 9, {8, 32, 84, 11});
    Label3 = headerLabel(Panel1, QStringLiteral("Quillmoor BBS"), 11, {354, 16, 76, 13});
    Label4 = headerLabel(Panel1, QStringLiteral("Launcher"), 11, {368, 28, 49, 13});

    Smiley1 = place(new TSmiley(Panel1), 436, 16, 26, 26);
    Smiley1->setMood(TMood::smOoh);
}

void TConfForm::createNotebook()
{
    TabbedNotebook1 = place(new QTabWidget(this), 8, 64, 457, 185);
    TabbedNotebook1->tabBar()->setFont(dialogFont(false));
    // The four pages start without a parent; addTab hands them over to the tab widget, which then
    // owns them.
    auto *quillmoor = new QWidget;
    auto *events = new QWidget;
    auto *options = new QWidget;
    auto *history = new QWidget;
    TabbedNotebook1->addTab(quillmoor, QStringLiteral("Quillmoor"));
    TabbedNotebook1->addTab(events, QStringLiteral("Events"));
    TabbedNotebook1->addTab(options, QStringLiteral("Options"));
    TabbedNotebook1->addTab(history, QStringLiteral("History"));
    // The dialog opens on the Options page, not on the first tab.
    TabbedNotebook1->setCurrentIndex(PageOptions);

    Label5 = place(new QLabel(QStringLiteral("Path to Quarn:"), quillmoor), 8, 20, 76, 13);
    fitTextToWidth(Label5, Label5->width());
    txt_quarnpath = place(new QLineEdit(quillmoor), 88, 16, 221, 20);
    // This limit is also the one that takeChosenPath checks a browsed path against and that the
    // error in OKButtonClick quotes.
    txt_quarnpath->setMaxLength(PathLength);
    TCp1252Validator::attach(txt_quarnpath);
    QuarnButton = pictureButton(quillmoor, QStringLiteral("browse"), QString(), {320, 16, 49, 21});
    FileDlg = new QFileDialog(this);
    FileDlg->setFileMode(QFileDialog::ExistingFile);
    FileDlg->setAcceptMode(QFileDialog::AcceptOpen);
    // Shows the filter by its name alone, without the long bracketed pattern of QuarnFilter.
    FileDlg->setOption(QFileDialog::HideNameFilterDetails);

    EventGrid = place(new TStringGrid(events), 8, 4, 429, 109);
    cmd_add = pictureButton(events, QStringLiteral("add"), QStringLiteral("Add"), {216, 120, 69, 25});
    cmd_delete = pictureButton(events, QStringLiteral("delete"), QStringLiteral("Delete"), {292, 120, 69, 25});
    cmd_edit = pictureButton(events, QStringLiteral("edit"), QStringLiteral("Edit"), {368, 120, 69, 25});
    cmd_up = pictureButton(events, QStringLiteral("up"), QStringLiteral("Up"), {140, 120, 69, 25});
    cmd_down = pictureButton(events, QStringLiteral("down"), QStringLiteral("Down"), {64, 120, 69, 25});

    chk_hold = place(new QCheckBox(QStringLiteral("Hold events after configuration"), options), 24, 24, 193, 17);
    chk_resume = place(new QCheckBox(QStringLiteral("Catch up forced events missed while stopped"), options), 24, 48, 320, 17);

    // What ran, newest first; only read here.
    txt_history = place(new THistoryView(history), 8, 8, 437, 141);
}

void TConfForm::setTabOrder()
{
    // The focus order, which is not the order on screen: from left to right the event buttons
    // stand as Down, Up, Add, Delete, Edit. A new control has to be entered here to get its place.
    const QList<QWidget *> chain{TabbedNotebook1, txt_quarnpath, QuarnButton, EventGrid, cmd_add, cmd_delete,
                                 cmd_edit, cmd_up, cmd_down, chk_hold, chk_resume, txt_history, cmd_ok,
                                 cmd_cancel};
    // Each call links one neighbouring pair, and Qt needs the pairs from front to back; 14 widgets
    // make 13 calls.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TConfForm::connectHandlers()
{
    connect(cmd_ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    // Cancel only closes the dialog. Event changes made so far are already in the table and are
    // not undone here.
    connect(cmd_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(QuarnButton, &QPushButton::clicked, this, [this] { QuarnButtonClick(); });
    connect(cmd_add, &QPushButton::clicked, this, [this] { cmd_addClick(); });
    connect(cmd_edit, &QPushButton::clicked, this, [this] { cmd_editClick(); });
    // The cell given by the signal is ignored; cmd_editClick works on the grid's current row.
    connect(EventGrid, &TStringGrid::cellDoubleClicked, this, [this] { cmd_editClick(); });
    connect(cmd_delete, &QPushButton::clicked, this, [this] { cmd_deleteClick(); });
    connect(cmd_up, &QPushButton::clicked, this, [this] { cmd_upClick(); });
    connect(cmd_down, &QPushButton::clicked, this, [this] { cmd_downClick(); });
    EventGrid->setOnSelectCell([this](int col, int row, bool &canSelect) {
        EventGridSelectCell(EventGrid, col, row, canSelect);
    });
}

bool TConfForm::holdOption() const
{
    return chk_hold->isChecked();
}

bool TConfForm::resumeOption() const
{
    return chk_resume->isChecked();
}

void TConfForm::setHistory(const QStringList &newestFirst)
{
    txt_history->setPlainText(newestFirst.isEmpty() ? QStringLiteral("Nothing has run yet.")
                                                    : newestFirst.join(QLatin1Char('\n')));
    // Puts the cursor at the top, where the newest line is.
    txt_history->moveCursor(QTextCursor::Start);
}

QString TConfForm::quarnPathText() const
{
    return txt_quarnpath->text();
}

// The grid must be set up before DisplayEvents fills it. The path and the options are only read
// from the current settings here; nothing in this dialog writes them back. A value other than 0
// ticks its box.
void TConfForm::FormCreate()
{
    setUpEventGrid(*EventGrid);
    DisplayEvents();
    enableMoveButtons(EventGrid->row());

    txt_quarnpath->setText(QuarnPath);
    chk_hold->setChecked(HoldConfig != 0);
    chk_resume->setChecked(ResumeByClock != 0);
}

// Refills all event rows from the table, so it has to run after each change to the table. It does
// not touch the Up and Down buttons; callers that change the row count or the selection call
// enableMoveButtons as well.
void TConfForm::DisplayEvents()
{
    const int count = m_table.count();
    setEventRowCount(*EventGrid, count);
    for (int r = 1; r <= count; ++r)
        showEventInRow(*EventGrid, r, *m_table.at(r - 1));
}

// Works with the row it is handed instead of asking the grid, and leaves the last argument alone,
// so it forbids no selection.
void TConfForm::EventGridSelectCell(QObject *, int32_t, int32_t Row, bool &)
{
    enableMoveButtons(Row);
}

void TConfForm::enableMoveButtons(int row)
{
    // Never offer a move without a neighbouring event; an empty table's blank
    // row is both the first and the last row.
    cmd_down->setEnabled(row < EventGrid->rowCount() - 1);
    // Row 1 is the first event, so it has nothing above it. In a grid with rows 0 to 3, row 3
    // fails the test above (3 < 3) and row 1 fails this one.
    cmd_up->setEnabled(row > 1);
}

// Offers the description of each launch event, because a close event stores its target as that
// text and not as an index. Two launch events with the same description give two equal entries.
void TConfForm::fillCloseTargets(TEventForm &editor) const
{
    for (int i = 0; i < m_table.count(); ++i)
        if (const TEvent &e = *m_table.at(i); e.Action == CMD_LAUNCH)
            editor.cbo_closefile->addItem(e.Desc.toQString());
    // Nothing chosen until the operator chooses (Edit selects the event's own).
    editor.cbo_closefile->setCurrentIndex(-1);
}

void TConfForm::cmd_addClick()
{
    // Tested before the editor opens, so the operator does not fill in an event that cannot be
    // added.
    if (m_table.count() >= MAX_EVENTS) {
        QMessageBox::information(this, QStringLiteral("Information"), LimitMessage);
        return;
    }
    {
        TEventForm editor(this);
        editor.EventNumBox->setTitle(QStringLiteral("Event Number %1").arg(m_table.count() + 1));
        fillCloseTargets(editor);
        if (editor.exec() == QDialog::Accepted) {
            // The new record belongs to this function until placeNewEvent moves it into the table;
            // when the editor is cancelled none is made.
            auto event = std::make_unique<TEvent>();
            UpdateArray(editor, *event);
            placeNewEvent(std::move(event));
        }
    }
    DisplayEvents();
    // One more row can give the selected last event a neighbour below, so Down may have to be
    // enabled.
    enableMoveButtons(EventGrid->row());
}

void TConfForm::placeNewEvent(std::unique_ptr<TEvent> event)
{
    if (event->TimeType == TIME_WAITFOR) {
        // Directly after the selected event.
        const int b = EventGrid->row();
        // The grid row counts from 1, so used as a table index it already means "one after the
        // selected event": with row 2 selected, the new event gets index 2 and becomes number 3.
        // In an empty table the blank row 1 lies beyond the count of 0, and the event is appended.
        if (b <= m_table.count())
            m_table.insert(b, std::move(event));
        else
            m_table.append(std::move(event));
        return;
    }
    // The editor writes only whole times.
    const int32_t seconds = timetext::parse(event->Time.toQString()).value_or(timetext::Time{}).total();
    const Placement place = timeOfDayPlace(m_table, seconds);
    if (place.damagedAt < 0) {
        m_table.insert(place.index, std::move(event));
        return;
    }
    // A hand-made file can hold a time that is no time; the new event is kept,
    // at the end, and the operator is told why it is there.
    const TEvent &damaged = *m_table.at(place.damagedAt);
    // Appended before the message is built, so that the count quoted there is the new event's own
    // number: with four events before, it is number 5.
    m_table.append(std::move(event));
    QMessageBox::warning(
        this, QStringLiteral("Warning"),
        QStringLiteral("Event number %1, \"%2\", has the time \"%3\", which is not a time of the form "
                       "HH:MM:SS, so the place of the new event among the times of day cannot be found.\n\n"
                       "The new event was added at the end of the list as event number %4. Correct the time "
                       "of event number %1, and move the new event with Up and Down if needed.")
            .arg(place.damagedAt + 1)
            .arg(damaged.Desc.toQString(), damaged.Time.toQString())
            .arg(m_table.count()));
}

void TConfForm::cmd_editClick()
{
    const int r = EventGrid->row();
    // The blank row of an empty table can be selected too; 1 > 0 ends the edit here.
    if (r < 1 || r > m_table.count())
        return;
    {
        TEventForm editor(this);
        editor.EventNumBox->setTitle(QStringLiteral("Event Number %1").arg(r));
        // Must come before UpdateForm, which looks for a close event's target among these entries.
        fillCloseTargets(editor);
        const TEvent &stored = *m_table.at(r - 1);
        if (!timetext::parse(stored.Time.toQString()))
            QMessageBox::warning(this, QStringLiteral("Warning"),
                                 QStringLiteral("The time \"%1\" of this event is not of the form HH:MM:SS. "
                                                "The editor shows 0 for the parts that cannot be read; "
                                                "set the time before you press OK.")
                                     .arg(stored.Time.toQString()));
        UpdateForm(editor, stored);
        // Called by hand after UpdateForm has set the type from code, and before the editor is
        // shown.
        editor.cbo_eventtypeClick();
        // The event keeps its place whatever its new time or kind.
        if (editor.exec() == QDialog::Accepted)
            UpdateArray(editor, *m_table.at(r - 1));
    }
    DisplayEvents();
}

void TConfForm::cmd_deleteClick()
{
    const int r = EventGrid->row();
    if (r < 1 || r > m_table.count())
        return;
    m_table.removeAt(r - 1);
    DisplayEvents();
    // Asks the grid for its row again instead of using r, since the table and the grid have just
    // become shorter.
    enableMoveButtons(EventGrid->row());
}

void TConfForm::cmd_upClick()
{
    const int r = EventGrid->row();
    if (r < 2 || r > m_table.count())
        return;
    // Exchanges the event with the one above: for row 3 these are indexes 2 and 1. The times are
    // not compared, so the operator may leave the order of the day.
    SwapEvents(m_table.at(r - 1), m_table.at(r - 2));
    DisplayEvents();
    // The selection follows the moved event, so that pressing Up again moves the same one further.
    EventGrid->setRow(r - 1);
    enableMoveButtons(EventGrid->row());
}

void TConfForm::cmd_downClick()
{
    // The last event has none below it; the test also covers an empty table, where r is 1 and the
    // count 0.
    const int r = EventGrid->row();
    if (r < 1 || r >= m_table.count())
        return;
    SwapEvents(m_table.at(r - 1), m_table.at(r));
    DisplayEvents();
    EventGrid->setRow(r + 1);
    enableMoveButtons(EventGrid->row());
}

// The path goes into the settings file as it stands; one that cannot is
// refused here rather than changed there.
void TConfForm::OKButtonClick()
{
    if (!SettingsFile::canStorePath(txt_quarnpath->text())) {
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("The Quarn path cannot be stored: it may hold at most %1 characters "
                                             "of the Western European set, on one line. Correct it, or clear it.")
                                  .arg(txt_quarnpath->maxLength()));
        // The field's page has to come to the front first, as the operator may press OK from
        // another tab and would not see where the focus went.
        TabbedNotebook1->setCurrentWidget(txt_quarnpath->parentWidget());
        txt_quarnpath->setFocus(Qt::OtherFocusReason);
        return;
    }
    accept();
}

void TConfForm::QuarnButtonClick()
{
    FileDlg->setWindowTitle(QStringLiteral("Please Choose QUARN.EXE"));
    FileDlg->setNameFilters({QuarnFilter, QStringLiteral("All Files (*)")});
    if (FileDlg->exec() != QDialog::Accepted || FileDlg->selectedFiles().isEmpty())
        return;
    // The result is not needed: after a refusal the operator has seen the reason and the edit box
    // still holds its old text.
    takeChosenPath(this, txt_quarnpath, FileDlg->selectedFiles().constFirst());
}

// Expects a freshly made editor whose close list is already filled. Some controls are only set and
// never reset here, such as the every-day box and the message length.
void TConfForm::UpdateForm(TEventForm &Dest, TEvent Source)
{
    Dest.txt_description->setText(Source.Desc.toQString());
    // The action code doubles as the index in the type box; a code outside the known range selects
    // nothing.
    Dest.cbo_eventtype->setCurrentIndex(Source.Action >= CMD_LAUNCH && Source.Action <= CMD_EXIT ? Source.Action : -1);
    bool everyDay = true;
    // Days count from 1 to 7, and slot 0 of the array is not used by the dialog.
    for (int d = 1; d <= 7; ++d) {
        Dest.dayBox(d)->setChecked(Source.runsOn(d));
        everyDay = everyDay && Source.runsOn(d);
    }
    if (everyDay)
        Dest.chk_everyday->setChecked(true);
    // Only exactly 1 counts as forced. Any other value shows as unticked and becomes 0 when the
    // editor is accepted; Wait is treated the same way.
    Dest.chk_forceevent->setChecked(Source.Force == 1);
    Dest.chk_waitfor->setChecked(Source.TimeType == TIME_WAITFOR);
    // The spin edits bring each number into their range; an unreadable part reads as 0.
    const timetext::Parts parts = timetext::partsOf(Source.Time.toQString());
    Dest.txt_hours->setValue(parts.hours.value_or(0));
    Dest.txt_mins->setValue(parts.minutes.value_or(0));
    Dest.txt_secs->setValue(parts.seconds.value_or(0));

    // FileName has a different meaning for each action: the program of a launch, the description
    // of the event to close, or the text of a notice.
    switch (Source.Action) {
    case CMD_LAUNCH:
        Dest.txt_filename->setText(Source.FileName.toQString());
        Dest.txt_parameters->setText(Source.Params.toQString());
        Dest.txt_workdir->setText(Source.WorkDir.toQString());
        // The launcher shows an unknown view normally; so does the editor.
        Dest.WindowView->setItemIndex(Source.View == VIEW_MIN || Source.View == VIEW_MAX ? Source.View : VIEW_NORMAL);
        Dest.chk_waitfinish->setChecked(Source.Wait == 1);
        break;
    case CMD_CLOSE: {
        // The last entry of that exact text, as the list is searched from the end.
        const QString target = Source.FileName.toQString();
        // Stays -1, which selects nothing, when no entry has the target's text. With entries A, B,
        // A and target A it ends as 2.
        int found = -1;
        for (int i = 0; i < Dest.cbo_closefile->count(); ++i)
            if (Dest.cbo_closefile->itemText(i) == target)
                found = i;
        Dest.cbo_closefile->setCurrentIndex(found);
        break;
    }
    case CMD_NOTIFY: {
        // A longer message from a hand-made file is shown whole, never cut.
        const QString message = Source.FileName.toQString();
        // The limit must be raised before the text is set, because setText cuts at maxLength.
        if (message.size() > Dest.txt_message->maxLength())
            Dest.txt_message->setMaxLength(int(message.size()));
        Dest.txt_message->setText(message);
        break;
    }
    default:
        break;
    }
}

// The reverse of UpdateForm, for a new record as well as for a stored one that is overwritten in
// place.
void TConfForm::UpdateArray(const TEventForm &Source, TEvent &Dest)
{
    // The editor's validators and lengths make every text fit its field exactly.
    Dest.Desc.assign(Source.txt_description->text());
    // Stored before the switch below, which works on the new action. The entries of the type box
    // must keep the order of the action codes.
    Dest.Action = int16_t(Source.cbo_eventtype->currentIndex());
    // Always written from the three number boxes, so accepting the editor replaces a time that
    // could not be read.
    Dest.Time.assign(timetext::format(Source.txt_hours->value(), Source.txt_mins->value(), Source.txt_secs->value()));
    Dest.TimeType = Source.chk_waitfor->isChecked() ? TIME_WAITFOR : TIME_SETTIME;
    for (int d = 1; d <= 7; ++d)
        Dest.Days[size_t(d)] = Source.dayBox(d)->isChecked() ? 1 : 0;
    Dest.Force = Source.chk_forceevent->isChecked() ? 1 : 0;

    // Sets the one text these actions use and empties the rest, so that an event changed from
    // launch to another of these kinds does not keep its old parameters, directory, view or wait
    // flag.
    auto clearParameters = [&Dest](const QString &fileName) {
        Dest.FileName.assign(fileName);
        Dest.Params.assign(QString());
        Dest.WorkDir.assign(QString());
        Dest.View = 0;
        Dest.Wait = 0;
    };
    switch (Dest.Action) {
    case CMD_LAUNCH:
        Dest.FileName.assign(Source.txt_filename->text());
        Dest.Params.assign(Source.txt_parameters->text());
        Dest.WorkDir.assign(Source.txt_workdir->text());
        // An index below VIEW_NORMAL is raised to it, so the stored view is never negative through
        // a missing choice.
        Dest.View = int16_t(std::max(Source.WindowView->itemIndex(), int(VIEW_NORMAL)));
        Dest.Wait = Source.chk_waitfinish->isChecked() ? 1 : 0;
        break;
    case CMD_CLOSE:
        // The index decides, not the text shown: with no entry chosen the target is stored empty.
        clearParameters(Source.cbo_closefile->currentIndex() >= 0 ? Source.cbo_closefile->currentText() : QString());
        break;
    case CMD_NOTIFY:
        clearParameters(Source.txt_message->text());
        break;
    case CMD_MAINTENANCE:
        clearParameters(QString());
        break;
    default:
        // Reboot and exit use none of these fields: an edited event keeps what
        // it had, a new one keeps the empty record it started as.
        break;
    }
}
