#include "mainform.h"

#include "app/controlinterface.h"
#include "app/errorreport.h"
#include "core/moments.h"
#include "config/confform.h"
#include "controls/bevelpanel.h"
#include "controls/button.h"
#include "controls/creditslines.h"
#include "controls/eventgrid.h"
#include "controls/fittext.h"
#include "controls/groupbox.h"
#include "controls/ledclock.h"
#include "controls/ledlabel.h"
#include "controls/polycredits.h"
#include "controls/raisedlabel.h"
#include "controls/smiley.h"
#include "controls/splash.h"
#include "controls/stringgrid.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/colors.h"
#include "platform/instancelock.h"
#include "platform/random.h"
#include "store/datafile.h"
#include "store/settingsfile.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QCloseEvent>
#include <QShowEvent>
#include <QTimer>

TMainForm *MainForm = nullptr;

const QString MainFormCaption = QStringLiteral("Kestrion Media Quillmoor Launcher v0.96");

namespace {

const QString NoEventCaption = QStringLiteral("**:**:**");
const QString NoDayCaption = QStringLiteral("None");
// Instead of a weekday while a wait-for row waits for a program to end; the
// status on the bus says the same.
const QString &WaitingCaption = control::WeekdayWaiting;
// The newest lines of the history the configuration dialog shows.
constexpr int HistoryLinesShown = 500;

QFont pixelFont(const QString &family, int pixels, bool bold)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel *makeLabel(QWidget *parent, const QString &text, const QRect &place, const QFont &font,
                  const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFont(font);
    fitTextToWidth(label, place.width());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

TBevelPanel *makePanel(QWidget *parent, const QRect &place, TBevelPanel::Bevel outer,
                       TBevelPanel::Bevel inner, int width)
{
    auto *panel = new TBevelPanel(parent);
    panel->setGeometry(place);
    panel->setBevelOuter(outer);
    panel->setBevelInner(inner);
    panel->setBevelWidth(width);
    return panel;
}

QPushButton *makeButton(QWidget *parent, const QString &caption, const QRect &place)
{
    auto *button = new TButton(caption, parent);
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

// The title of the launcher's notices and notifications: the program and its
// version as the build names it.
QString noticeTitle()
{
    return QStringLiteral("QmLaunch %1").arg(QCoreApplication::applicationVersion());
}

} // namespace

TMainForm::TMainForm(const MainFormOptions &options)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_options(options)
{
    MainForm = this;
    buildControls();
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildControls()
{
    using Bevel = TBevelPanel::Bevel;
    setWindowTitle(MainFormCaption);
    // The minimised window is named by the application's title.
    setWindowIconText(ApplicationTitle);
    setFixedSize(478, 331);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11, true));

    QFont serif11 = pixelFont(QStringLiteral("MS Serif"), 11, true);
    // MS Serif is a Times-like face; prefer the narrow look-alikes over a wide default serif.
    serif11.setFamilies({QStringLiteral("MS Serif"), QStringLiteral("Nimbus Roman"),
                         QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
    QFont serif9 = serif11;
    serif9.setPixelSize(9);
    const QColor navy(0, 0, 128);

    Panel1 = makePanel(this, {0, 0, 478, 57}, Bevel::Raised, Bevel::Lowered, 2);
    RzLabel1 = new TRzLabel(QStringLiteral("QmLaunch"), Panel1);
    RzLabel1->setGeometry(192, 16, 95, 24);
    RzLabel1->setFont(TRzLabel::titleFont(19));
    Label1 = makeLabel(Panel1, QStringLiteral("Kestrion Media"), {16, 16, 71, 13}, serif11, navy);
    Label2 = makeLabel(Panel1, QStringLiteral("kestrion.media"), {8, 32, 84, 11}, serif9, navy);
    Label3 = makeLabel(Panel1, QStringLiteral("Quillmoor BBS"), {358, 16, 76, 13}, serif11, navy);
    Label4 = makeLabel(Panel1, QStringLiteral("Launcher"), {372, 28, 49, 13}, serif11, navy);
    Smiley1 = new TSmiley(Panel1);
    Smiley1->setGeometry(444, 16, 26, 26);
    Smiley1->setMood(TMood::smShades);
    connect(Smiley1, &TSmiley::clicked, this, [this] { guarded([this] { Smiley1Click(); }); });

    Panel2 = makePanel(this, {0, 57, 478, 274}, Bevel::Raised, Bevel::None, 2);
    EventGrid = new TStringGrid(Panel2);
    EventGrid->setGeometry(24, 4, 429, 109);
    EventGrid->setRowCount(2);
    EventGrid->setOnSelectCell([this](int col, int row, bool &canSelect) { EventGridSelectCell(col, row, canSelect); });

    GroupBox1 = new TGroupBox(Panel2);
    GroupBox1->setGeometry(8, 116, 461, 81);
    Label5 = makeLabel(GroupBox1, QStringLiteral("System Time"), {52, 0, 72, 13}, font(), Qt::black);
    Label6 = makeLabel(GroupBox1, QStringLiteral("Next Event"), {212, 0, 64, 13}, font(), Qt::black);
    // Solid, so that they interrupt the box's top line like captions.
    Label5->setAutoFillBackground(true);
    Label6->setAutoFillBackground(true);

    Panel3 = makePanel(GroupBox1, {16, 16, 145, 37}, Bevel::Lowered, Bevel::None, 3);
    SystemTime = new TLEDClock(Panel3);
    SystemTime->setGeometry(4, 4, 137, 29);
    SystemTime->setUnlitColor(platform::colors::clLEDDim);
    SystemTime->setInterval(500);
    SystemTime->setOnTimer([this] { guarded([this] { SystemTimeTimer(); }); });

    Panel4 = makePanel(GroupBox1, {172, 16, 145, 37}, Bevel::Lowered, Bevel::None, 3);
    NextEventTime = new TLEDLabel(Panel4);
    NextEventTime->setGeometry(4, 4, 136, 30);
    NextEventTime->setUnlitColor(platform::colors::clLEDDim);
    NextEventTime->setColumns(8);
    NextEventTime->setCaption(QStringLiteral("00:00:00"));

    Button1 = makeButton(GroupBox1, QStringLiteral("Delete"), {328, 12, 57, 21});
    cmd_skip = makeButton(GroupBox1, QStringLiteral("Skip"), {328, 36, 57, 21});
    cmd_hold = makeButton(GroupBox1, QStringLiteral("Hold"), {388, 12, 57, 21});
    cmd_run = makeButton(GroupBox1, QStringLiteral("Run"), {388, 36, 57, 21});
    connect(cmd_skip, &QPushButton::clicked, this, [this] { guarded([this] { cmd_skipClick(); }); });
    connect(cmd_hold, &QPushButton::clicked, this, [this] { guarded([this] { cmd_holdClick(); }); });
    connect(cmd_run, &QPushButton::clicked, this, [this] { guarded([this] { cmd_runClick(); }); });

    pnl_today = makePanel(GroupBox1, {32, 52, 113, 21}, Bevel::Lowered, Bevel::None, 3);
    pnl_today->setCaption(NoDayCaption);
    pnl_eventday = makePanel(GroupBox1, {188, 52, 113, 21}, Bevel::Lowered, Bevel::None, 3);
    pnl_eventday->setCaption(NoDayCaption);

    Panel5 = makePanel(Panel2, {8, 204, 461, 61}, Bevel::Lowered, Bevel::None, 4);
    Credits = new TPolyCredits(Panel5);
    Credits->setGeometry(4, 4, 453, 53);
    Credits->setCursor(Qt::IBeamCursor);
    // The strip carries its hint, but neither the window nor its controls
    // show hints.
    Credits->setToolTip(QStringLiteral("Good eh?"));
    Credits->installEventFilter(this);
    Credits->setNumberPolygons(3);
    Credits->setBackground(platform::colors::clBlack);
    QFont system = pixelFont(QStringLiteral("System"), 13, false);
    Credits->setFont(system);
    Credits->setFontColor(platform::colors::clWhite);
    Credits->setPolygon1Color(platform::colors::clBlue);
    Credits->setPolygon2Color(platform::colors::clGreen);
    Credits->setPolygon3Color(platform::colors::clRed);
    Credits->setPolygon4Color(platform::colors::clYellow);
    Credits->setPolygon5Color(platform::colors::clPurple);
    Credits->setIncrement(1);
    Credits->setCredits(defaultCreditsLines());
}

QString TMainForm::dataPath() const
{
    return ExePath + DataFile::FileName;
}

QString TMainForm::settingsPath() const
{
    return m_options.settingsPath.isEmpty() ? SettingsFile::defaultPath() : m_options.settingsPath;
}

void TMainForm::FormCreate()
{
    ExePath = m_options.exePath.isEmpty() ? DataFile::defaultDir() : m_options.exePath;
    if (!ExePath.endsWith(QLatin1Char('/')))
        ExePath += QLatin1Char('/');
    TLauncher::Options options;
    options.historyPath = m_options.historyPath;
    options.noticeTitle = noticeTitle();
    options.scheduleKey = platform::InstanceLock::keyFor(dataPath());
    options.version = QCoreApplication::applicationVersion();
    options.dataPath = dataPath();
    options.settingsPath = settingsPath();
    options.heartbeat = m_options.heartbeat;
    m_launcher = std::make_unique<TLauncher>(options);
    connectLauncher();
    m_launcher->start(platform::Clock::now());
    // An error the error box shows is a line of the history too.
    m_previousErrorHook = setErrorReportHook({});
    setErrorReportHook(
        [previous = m_previousErrorHook, launcher = m_launcher.get()](const QString &message) {
            if (previous)
                previous(message);
            launcher->history().error(platform::Clock::now(), message);
        });

    // An unreadable settings file is reported and leaves the defaults; the
    // schedule still loads.
    guarded([this] { SettingsFile::load(settingsPath()); });
    platform::desktop().setCloseGrace(std::chrono::seconds(CloseGrace));
    setUpEventGrid(*EventGrid);
    ComLine = !m_options.arguments.isEmpty() && control::asksForConfiguration(m_options.arguments.first()) ? 1 : 0;

    // The schedule runs from here: the splash is a look, not a pause, and a
    // row due while it shows runs on its second. An error skips the
    // remaining steps; the window is still shown.
    guarded([this] {
        m_launcher->readSchedule(platform::Clock::now());
        m_launcher->beginRunning(platform::Clock::now());
    });

    if (m_options.showSplash) {
        TSplash splash(this);
        splash.exec();
    }

    guarded([this] {
        Credits->SetRunning(true);
        // A launcher stopped while the splash showed opens no dialog.
        if (ComLine == 1 && !m_launcher->hasStopped())
            Smiley1Click();
    });
}

// The window shows what the launcher says; every handler of the launcher's
// signals is guarded, as the buttons' are.
void TMainForm::connectLauncher()
{
    TLauncher *l = m_launcher.get();
    connect(l, &TLauncher::listingChanged, this, [this] { guarded([this] { DisplayEvents(); }); });
    connect(l, &TLauncher::currentRowChanged, this, [this](int row) { guarded([this, row] { showCurrentRow(row); }); });
    connect(l, &TLauncher::nextChanged, this,
            [this](const TSchedule::Next &next) { guarded([this, &next] { NextEventUpdate(next); }); });
    connect(l, &TLauncher::rowPassed, this, [this](int row) { guarded([this, row] { markPassedRow(row); }); });
    connect(l, &TLauncher::modeChanged, this, [this](int16_t mode) { guarded([this, mode] { setLit(mode); }); });
    connect(l, &TLauncher::notice, this, [this](const QString &text) { showNotice(text); });
    connect(l, &TLauncher::exitRequested, this, [this] {
        m_closing = true;
        close();
    });
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && !m_shown) {
        m_shown = true;
        guarded([this] { FormShow(); });
    }
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip)
        return true; // hint display is off in this window
    return QWidget::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        if (!m_closing && m_launcher) // by the close box, not an exit event
            m_launcher->stopped(platform::Clock::now(), TEventHistory::Stop::CloseBox);
        m_closing = true;
        emit closed();
    }
}

