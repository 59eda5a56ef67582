#include "launcher.h"

#include "core/moments.h"
#include "platform/boottime.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/shellerror.h"
#include "store/eventtext.h"
#include "store/historylog.h"
#include "store/ioerror.h"
#include "store/settingsfile.h"

#include <QCoreApplication>

TLauncher::TLauncher(const TEventArray *table, const Options &options, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_options(options)
{
    m_schedule.setTable(m_table);
    m_history = std::make_unique<TEventHistory>(m_options.historyPath.isEmpty() ? THistoryLog::defaultPath()
                                                                                : m_options.historyPath);
    m_history->setFailureReport([this](const QString &message) { emit notice(message); });
    m_history->setSchedule(m_options.scheduleKey);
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
    try {
        const QStringList held = SettingsFile::heldEvents(settingsPath(), m_options.scheduleKey);
        m_heldEvents = {held.begin(), held.end()};
    } catch (const EInOutError &e) {
        emit notice(QString::fromStdString(e.what()));
    }
    m_previousRunEnd = m_history->lastWritten();
    m_history->launcherStarted(now, m_options.version, QCoreApplication::applicationPid());
}

void TLauncher::stopped(const QDateTime &now, TEventHistory::Stop how, int signal)
{
    if (m_stopWritten)
        return;
    m_stopWritten = true;
    m_history->launcherStopped(now, how, signal);
}

void TLauncher::beginRunning(const QDateTime &now)
{
    setMode(m_table && m_table->count() > 0 ? MODE_RUN : MODE_HOLD, now);
    goOnFromStart(now);
}

// From start-up: the first row still ahead along the chain, the rows passed
// before it written down (or, with "Go on from the clock", the forced ones
// that no launcher ran caught up), the forced ones passed since start-up
// caught up.
void TLauncher::goOnFromStart(const QDateTime &now)
{
    m_fromStart = true;
    m_ranBefore = m_history->ranOn(now.date());
    if (!m_ranBefore->readError.isEmpty() && !m_reportedUnreadableHistory) {
        m_reportedUnreadableHistory = true;
        emit notice(QStringLiteral("The history %1 cannot be read, so what ran before this start is not known: "
                                   "no event missed while the launcher was stopped is caught up.")
                        .arg(m_history->path()));
    }
    m_schedule.positionAfter(m_schedule.startedAt(), {});
    emit currentRowChanged(m_schedule.row());
    advance(now);
    m_fromStart = false;
    updateNext(now);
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
    showListing(m_schedule.listDay(int16_t(moments::weekdayOf(now.date())), now.date()));
}

// The same day again, the table edited: the current event stays current.
void TLauncher::relistToday(const QDateTime &now)
{
    showListing(m_schedule.relistDay(int16_t(moments::weekdayOf(now.date())), now.date()));
}

void TLauncher::showListing(bool complete)
{
    const int16_t day = m_schedule.dayShown();
    emit listingChanged();
    // The rows passed today stay red, also when the table was edited.
    if (m_passedOn != m_schedule.dateShown()) {
        m_passed.clear();
        m_passedOn = m_schedule.dateShown();
    }
    for (int r = 1; r <= m_schedule.todaysNum(); ++r)
        if (std::find(m_passed.begin(), m_passed.end(), m_schedule.identityOfRow(r)) != m_passed.end())
            emit rowPassed(r);
    if (!complete && !m_reportedOverflow) {
        m_reportedOverflow = true;
        emit notice(QStringLiteral("%1 has more than %2 events; only the first %2 are listed and run.")
                        .arg(DaysOfWeek[size_t(std::clamp<int>(day, 1, 7))])
                        .arg(int(MAX_EVENTS)));
    }
    emit currentRowChanged(m_schedule.row());
}

void TLauncher::skip(const QDateTime &now, bool byOperator, const QString &client)
{
    if (byOperator)
        m_history->byOperator(now, m_schedule.currentEvent(), QStringLiteral("Skip"), {}, client);
    moveOn(now);
    updateNext(now);
}

void TLauncher::hold(const QDateTime &now, bool byOperator, const QString &client)
{
    // Holding again changes nothing, and writes nothing.
    if (byOperator && m_schedule.mode() == MODE_HOLD)
        return;
    if (byOperator)
        m_history->byOperator(now, m_schedule.currentEvent(), QStringLiteral("Hold"), {}, client);
    setMode(MODE_HOLD, now);
}

void TLauncher::run(const QDateTime &now, bool byOperator, const QString &client)
{
    if (byOperator && m_schedule.mode() == MODE_RUN)
        return;
    if (byOperator)
        m_history->byOperator(now, m_schedule.currentEvent(), QStringLiteral("Run"), {}, client);
    setMode(MODE_RUN, now);
}

bool TLauncher::runNow(int row, const QDateTime &now, const QString &client)
{
    if (row < 1 || row > m_schedule.todaysNum())
        return false;
    const TEvent event = *m_schedule.eventOfRow(row);
    m_history->byOperator(now, &event, QStringLiteral("Run now"), {}, client);
    carryOut(event, now);
    return true;
}

bool TLauncher::skipNext(int row, const QDateTime &now, const QString &client)
{
    if (row < 1 || row > m_schedule.todaysNum())
        return false;
    if (row == m_schedule.row()) {
        m_history->byOperator(now, m_schedule.eventOfRow(row), QStringLiteral("Skip next"), {}, client);
        moveOn(now);
        updateNext(now);
        return true;
    }
    m_history->byOperator(now, m_schedule.eventOfRow(row), QStringLiteral("Skip next"), {}, client);
    m_skipOnce.push_back(m_schedule.identityOfRow(row));
    return true;
}

bool TLauncher::runNowAt(int position, const QDateTime &now, const QString &client)
{
    if (!m_table || position < 0 || position >= m_table->count())
        return false;
    const TEvent event = *m_table->at(position);
    m_history->byOperator(now, &event, QStringLiteral("Run now"), {}, client);
    carryOut(event, now);
    return true;
}

QString TLauncher::settingsPath() const
{
    return m_options.settingsPath.isEmpty() ? SettingsFile::defaultPath() : m_options.settingsPath;
}

void TLauncher::saveHeldEvents() const
{
    SettingsFile::writeHeldEvents(settingsPath(), m_options.scheduleKey,
                                  QStringList(m_heldEvents.begin(), m_heldEvents.end()));
}

bool TLauncher::holdEvent(int position, const QDateTime &now, const QString &client)
{
    if (!m_table || position < 0 || position >= m_table->count())
        return false;
    const TEvent &event = *m_table->at(position);
    if (!m_heldEvents.insert(TEventHistory::eventIdentity(event)).second)
        return false;
    m_history->byOperator(now, &event, QStringLiteral("Hold event"), {}, client);
    saveHeldEvents();
    return true;
}

bool TLauncher::releaseEvent(int position, const QDateTime &now, const QString &client)
{
    if (!m_table || position < 0 || position >= m_table->count())
        return false;
    const TEvent &event = *m_table->at(position);
    if (m_heldEvents.erase(TEventHistory::eventIdentity(event)) == 0)
        return false;
    m_history->byOperator(now, &event, QStringLiteral("Run event"), {}, client);
    saveHeldEvents();
    return true;
}

bool TLauncher::isHeld(const TEvent &event) const
{
    return !m_heldEvents.empty() && m_heldEvents.count(TEventHistory::eventIdentity(event)) > 0;
}

bool TLauncher::skipPending(int row) const
{
    return row >= 1 && row <= m_schedule.todaysNum()
        && std::find(m_skipOnce.begin(), m_skipOnce.end(), m_schedule.identityOfRow(row)) != m_skipOnce.end();
}

// A held event's due moment passes it over, written down; it never holds
// back the rows after it.
bool TLauncher::passedAsHeld(const TEvent &event, int row, const QDateTime &now)
{
    if (!isHeld(event))
        return false;
    m_history->heldOver(now, event, identityOfRow(row));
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
    // What is left of today, should the day end while the dialog is open.
    m_dayLeftAtConfiguration.clear();
    for (const TSchedule::Miss &miss : m_schedule.dayEnding(now.date().addDays(1).startOfDay()))
        m_dayLeftAtConfiguration.emplace_back(*m_schedule.eventOfRow(miss.row), miss);
    // No tick reaches the table while it is edited.
    unlist();
}

void TLauncher::endConfiguration(const QDateTime &now, bool shown, bool completed)
{
    const QDateTime opened = m_configurationOpened;
    m_configuring = false;
    m_schedule.endConfiguration(now);
    const bool runs = completed && !HoldConfig && m_table && m_table->count() > 0;
    if (!shown) {
        // The start-up configuration: the schedule starts now.
        listToday(now);
        setMode(runs ? MODE_RUN : MODE_HOLD, now);
        goOnFromStart(now);
        return;
    }
    if (m_schedule.dateShown() != now.date()) {
        // Midnight passed while the dialog was open: the day that ended
        // keeps its lines, the new one starts as at any midnight.
        for (const auto &[event, miss] : m_dayLeftAtConfiguration)
            writeMiss(event, miss, now);
        m_dayLeftAtConfiguration.clear();
        listToday(now);
    } else {
        m_dayLeftAtConfiguration.clear();
        relistToday(now);
        if (!m_schedule.keptCurrentRow())
            m_schedule.positionAfter(now.date().startOfDay(), opened);
    }
    emit currentRowChanged(m_schedule.row());
    if (runs)
        setMode(MODE_RUN, now);
    advance(now);
    updateNext(now);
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

// A row of today that did not run: the history has it once a day, and its
// time stays red for the rest of the day.
void TLauncher::writeMiss(const TEvent &event, const TSchedule::Miss &miss, const QDateTime &now)
{
    if (miss.row > 0 && miss.row <= m_schedule.todaysNum()) {
        m_passed.push_back(m_schedule.identityOfRow(miss.row));
        emit rowPassed(miss.row);
    }
    TEvent identity = event;
    identity.Days.fill(0);
    const auto key = std::make_pair(identity, now.date());
    if (std::find(m_missesWritten.begin(), m_missesWritten.end(), key) != m_missesWritten.end())
        return;
    std::erase_if(m_missesWritten, [&now](const auto &k) { return k.second.daysTo(now.date()) > 1; });
    m_missesWritten.push_back(key);
    QString later;
    if (miss.laterRow > 0)
        later = m_schedule.eventOfRow(miss.laterRow)->Desc.toQString();
    m_history->notRun(now, event, miss.reason, identityOfRow(miss.row), later, miss.laterDue);
}

// The current row passed before this start: an earlier run of the launcher
// may have run it; with "Go on from the clock" a forced one that none ran
// is caught up once. False when it is still to be written down as not run.
bool TLauncher::handledFromHistory(const TSchedule::Miss &miss, const QDateTime &now)
{
    if (!m_fromStart || miss.reason != TSchedule::MissReason::BeforeStartUp)
        return false;
    if (!m_ranBefore || !m_ranBefore->readError.isEmpty())
        return true; // what ran is not known: nothing is caught up, nothing blamed
    const TEvent event = *m_schedule.eventOfRow(miss.row);
    if (m_ranBefore->contains(identityOfRow(miss.row), eventTimeText(event),
                              THistoryLog::asField(event.Desc.toQString())))
        return true;
    const QDateTime due = m_schedule.dueOfCurrentRow().value_or(QDateTime());
    const bool caughtUp = ResumeByClock == 1 && event.Force == 1 && due.isValid()
                          && (!m_previousRunEnd.isValid() || due > m_previousRunEnd)
                          && !(event.Action == CMD_REBOOT && bootedSince(due));
    if (!caughtUp)
        return false;
    m_schedule.recordRun(now);
    if (!passedAsHeld(event, miss.row, now))
        carryOut(event, now, miss.row);
    return true;
}

// What the history knows a listed row by, the same as the schedule does.
QString TLauncher::identityOfRow(int row) const
{
    if (row < 1 || row > m_schedule.todaysNum())
        return {};
    return TEventHistory::identityText(m_schedule.identityOfRow(row));
}

bool TLauncher::bootedSince(const QDateTime &moment) const
{
    const QDateTime boot = platform::bootTime();
    return boot.isValid() && boot > moment;
}

// Every tick: a change of day, then what is due.
void TLauncher::tick(const QDateTime &now)
{
    if (m_closing)
        return;
    m_schedule.noteTick(now);
    // While the configuration dialog edits the table the day is not listed
    // anew: that waits for the dialog's end, which lists today in any case.
    if (m_table && !m_configuring && m_schedule.dayChanged(now.date()))
        startNewDay(now);
    if (m_closing)
        return;
    if (!advance(now) && m_schedule.mode() == MODE_HOLD)
        updateNext(now);
}

// Any other date than the listed one, forward or back: what was left of the
// listed day did not run, and the new day starts from its first row.
void TLauncher::startNewDay(const QDateTime &now)
{
    for (const TSchedule::Miss &miss : m_schedule.dayEnding(now))
        writeMiss(*m_schedule.eventOfRow(miss.row), miss, now);
    listToday(now);
    updateNext(now);
}

// Runs, passes over or catches up the current row, as the clock says: at
// most one event runs in a tick; rows that passed unrun are written down
// and passed over at once. True when anything changed.
bool TLauncher::advance(const QDateTime &now)
{
    bool changed = false;
    for (int guard = 0; guard <= m_schedule.todaysNum() + 1 && !m_closing; ++guard) {
        const std::optional<TSchedule::Step> step = m_schedule.stepAt(now, m_schedule.mode() != MODE_HOLD);
        if (!step)
            break;
        changed = true;
        if (step->kind == TSchedule::Step::Kind::Run) {
            processEvent(now);
            return true;
        }
        if (step->kind == TSchedule::Step::Kind::Pass && !handledFromHistory(step->miss, now)) {
            writeMiss(*m_schedule.eventOfRow(step->miss.row), step->miss, now);
            // The rows between a waiting row and the later one that came due.
            for (int r = step->miss.row + 1; r < step->miss.laterRow; ++r)
                writeMiss(*m_schedule.eventOfRow(r),
                          {r, TSchedule::MissReason::PassedOver, step->miss.laterRow, step->miss.laterDue}, now);
        }
        if (m_closing)
            return true;
        if (step->miss.laterRow > 0)
            m_schedule.pointAt(step->miss.laterRow, now);
        else if (step->kind == TSchedule::Step::Kind::Pass)
            m_schedule.passOver(now);
        else
            m_schedule.moveOn(now);
        emit currentRowChanged(m_schedule.row());
    }
    if (changed && !m_closing)
        updateNext(now);
    return changed;
}

void TLauncher::processEvent(const QDateTime &now)
{
    const TEvent *current = m_schedule.currentEvent();
    if (!current)
        return;
    const TEvent E = *current;

    // Remember what ran, and when it was due, before anything can fail.
    const int row = m_schedule.row();
    m_schedule.recordRun(now);
    const auto skipped = std::find(m_skipOnce.begin(), m_skipOnce.end(), m_schedule.identityOfRow(row));
    if (skipped != m_skipOnce.end()) {
        m_skipOnce.erase(skipped);
        m_history->skippedOnce(now, E, identityOfRow(row));
    } else if (!passedAsHeld(E, row, now)) {
        carryOut(E, now, row);
    }
    if (m_closing)
        return;
    moveOn(now);
    updateNext(now);
}

// What an event does, by its action.
void TLauncher::carryOut(const TEvent &E, const QDateTime &now, int row)
{
    const QString id = identityOfRow(row);
    switch (E.Action) {
    case CMD_LAUNCH:
        launch(E, now, row);
        break;
    case CMD_CLOSE:
        closeLaunched(E, now, id);
        break;
    case CMD_NOTIFY:
        platform::desktop().notify(m_options.noticeTitle, E.FileName.toQString());
        m_history->notificationShown(now, E, id);
        break;
    case CMD_MAINTENANCE:
        m_history->maintenance(now, E, id);
        break;
    case CMD_REBOOT:
        m_history->restartAsked(now, E, id);
        m_restartAskedBy = {eventTimeText(E), E.Desc.toQString(), false, id, {}};
        platform::desktop().rebootSystem();
        break;
    case CMD_EXIT:
        m_history->exited(now, E, id);
        stopped(now, TEventHistory::Stop::ExitEvent);
        m_closing = true;
        emit exitRequested();
        break;
    default:
        break;
    }
}

void TLauncher::launch(const TEvent &event, const QDateTime &now, int row)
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
    const QString id = identityOfRow(row);
    if (instance <= platform::kLastShellError) {
        // Nobody reads standard error of a launcher started from the menu:
        // the history and a notification say it too, one per event.
        const QString reason = platform::shellErrorText(instance);
        qWarning("QmLaunch: \"%s\" could not start \"%s\": %s", qPrintable(description),
                 qPrintable(event.FileName.toQString()), qPrintable(reason));
        m_history->couldNotStart(now, event, reason, id);
        platform::desktop().notifyFailure(event.FileName.toQString(),
                                          QStringLiteral("\"%1\" could not start").arg(description),
                                          QStringLiteral("%1: %2").arg(event.FileName.toQString(), reason), description);
        return;
    }
    m_history->started(now, event, platform::desktop().processId(instance), id);
    m_launched[instance] = {eventTimeText(event), description, false, id, event.FileName.toQString()};

    // "Wait until program has finished": only a started program is awaited.
    // The pointer moves on at once all the same; what waits is the count of
    // the wait-for rows.
    if (event.Wait == 1 && row > 0 && platform::desktop().isInstanceRunning(instance))
        m_schedule.awaitProgram(instance, row);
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

void TLauncher::closeLaunched(const TEvent &event, const QDateTime &now, const QString &identity)
{
    dropEndedPrograms();
    TProgHandle *match = m_hwnds.findByDesc(event.FileName);
    if (!match) {
        m_history->nothingToClose(now, event, identity);
        return;
    }
    const uint16_t instance = match->HWnd;
    if (const auto it = m_launched.find(instance); it != m_launched.end())
        it->second.closedByUs = true;
    // The whole program: every window of its session, SIGTERM after a grace.
    const platform::CloseOutcome outcome = platform::desktop().closeInstance(instance);
    m_history->closed(now, event, outcome, identity);
    // Closing the awaited program ends the wait.
    if (m_schedule.programEnded(instance, now))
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
    m_history->ended(now, it->second.dueText, it->second.description, end, it->second.identity,
                     it->second.closedByUs);
    // A program the schedule closed has not failed, whatever its status.
    if (end.failed() && !it->second.closedByUs && !m_closing)
        platform::desktop().notifyFailure(it->second.program, QStringLiteral("\"%1\" failed").arg(it->second.description),
                                          QStringLiteral("The program %1.").arg(end.text()), it->second.description);
}

void TLauncher::sessionEnded(uint16_t instance)
{
    m_launched.erase(instance);
    if (m_closing || instance == 0)
        return;
    // A wait-for row counts from here; the pointer stays where it is.
    const QDateTime now = platform::Clock::now();
    if (m_schedule.programEnded(instance, now))
        updateNext(now);
}

void TLauncher::closeEscalated(uint16_t instance, const platform::CloseOutcome &outcome)
{
    const auto it = m_launched.find(instance);
    if (it != m_launched.end())
        m_history->closedLater(platform::Clock::now(), it->second.dueText, it->second.description, outcome,
                               it->second.identity);
}

void TLauncher::rebootAnswered(bool accepted, const QString &detail)
{
    m_history->restartAnswered(platform::Clock::now(), m_restartAskedBy.dueText, m_restartAskedBy.description,
                               accepted ? detail : QStringLiteral("refused: ") + detail, m_restartAskedBy.identity);
}
