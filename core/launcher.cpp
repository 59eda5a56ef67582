#include "launcher.h"

#include "core/moments.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/shellerror.h"
#include "store/eventtext.h"
#include "store/historylog.h"

TLauncher::TLauncher(const TEventArray *table, const Options &options, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_options(options)
{
    m_schedule.setTable(m_table);
    m_history = std::make_unique<TEventHistory>(m_options.historyPath.isEmpty() ? THistoryLog::defaultPath()
                                                                                : m_options.historyPath);
    m_history->setFailureReport([this](const QString &message) { emit notice(message); });
    m_history->setObserver([this](const QDateTime &when, const QString &dueText, const QString &description,
                                  const QString &outcome) { emit outcomeWritten(when, dueText, description, outcome); });

    platform::Desktop *desktop = &platform::desktop();
    connect(desktop, &platform::Desktop::instanceFinished, this,
            [this](uint16_t instance, const platform::ProgramEnd &end) {
                reportingFailures([&] { programFinished(instance, end); });
            });
    connect(desktop, &platform::Desktop::sessionEnded, this,
            [this](uint16_t instance) { reportingFailures([&] { sessionEnded(instance); }); });
    connect(desktop, &platform::Desktop::closeEscalated, this,
            [this](uint16_t instance, const platform::CloseOutcome &outcome) {
                reportingFailures([&] { closeEscalated(instance, outcome); });
            });
    connect(desktop, &platform::Desktop::rebootAnswered, this, [this](bool accepted, const QString &detail) {
        reportingFailures([&] { rebootAnswered(accepted, detail); });
    });
}

TLauncher::~TLauncher() = default;

// What the desktop tells comes from the event loop, where no exception may
// go: a failure becomes a notice and the schedule goes on.
void TLauncher::reportingFailures(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        emit notice(QString::fromLocal8Bit(e.what()));
    }
}

void TLauncher::start(const QDateTime &now)
{
    m_schedule.start(now);
    m_previousRunEnd = m_history->lastWritten();
}

void TLauncher::beginRunning(const QDateTime &now)
{
    if (m_table && m_table->count() > 0) {
        setMode(MODE_RUN, now);
        goOnFromClock(m_previousRunEnd, TSchedule::MissReason::BeforeStartUp);
        updateNext(now);
    } else {
        setMode(MODE_HOLD, now);
    }
}

void TLauncher::setMode(int16_t mode, const QDateTime &now)
{
    m_schedule.setMode(mode, now);
    emit modeChanged(mode);
}

void TLauncher::unlist()
{
    m_reportedDamaged.clear();
    m_schedule.unlist();
}

void TLauncher::listToday(const QDateTime &now)
{
    const int16_t day = int16_t(moments::weekdayOf(now.date()));
    const bool complete = m_schedule.listDay(day, now.date());
    setMissedRow(0);
    emit listingChanged();
    if (!complete && !m_reportedOverflow) {
        m_reportedOverflow = true;
        emit notice(QStringLiteral("%1 has more than %2 events; only the first %2 are listed and run.")
                        .arg(DaysOfWeek[size_t(std::clamp<int>(day, 1, 7))])
                        .arg(int(MAX_EVENTS)));
    }
    emit currentRowChanged(m_schedule.row());
}

void TLauncher::skip(const QDateTime &now, bool byOperator)
{
    if (byOperator)
        m_history->byOperator(now, m_schedule.currentEvent(), QStringLiteral("Skip"));
    moveOn(now);
    updateNext(now);
}

void TLauncher::hold(const QDateTime &now, bool byOperator)
{
    if (byOperator)
        m_history->byOperator(now, m_schedule.currentEvent(), QStringLiteral("Hold"));
    setMode(MODE_HOLD, now);
}

void TLauncher::run(const QDateTime &now, bool byOperator)
{
    if (byOperator)
        m_history->byOperator(now, m_schedule.currentEvent(), QStringLiteral("Run"));
    setMode(MODE_RUN, now);
}

bool TLauncher::runNow(int row, const QDateTime &now)
{
    if (row < 1 || row > m_schedule.todaysNum())
        return false;
    const TEvent event = *m_schedule.eventOfRow(row);
    m_history->byOperator(now, &event, QStringLiteral("Run now"));
    carryOut(event, now);
    return true;
}