void TMainForm::FormShow()
{
    // Running since creation; after a failed read of the schedule, from here.
    if (ComLine == 0 && !m_launcher->hasBegun())
        m_launcher->beginRunning(platform::Clock::now());
}

void TMainForm::FormDestroy()
{
    setErrorReportHook(m_previousErrorHook);
    m_launcher.reset();
}

// Today's rows as the launcher lists them.
void TMainForm::DisplayEvents()
{
    const TSchedule &s = schedule();
    const int16_t rows = s.todaysNum();
    setEventRowCount(*EventGrid, rows);
    for (int r = 1; r <= rows; ++r) {
        showEventInRow(*EventGrid, r, *s.eventOfRow(r));
        EventGrid->setCellTextColor(eventgrid::TimeColumn, r, QColor());
    }
    showCurrentRow(s.row());
}

// The one place the grid's current row is set: it follows the launcher's
// pointer, and only here is the grid allowed to move it.
void TMainForm::showCurrentRow(int pointer)
{
    const int row = std::clamp(pointer, 1, EventGrid->rowCount() - 1);
    if (EventGrid->row() == row)
        return;
    EventGrid->setTag(1);
    EventGrid->setRow(row);
    EventGrid->setTag(0);
}

void TMainForm::EventGridSelectCell(int /*col*/, int /*row*/, bool &canSelect)
{
    if (EventGrid->tag() == 0)
        canSelect = false;
}

