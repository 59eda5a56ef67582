#include "mainform.h"

#include "app/controlinterface.h"
#include "app/errorreport.h"
#include "core/moments.h"
#include "config/confform.h"
#include "controls/bevelpanel.h"
#include "controls/button.h"
#include "controls/creditslines.h"
#include "controls/eventgrid.h"
#include "store/eventtext.h"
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
#include "platform/colors.h"
#include "platform/desktop.h"
#include "platform/random.h"
#include "platform/shellerror.h"
#include "store/historylog.h"
#include "store/configsave.h"
#include "store/datafile.h"
#include "store/settingsfile.h"

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QCloseEvent>
#include <QScopeGuard>
#include <QShowEvent>

TMainForm *MainForm = nullptr;

const QString MainFormCaption = QStringLiteral("Kestrion Media Quillmoor Launcher v0.96");

namespace {

const QString NoEventCaption = QStringLiteral("**:**:**");
const QString NoDayCaption = QStringLiteral("None");
// Instead of a weekday while a wait-for row waits for a program to end, and
// while the next event's second has passed unrun; the status on the bus
// says the same.
const QString &WaitingCaption = control::WeekdayWaiting;
const QString &MissedCaption = control::WeekdayMissed;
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

int today()
{
    return moments::weekdayOf(platform::Clock::now().date());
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
    // What the original showed for the minimised program: the application's title.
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
    connect(cmd_skip, &QPushButton::clicked, this, [this] { guarded([this] { operatorSkip(); }); });
    connect(cmd_hold, &QPushButton::clicked, this, [this] { guarded([this] { operatorHold(); }); });
    connect(cmd_run, &QPushButton::clicked, this, [this] { guarded([this] { operatorRun(); }); });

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

    platform::Desktop *desktop = &platform::desktop();
    connect(desktop, &platform::Desktop::instanceFinished, this,
            [this](uint16_t instance, const platform::ProgramEnd &end) {
                guarded([this, instance, &end] { programFinished(instance, end); });
            });
    connect(desktop, &platform::Desktop::sessionEnded, this,
            [this](uint16_t instance) { guarded([this, instance] { sessionEnded(instance); }); });
    connect(desktop, &platform::Desktop::closeEscalated, this,
            [this](uint16_t instance, const platform::CloseOutcome &outcome) {
                guarded([this, instance, &outcome] { closeEscalated(instance, outcome); });
            });
    connect(desktop, &platform::Desktop::rebootAnswered, this, [this](bool accepted, const QString &detail) {
        guarded([this, accepted, &detail] { rebootAnswered(accepted, detail); });
    });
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
    m_schedule.start(platform::Clock::now());
    m_history = std::make_unique<TEventHistory>(m_options.historyPath.isEmpty() ? THistoryLog::defaultPath()
                                                                                : m_options.historyPath);
    m_history->setFailureReport([this](const QString &message) { showNotice(message); });
    m_previousRunEnd = m_history->lastWritten();

    ExePath = m_options.exePath.isEmpty() ? DataFile::defaultDir() : m_options.exePath;
    if (!ExePath.endsWith(QLatin1Char('/')))
        ExePath += QLatin1Char('/');

    if (m_options.showSplash) {
        TSplash splash(this);
        splash.exec();
    }

    // An error skips the remaining steps; the window is still shown.
    // An unreadable settings file is reported and leaves the defaults; the
    // schedule still loads.
    guarded([this] { SettingsFile::load(settingsPath()); });

    guarded([this] {
        setUpEventGrid(*EventGrid);

        m_events = std::make_unique<TEventArray>();
        m_hwnds = std::make_unique<THwndArray>();
        m_schedule.setTable(m_events.get());

        ReadDataFile(1);
        if (m_events->count() > 0)
            DisplayEvents(int16_t(today()));

        Credits->SetRunning(true);

        ComLine = 0;
        if (!m_options.arguments.isEmpty() && m_options.arguments.first().toUpper().contains(QStringLiteral("CONFIG"))) {
            ComLine = 1;
            Smiley1Click();
        }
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
        m_closing = true;
        emit closed();
    }
}

void TMainForm::FormShow()
{
    if (ComLine == 1)
        return;
    if (m_events && m_events->count() > 0) {
        m_schedule.setMode(MODE_RUN, platform::Clock::now());
        goOnFromClock(m_previousRunEnd, TSchedule::MissReason::BeforeStartUp);
        NextEventUpdate();
    } else {
        m_schedule.setMode(MODE_HOLD, platform::Clock::now());
        setLit(false);
    }
}

void TMainForm::FormDestroy()
{
    m_schedule.setTable(nullptr);
    m_events.reset();
    m_hwnds.reset();
}

void TMainForm::ReadDataFile(uint8_t Dup)
{
    if (!m_events)
        m_events = std::make_unique<TEventArray>();
    if (!m_hwnds)
        m_hwnds = std::make_unique<THwndArray>();
    m_schedule.setTable(m_events.get());
    m_reportedDamaged.clear();
    // The listing describes the table being replaced; until it is made
    // again no tick may reach the table through it, also when the read fails.
    m_schedule.unlist();
    DataFile::read(dataPath(), Dup == 1, *m_events);
}

void TMainForm::DisplayEvents(int16_t DayNum)
{
    const bool complete = m_schedule.listDay(DayNum, platform::Clock::now().date());
    const int16_t rows = m_schedule.todaysNum();
    markMissedRow(0);
    setEventRowCount(*EventGrid, rows);
    for (int r = 1; r <= rows; ++r)
        showEventInRow(*EventGrid, r, *m_events->at(m_schedule.positionOfRow(r)));
    if (!complete && !m_reportedOverflow) {
        m_reportedOverflow = true;
        showNotice(QStringLiteral("%1 has more than %2 events; only the first %2 are listed and run.")
                       .arg(DaysOfWeek[size_t(std::clamp<int>(DayNum, 1, 7))])
                       .arg(int(MAX_EVENTS)));
    }
    showCurrentRow();
}

// The one place the grid's current row is set: it follows the schedule's
// pointer, and only here is the grid allowed to move it.
void TMainForm::showCurrentRow()
{
    const int row = std::clamp(m_schedule.row(), 1, EventGrid->rowCount() - 1);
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

void TMainForm::cmd_skipClick()
{
    m_schedule.moveOn(platform::Clock::now());
    showCurrentRow();
    NextEventUpdate();
}

void TMainForm::operatorSkip()
{
    m_history->byOperator(platform::Clock::now(), m_schedule.currentEvent(), QStringLiteral("Skip"));
    cmd_skipClick();
}

void TMainForm::operatorHold()
{
    m_history->byOperator(platform::Clock::now(), m_schedule.currentEvent(), QStringLiteral("Hold"));
    cmd_holdClick();
}

void TMainForm::operatorRun()
{
    m_history->byOperator(platform::Clock::now(), m_schedule.currentEvent(), QStringLiteral("Run"));
    cmd_runClick();
}

void TMainForm::cmd_holdClick()
{
    m_schedule.setMode(MODE_HOLD, platform::Clock::now());
    setLit(false);
}

void TMainForm::cmd_runClick()
{
    m_schedule.setMode(MODE_RUN, platform::Clock::now());
    setLit(true);
}

void TMainForm::setLit(bool running)
{
    NextEventTime->setLitColor(running ? platform::colors::clLime : platform::colors::clRed);
}

void TMainForm::Smiley1Click()
{
    const QDateTime opened = platform::Clock::now();
    m_schedule.setMode(MODE_HOLD, opened);
    ConfigClick();
    DisplayEvents(int16_t(today()));
    if (!HoldConfig && m_events->count() > 0) {
        m_schedule.setMode(MODE_RUN, platform::Clock::now());
        // At start-up (the command line's CONFIG) the launcher goes on from
        // its last run; later, from the dialog's opening.
        if (m_shown)
            goOnFromClock(opened, TSchedule::MissReason::DuringConfiguration);
        else
            goOnFromClock(m_previousRunEnd, TSchedule::MissReason::BeforeStartUp);
        NextEventUpdate();
    }
}

void TMainForm::ConfigClick()
{
    m_configuring = true;
    m_schedule.beginConfiguration(platform::Clock::now());
    const auto done = qScopeGuard([this] {
        m_configuring = false;
        m_schedule.endConfiguration(platform::Clock::now());
    });
    ReadDataFile(0);
    m_schedule.unlist();
    TConfForm dialog(this, *m_events);
    dialog.setHistory(m_history->newestFirst(HistoryLinesShown));
    if (dialog.exec() == QDialog::Accepted)
        SaveConfiguration(dataPath(), settingsPath(), *m_events, dialog.holdOption(), dialog.resumeOption(),
                          dialog.quarnPathText());
    else
        ReadDataFile(1);
    DisplayEvents(int16_t(today()));
}

void TMainForm::reportDamagedTime(int position, const TEvent &event)
{
    if (!m_reportedDamaged.insert(position).second)
        return;
    showNotice(QStringLiteral("The event \"%1\" has the time \"%2\", which is not HH:MM:SS. "
                              "It will not run; skip it, or correct it in the configuration.")
                   .arg(event.Desc.toQString(), event.Time.toQString()));
}

void TMainForm::showNotice(const QString &text)
{
    qWarning("%s", qPrintable(text));
    if (!messageBoxesShown())
        return;
    // Not modal: the schedule keeps ticking while the message is up.
    auto *box = new QMessageBox(QMessageBox::Warning, ApplicationTitle, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void TMainForm::NextEventUpdate()
{
    const TSchedule::Next &next = m_schedule.updateNext(platform::Clock::now());
    switch (next.state) {
    case TSchedule::NextState::None:
        NextEventTime->setCaption(NoEventCaption);
        break;
    case TSchedule::NextState::Damaged:
        // Shown as no event; it never comes due.
        reportDamagedTime(next.position, *m_events->at(next.position));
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

// While the next event's second has passed without it running, and it will
// not be caught up, the day panel says so and its row's time is red.
void TMainForm::showMissed(const QDateTime &now)
{
    const bool missed = writeDownMiss(now);
    markMissedRow(missed ? m_schedule.row() : 0);
    if (missed)
        pnl_eventday->setCaption(MissedCaption);
}

// The row whose time is drawn red; 0 for none.
void TMainForm::markMissedRow(int row)
{
    if (row == m_missedRow)
        return;
    if (m_missedRow > 0 && m_missedRow < EventGrid->rowCount())
        EventGrid->setCellTextColor(eventgrid::TimeColumn, m_missedRow, QColor());
    if (row > 0)
        EventGrid->setCellTextColor(eventgrid::TimeColumn, row, Qt::red);
    m_missedRow = row;
}

// Whether the next event is missed; the history has it, once a day.
bool TMainForm::writeDownMiss(const QDateTime &now)
{
    const std::optional<TSchedule::MissReason> miss = m_schedule.missed(now);
    if (miss && m_schedule.firstReportOfMiss(now))
        m_history->notRun(now, *m_schedule.currentEvent(), *miss);
    return miss.has_value();
}

// At a change of day the next event of the day ending did not run, unless it
// was already written down as missed.
void TMainForm::noteDayEnding(const QDateTime &now)
{
    const TEvent *e = m_schedule.currentEvent();
    if (!e || writeDownMiss(now))
        return;
    const TSchedule::NextState state = m_schedule.next().state;
    if (state == TSchedule::NextState::WaitingForProgram
        || (state == TSchedule::NextState::At && m_schedule.dueAt(now) == TSchedule::Due::No
            && moments::weekDiff(moments::momentOf(now), m_schedule.nextMoment()) < 0))
        m_history->notRunDayEnded(now, *e);
}

// With "Go on from the clock" set: the forced rows whose moment passed since
// then run once, in row order, the unforced ones are written down as not
// run, and the schedule goes on from the first row still ahead.
bool TMainForm::goOnFromClock(const QDateTime &since, TSchedule::MissReason passedBecause)
{
    if (ResumeByClock != 1 || m_schedule.todaysNum() <= 0)
        return false;
    const QDateTime now = platform::Clock::now();
    const auto ranBefore = m_history->ranOn(now.date());
    const auto ranInAnEarlierRun = [this, &ranBefore](int row) {
        const TEvent &e = *m_events->at(m_schedule.positionOfRow(row));
        return ranBefore.count({eventTimeText(e), THistoryLog::asField(e.Desc.toQString())}) > 0;
    };
    const TSchedule::ResumePlan plan
        = m_schedule.planResume(now, since.isValid() ? moments::wallClock(since) : QDateTime(), ranInAnEarlierRun);
    for (const int row : plan.passed)
        m_history->notRun(now, *m_events->at(m_schedule.positionOfRow(row)), passedBecause);
    for (const int row : plan.catchUp) {
        m_schedule.pointAt(row);
        m_schedule.recordRunOfRow(row, *plan.moments[size_t(row - 1)]);
        carryOut(TEvent(*m_events->at(m_schedule.positionOfRow(row))), now);
        if (m_closing)
            return true;
    }
    m_schedule.goOnFrom(plan, now);
    showCurrentRow();
    return true;
}

void TMainForm::SystemTimeTimer()
{
    if (m_closing)
        return;
    const QDateTime first = platform::Clock::now();
    const std::optional<QDateTime> jumpedFrom = m_schedule.noteTick(first);

    // 1. Change of day: any other date than the listed one, forward or back.
    // While the configuration dialog edits the table the day is not listed
    // anew: that waits for the dialog's end, which lists today in any case.
    if (m_events && !m_configuring && m_schedule.dayChanged(first.date())) {
        noteDayEnding(first);
        DisplayEvents(int16_t(today()));
        NextEventUpdate();
    }
    // A jump of the wall clock (set, resumed from sleep, the daylight-saving
    // gap): with "Go on from the clock", from where the clock now stands.
    if (jumpedFrom && m_events && !m_configuring && m_schedule.mode() != MODE_HOLD
        && goOnFromClock(*jumpedFrom, TSchedule::MissReason::BusyOrAsleep)) {
        if (m_closing)
            return;
        NextEventUpdate();
    }

    // 2, 3. The present moment and today's name.
    const QDateTime now = platform::Clock::now();
    pnl_today->setCaption(DaysOfWeek[size_t(moments::weekdayOf(now.date()))]);

    // 4, 5. Hold, or run what is due.
    if (m_schedule.mode() == MODE_HOLD) {
        setLit(false);
        NextEventUpdate();
    } else {
        setLit(true);
        if (m_schedule.dueAt(now) != TSchedule::Due::No)
            ProcessEvent(now);
    }
    if (!m_closing)
        showMissed(now);

    // 6. A new mood every sixth tick.
    Count = int16_t(Count + 1);
    if (Count > 5) {
        Smiley1->setMood(TMood(platform::Random::next(6)));
        Count = 0;
    }
}

void TMainForm::ProcessEvent(const QDateTime &now)
{
    const TEvent *current = m_schedule.currentEvent();
    if (!current)
        return;
    const TEvent E = *current;

    // Remember what ran, and when it was due, before anything can fail.
    m_schedule.recordRun(now);
    carryOut(E, now);
    if (m_closing)
        return;
    cmd_skipClick();
    NextEventUpdate();
}

// What an event does, by its action.
void TMainForm::carryOut(const TEvent &E, const QDateTime &now)
{
    switch (E.Action) {
    case CMD_LAUNCH:
        launch(E, now);
        break;
    case CMD_CLOSE:
        closeLaunched(E, now);
        break;
    case CMD_NOTIFY:
        platform::desktop().notify(ApplicationTitle, E.FileName.toQString());
        m_history->notificationShown(now, E);
        break;
    case CMD_MAINTENANCE:
        m_history->maintenance(now, E);
        break;
    case CMD_REBOOT:
        m_history->restartAsked(now, E);
        m_restartAskedBy = {eventTimeText(E), E.Desc.toQString(), false};
        platform::desktop().rebootSystem();
        break;
    case CMD_EXIT:
        m_history->exited(now, E);
        m_closing = true;
        close();
        break;
    default:
        break;
    }
}

void TMainForm::launch(const TEvent &event, const QDateTime &now)
{
    int16_t showCmd = SW_SHOW;
    if (event.View == VIEW_MIN)
        showCmd = SW_SHOWMINIMIZED;
    else if (event.View == VIEW_MAX)
        showCmd = SW_SHOWMAXIMIZED;

    dropEndedPrograms();
    auto entry = std::make_unique<TProgHandle>();
    entry->Desc = event.Desc;
    entry->HWnd = ExecuteFile(event.FileName.toQString(), event.Params.toQString(), event.WorkDir.toQString(),
                              showCmd, this);
    const uint16_t instance = entry->HWnd;
    m_hwnds->append(std::move(entry));

    const QString description = event.Desc.toQString();
    if (instance <= platform::kLastShellError) {
        // Nobody reads standard error of a launcher started from the menu:
        // the history and a notification say it too, one per event.
        const QString reason = platform::shellErrorText(instance);
        qWarning("QmLaunch: \"%s\" could not start \"%s\": %s", qPrintable(description),
                 qPrintable(event.FileName.toQString()), qPrintable(reason));
        m_history->couldNotStart(now, event, reason);
        platform::desktop().notify(QStringLiteral("\"%1\" could not start").arg(description),
                                   QStringLiteral("%1: %2").arg(event.FileName.toQString(), reason), description);
        return;
    }
    m_history->started(now, event, platform::desktop().processId(instance));
    m_launched[instance] = {eventTimeText(event), description, false};

    // "Wait until program has finished": only a started program is awaited.
    // The pointer moves on at once all the same; what waits is the count of
    // the wait-for rows.
    if (event.Wait == 1 && platform::desktop().isInstanceRunning(instance))
        m_schedule.awaitProgram(instance);
}

// Entries of failed launches and of programs that have ended can close
// nothing. Dropping them keeps the list to running programs: a close event
// reaches the oldest program of its description that still runs, the list
// does not grow over weeks, and an instance handle the platform hands out
// again is never taken for an old launch.
void TMainForm::dropEndedPrograms()
{
    for (int i = m_hwnds->count() - 1; i >= 0; --i)
        if (!platform::desktop().isInstanceRunning(m_hwnds->at(i)->HWnd))
            m_hwnds->remove(m_hwnds->at(i));
}

void TMainForm::closeLaunched(const TEvent &event, const QDateTime &now)
{
    dropEndedPrograms();
    TProgHandle *match = m_hwnds->findByDesc(event.FileName);
    if (!match) {
        m_history->nothingToClose(now, event);
        return;
    }
    const uint16_t instance = match->HWnd;
    if (const auto it = m_launched.find(instance); it != m_launched.end())
        it->second.closedByUs = true;
    // The whole program: every window of its session, SIGTERM after a grace.
    const platform::CloseOutcome outcome = platform::desktop().closeInstance(instance);
    m_history->closed(now, event, outcome);
    // Closing the awaited program ends the wait.
    if (m_schedule.programEnded(instance))
        NextEventUpdate();
    m_hwnds->remove(match);
}

void TMainForm::programFinished(uint16_t instance, const platform::ProgramEnd &end)
{
    if (instance == 0)
        return;
    const auto it = m_launched.find(instance);
    if (it == m_launched.end())
        return;
    const QDateTime now = platform::Clock::now();
    m_history->ended(now, it->second.dueText, it->second.description, end);
    // A program the schedule closed has not failed, whatever its status.
    if (end.failed() && !it->second.closedByUs && !m_closing)
        platform::desktop().notify(QStringLiteral("\"%1\" failed").arg(it->second.description),
                                   QStringLiteral("The program %1.").arg(end.text()), it->second.description);
}

void TMainForm::sessionEnded(uint16_t instance)
{
    m_launched.erase(instance);
    if (m_closing || instance == 0)
        return;
    // A wait-for row counts from here; the pointer stays where it is.
    if (m_schedule.programEnded(instance))
        NextEventUpdate();
}

void TMainForm::closeEscalated(uint16_t instance, const platform::CloseOutcome &outcome)
{
    const auto it = m_launched.find(instance);
    if (it != m_launched.end())
        m_history->closedLater(platform::Clock::now(), it->second.dueText, it->second.description, outcome);
}

void TMainForm::rebootAnswered(bool accepted, const QString &detail)
{
    m_history->restartAnswered(platform::Clock::now(), m_restartAskedBy.dueText, m_restartAskedBy.description,
                               accepted ? detail : QStringLiteral("refused: ") + detail);
}