bool TLauncher::skipNext(int row, const QDateTime &now)
{
    if (row < 1 || row > m_schedule.todaysNum())
        return false;
    if (row == m_schedule.row()) {
        m_history->byOperator(now, m_schedule.eventOfRow(row), QStringLiteral("Skip next"));
        moveOn(now);
        updateNext(now);
        return true;
    }
    m_history->byOperator(now, m_schedule.eventOfRow(row), QStringLiteral("Skip next"));
    m_skipOnce.push_back(m_schedule.identityOfRow(row));
    return true;
}

void TLauncher::moveOn(const QDateTime &now)
{
    m_schedule.moveOn(now);
    emit currentRowChanged(m_schedule.row());
}

void TLauncher::beginConfiguration(const QDateTime &now)
{
    setMode(MODE_HOLD, now);
    m_configuring = true;
    m_configurationOpened = now;
    m_schedule.beginConfiguration(now);
}

void TLauncher::endConfiguration(const QDateTime &now, bool shown, bool completed)
{
    const QDateTime opened = m_configurationOpened;
    m_configuring = false;
    m_schedule.endConfiguration(now);
    listToday(now);
    if (completed && !HoldConfig && m_table && m_table->count() > 0) {
        setMode(MODE_RUN, now);
        // At start-up (the command line's CONFIG) the launcher goes on from
        // its last run; later, from the dialog's opening.
        if (shown)
            goOnFromClock(opened, TSchedule::MissReason::DuringConfiguration);
        else
            goOnFromClock(m_previousRunEnd, TSchedule::MissReason::BeforeStartUp);
        updateNext(now);
    }
}

void TLauncher::reportDamagedTime(int position, const TEvent &event)
{
    if (!m_reportedDamaged.insert(position).second)
        return;
    emit notice(QStringLiteral("The event \"%1\" has the time \"%2\", which is not HH:MM:SS. "
                               "It will not run; skip it, or correct it in the configuration.")
                    .arg(event.Desc.toQString(), event.Time.toQString()));
}

void TLauncher::updateNext(const QDateTime &now)
{
    const TSchedule::Next &next = m_schedule.updateNext(now);
    if (next.state == TSchedule::NextState::Damaged)
        reportDamagedTime(next.position, *m_table->at(next.position));
    emit nextChanged(next);
}

// While the next event's second has passed without it running, and it will
// not be caught up, its row's time is red and the display says so.
void TLauncher::showMissed(const QDateTime &now)
{
    const bool missed = writeDownMiss(now);
    setMissedRow(missed ? m_schedule.row() : 0);
}

void TLauncher::setMissedRow(int row)
{
    if (row == m_missedRow)
        return;
    m_missedRow = row;
    emit missedRowChanged(row);
}

// Whether the next event is missed; the history has it, once a day.
bool TLauncher::writeDownMiss(const QDateTime &now)
{
    const std::optional<TSchedule::MissReason> miss = m_schedule.missed(now);
    if (miss && m_schedule.firstReportOfMiss(now))
        m_history->notRun(now, *m_schedule.currentEvent(), *miss);
    return miss.has_value();
}

// At a change of day the next event of the day ending did not run, unless it
// was already written down as missed.
void TLauncher::noteDayEnding(const QDateTime &now)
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
bool TLauncher::goOnFromClock(const QDateTime &since, TSchedule::MissReason passedBecause)
{
    if (ResumeByClock != 1 || m_schedule.todaysNum() <= 0)
        return false;
    const QDateTime now = platform::Clock::now();
    const auto ranBefore = m_history->ranOn(now.date());
    const auto ranInAnEarlierRun = [this, &ranBefore](int row) {
        const TEvent &e = *m_table->at(m_schedule.positionOfRow(row));
        return ranBefore.count({eventTimeText(e), THistoryLog::asField(e.Desc.toQString())}) > 0;
    };
    const TSchedule::ResumePlan plan
        = m_schedule.planResume(now, since.isValid() ? moments::wallClock(since) : QDateTime(), ranInAnEarlierRun);
    for (const int row : plan.passed)
        m_history->notRun(now, *m_table->at(m_schedule.positionOfRow(row)), passedBecause);
    for (const int row : plan.catchUp) {
        m_schedule.pointAt(row);
        m_schedule.recordRunOfRow(row, *plan.moments[size_t(row - 1)]);
        carryOut(TEvent(*m_table->at(m_schedule.positionOfRow(row))), now);
        if (m_closing)
            return true;
    }
    m_schedule.goOnFrom(plan, now);
    emit currentRowChanged(m_schedule.row());
    return true;
}