// The operator's buttons: written to the history, then done.
void TMainForm::cmd_skipClick()
{
    m_launcher->skip(platform::Clock::now(), true);
}

void TMainForm::cmd_holdClick()
{
    m_launcher->hold(platform::Clock::now(), true);
}

void TMainForm::cmd_runClick()
{
    m_launcher->run(platform::Clock::now(), true);
}

void TMainForm::setLit(int16_t mode)
{
    NextEventTime->setLitColor(mode == MODE_HOLD ? platform::colors::clRed : platform::colors::clLime);
}

void TMainForm::Smiley1Click()
{
    ConfigClick();
}

// The dialog edits the launcher's table; the launcher saves it, or reads the
// file again, and lists today.
void TMainForm::ConfigClick()
{
    TEventArray &table = m_launcher->beginEdit(platform::Clock::now());
    bool accepted = false;
    TLauncher::EditedOptions options;
    try {
        TConfForm dialog(this, table);
        dialog.setHistory(m_launcher->history().newestFirst(HistoryLinesShown));
        accepted = dialog.exec() == QDialog::Accepted;
        options = {dialog.holdOption(), dialog.resumeOption(), dialog.quarnPathText()};
    } catch (...) {
        m_launcher->abandonEdit(platform::Clock::now());
        throw;
    }
    if (accepted)
        m_launcher->acceptEdit(platform::Clock::now(), options);
    else
        m_launcher->cancelEdit(platform::Clock::now());
}

void TMainForm::raiseWindow()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // An open dialog (the splash, too) stays in front of the window it belongs to.
    if (QWidget *dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

QWindow *TMainForm::frontWindow() const
{
    const QWidget *dialog = QApplication::activeModalWidget();
    return dialog ? dialog->windowHandle() : windowHandle();
}

void TMainForm::openConfiguration()
{
    // After the caller's reply has gone: the configuration runs a modal
    // dialog, and the caller must not wait for the operator to close it.
    QTimer::singleShot(0, this, [this] {
        if (!QApplication::activeModalWidget() && !m_closing)
            guarded([this] { Smiley1Click(); });
    });
}

QString TMainForm::modalDialogTitle() const
{
    const QWidget *dialog = QApplication::activeModalWidget();
    return dialog ? dialog->windowTitle() : QString();
}

void TMainForm::showNotice(const QString &text)
{
    qWarning("%s", qPrintable(text));
    if (!messageBoxesShown())
        return;
    // Not modal: the schedule keeps ticking while the message is up.
    auto *box = new QMessageBox(QMessageBox::Warning, noticeTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void TMainForm::NextEventUpdate(const TSchedule::Next &next)
{
    switch (next.state) {
    case TSchedule::NextState::None:
    case TSchedule::NextState::Damaged: // shown as no event; it never comes due
        NextEventTime->setCaption(NoEventCaption);
        break;
    case TSchedule::NextState::WaitingForProgram:
        NextEventTime->setCaption(next.text);
        pnl_eventday->setCaption(WaitingCaption);
        break;
    case TSchedule::NextState::At:
        NextEventTime->setCaption(next.text);
        pnl_eventday->setCaption(DaysOfWeek[size_t(next.weekday)]);
        break;
    }
}

// A row that did not run and was passed over: its time stays red for the
// rest of the day.
void TMainForm::markPassedRow(int row)
{
    if (row > 0 && row < EventGrid->rowCount())
        EventGrid->setCellTextColor(eventgrid::TimeColumn, row, Qt::red);
}

// The LED clock's tick: the day's name and, every sixth tick, a new mood.
// The schedule ticks on the launcher's own heartbeat.
void TMainForm::SystemTimeTimer()
{
    if (m_closing || !m_launcher)
        return;
    pnl_today->setCaption(DaysOfWeek[size_t(moments::weekdayOf(platform::Clock::now().date()))]);
    Count = int16_t(Count + 1);
    if (Count > 5) {
        Smiley1->setMood(TMood(platform::Random::next(6)));
        Count = 0;
    }
}