void TLauncher::tick(const QDateTime &first)
{
    if (m_closing)
        return;
    const std::optional<QDateTime> jumpedFrom = m_schedule.noteTick(first);

    // A change of day: any other date than the listed one, forward or back.
    // While the configuration dialog edits the table the day is not listed
    // anew: that waits for the dialog's end, which lists today in any case.
    if (m_table && !m_configuring && m_schedule.dayChanged(first.date())) {
        noteDayEnding(first);
        listToday(first);
        updateNext(first);
    }
    // A jump of the wall clock (set, resumed from sleep, the daylight-saving
    // gap): with "Go on from the clock", from where the clock now stands.
    if (jumpedFrom && m_table && !m_configuring && m_schedule.mode() != MODE_HOLD
        && goOnFromClock(*jumpedFrom, TSchedule::MissReason::BusyOrAsleep)) {
        if (m_closing)
            return;
        updateNext(first);
    }

    const QDateTime now = platform::Clock::now();
    if (m_schedule.mode() == MODE_HOLD) {
        updateNext(now);
    } else if (m_schedule.dueAt(now) != TSchedule::Due::No) {
        processEvent(now);
    }
    if (!m_closing)
        showMissed(now);
}

void TLauncher::processEvent(const QDateTime &now)
{
    const TEvent *current = m_schedule.currentEvent();
    if (!current)
        return;
    const TEvent E = *current;

    // Remember what ran, and when it was due, before anything can fail.
    m_schedule.recordRun(now);
    const auto skipped = std::find(m_skipOnce.begin(), m_skipOnce.end(), m_schedule.identityOfRow(m_schedule.row()));
    if (skipped != m_skipOnce.end()) {
        m_skipOnce.erase(skipped);
        m_history->skippedOnce(now, E);
    } else {
        carryOut(E, now);
    }
    if (m_closing)
        return;
    moveOn(now);
    updateNext(now);
}

// What an event does, by its action.
void TLauncher::carryOut(const TEvent &E, const QDateTime &now)
{
    switch (E.Action) {
    case CMD_LAUNCH:
        launch(E, now);
        break;
    case CMD_CLOSE:
        closeLaunched(E, now);
        break;
    case CMD_NOTIFY:
        platform::desktop().notify(m_options.noticeTitle, E.FileName.toQString());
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
        emit exitRequested();
        break;
    default:
        break;
    }
}

void TLauncher::launch(const TEvent &event, const QDateTime &now)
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
                              showCmd, nullptr);
    const uint16_t instance = entry->HWnd;
    m_hwnds.append(std::move(entry));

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
void TLauncher::dropEndedPrograms()
{
    for (int i = m_hwnds.count() - 1; i >= 0; --i)
        if (!platform::desktop().isInstanceRunning(m_hwnds.at(i)->HWnd))
            m_hwnds.remove(m_hwnds.at(i));
}

void TLauncher::closeLaunched(const TEvent &event, const QDateTime &now)
{
    dropEndedPrograms();
    TProgHandle *match = m_hwnds.findByDesc(event.FileName);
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
        updateNext(now);
    m_hwnds.remove(match);
}

void TLauncher::programFinished(uint16_t instance, const platform::ProgramEnd &end)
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

void TLauncher::sessionEnded(uint16_t instance)
{
    m_launched.erase(instance);
    if (m_closing || instance == 0)
        return;
    // A wait-for row counts from here; the pointer stays where it is.
    if (m_schedule.programEnded(instance))
        updateNext(platform::Clock::now());
}

void TLauncher::closeEscalated(uint16_t instance, const platform::CloseOutcome &outcome)
{
    const auto it = m_launched.find(instance);
    if (it != m_launched.end())
        m_history->closedLater(platform::Clock::now(), it->second.dueText, it->second.description, outcome);
}

void TLauncher::rebootAnswered(bool accepted, const QString &detail)
{
    m_history->restartAnswered(platform::Clock::now(), m_restartAskedBy.dueText, m_restartAskedBy.description,
                               accepted ? detail : QStringLiteral("refused: ") + detail);
}
