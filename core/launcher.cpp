#include "launcher.h"

#include "core/moments.h"
#include "platform/boottime.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/shellerror.h"
#include "store/configsave.h"
#include "store/datafile.h"
#include "store/eventtext.h"
#include "store/historylog.h"
#include "store/ioerror.h"
#include "store/settingsfile.h"

#include <QCoreApplication>
#include <QFileInfo>

TLauncher::TLauncher(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_table(std::make_unique<TEventArray>())
    , m_record(TRunRecord::pathBeside(options.historyPath.isEmpty() ? THistoryLog::defaultPath() : options.historyPath,
                                      options.scheduleKey))
{
    m_schedule.setTable(m_table.get());
    connect(&m_heartbeat, &THeartbeat::beat, this, &TLauncher::beat);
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
    connect(desktop, &platform::Desktop::windowRouteChanged, this, [this](const QString &text) {
        reportingFailures([&] { m_history->windowRoute(platform::Clock::now(), text); });
    });
    connect(desktop, &platform::Desktop::rebootAnswered, this, [this](bool accepted, const QString &detail) {
        reportingFailures([&] { rebootAnswered(accepted, detail); });
    });
}

TLauncher::~TLauncher() = default;

TLauncher::Announcement::Announcement(TLauncher &launcher, const QDateTime &now)
    : m_launcher(launcher)
    , m_outermost(launcher.m_announcing++ == 0)
    , m_row(launcher.m_schedule.row())
    , m_mode(launcher.m_schedule.mode())
    , m_listing(launcher.m_listings)
{
    launcher.m_now = now;
}

TLauncher::Announcement::~Announcement()
{
    --m_launcher.m_announcing;
    if (m_outermost)
        m_launcher.announceChanges(m_row, m_mode, m_listing);
}

namespace {

bool sameNext(const TSchedule::Next &a, const TSchedule::Next &b)
{
    return a.state == b.state && a.text == b.text && a.weekday == b.weekday && a.due == b.due
        && a.position == b.position && a.laterDay == b.laterDay;
}

} // namespace

// What one call changed, said once, the next event worked out afresh.
void TLauncher::announceChanges(int rowBefore, int16_t modeBefore, quint64 listingBefore)
{
    const bool listed = m_listings != listingBefore;
    const std::set<int> passed = std::exchange(m_passedRows, {});
    const QDateTime now = m_now.isValid() ? m_now : platform::Clock::now();
    const TSchedule::Next &next = m_schedule.updateNext(now);
    if (next.state == TSchedule::NextState::Damaged)
        reportDamagedTime(next.position, *m_table->at(next.position));
    if (listed)
        emit listingChanged();
    for (const int row : passed)
        emit rowPassed(row);
    if (listed || m_schedule.row() != rowBefore)
        emit currentRowChanged(m_schedule.row());
    if (m_schedule.mode() != modeBefore)
        emit modeChanged(m_schedule.mode());
    if (listed || !m_nextShown || !sameNext(*m_nextShown, next)) {
        m_nextShown = next;
        emit nextChanged(next);
    }
}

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
    Announcement announce(*this, now);
    m_schedule.start(now);
    try {
        const QStringList held = SettingsFile::heldEvents(settingsPath(), m_options.scheduleKey);
        m_heldEvents = {held.begin(), held.end()};
    } catch (const EInOutError &e) {
        emit notice(QString::fromStdString(e.what()));
    }
    m_previousRunEnd = m_history->lastWritten();
    m_recordFileFound = QFileInfo::exists(m_record.path());
    const QString problem = m_record.load(now);
    m_history->launcherStarted(now, m_options.version, QCoreApplication::applicationPid());
    if (!problem.isEmpty()) {
        m_history->error(now, problem);
        emit notice(problem);
    }
    flushRecord();
    if (m_options.heartbeat)
        m_heartbeat.start();
}

void TLauncher::stopped(const QDateTime &now, TEventHistory::Stop how, int signal, const QString &words)
{
    if (m_stopWritten)
        return;
    m_stopWritten = true;
    m_history->launcherStopped(now, how, signal, words);
}

void TLauncher::beginRunning(const QDateTime &now)
{
    Announcement announce(*this, now);
    m_begun = true;
    setMode(m_table->count() > 0 ? MODE_RUN : MODE_HOLD, now);
    resumeDay(now);
}

void TLauncher::readDataFile(bool split)
{
    // The listing describes the table being replaced; until it is made
    // again no tick may reach the table through it, also when the read fails.
    unlist();
    if (m_options.dataPath.isEmpty())
        return;
    m_table->clear();
    const DataFile::ReadResult read = DataFile::read(m_options.dataPath, false, m_stored);
    for (int i = 0; i < m_stored.count(); ++i) {
        if (split)
            DataFile::appendSplit(*m_stored.at(i), *m_table);
        else
            m_table->append(std::make_unique<TEvent>(*m_stored.at(i)));
    }
    if (read.notRead > 0 && !m_reportedUnread) {
        m_reportedUnread = true;
        emit notice(read.notice(m_options.dataPath));
    }
}

void TLauncher::readSchedule(const QDateTime &now)
{
    Announcement announce(*this, now);
    try {
        readDataFile(true);
    } catch (...) {
        listToday(now);
        throw;
    }
    listToday(now);
}

TEventArray &TLauncher::beginEdit(const QDateTime &now)
{
    Announcement announce(*this, now);
    beginConfiguration(now);
    try {
        readDataFile(false);
    } catch (...) {
        endEditOnHold(now);
        throw;
    }
    return *m_table;
}

void TLauncher::acceptEdit(const QDateTime &now, const EditedOptions &options)
{
    Announcement announce(*this, now);
    if (!m_configuring)
        return;
    DataFile::SaveResult saved;
    try {
        if (!m_options.dataPath.isEmpty())
            saved = SaveConfiguration(m_options.dataPath, m_options.settingsPath, *m_table, options.hold,
                                      options.resumeByClock, options.quarnPath);
    } catch (...) {
        endEditOnHold(now);
        throw;
    }
    if (const QString dropped = saved.notice(m_options.dataPath); !dropped.isEmpty())
        emit notice(dropped);
    // What is stored now is the table as edited.
    m_stored.clear();
    for (int i = 0; i < m_table->count(); ++i)
        m_stored.append(std::make_unique<TEvent>(*m_table->at(i)));
    endConfiguration(now, true);
}

void TLauncher::cancelEdit(const QDateTime &now)
{
    Announcement announce(*this, now);
    if (m_configuring)
        readAgainAndEndEdit(now);
}

// The file as it is now, in the split shape, ends the edit; a read that fails
// ends it on hold.
void TLauncher::readAgainAndEndEdit(const QDateTime &now)
{
    try {
        readDataFile(true);
    } catch (...) {
        endEditOnHold(now);
        throw;
    }
    endConfiguration(now, true);
}

void TLauncher::abandonEdit(const QDateTime &now)
{
    Announcement announce(*this, now);
    endEditOnHold(now);
}

// A refused read or save: today's rows of the table as it stands are
// listed, on hold; the caller says what failed.
void TLauncher::endEditOnHold(const QDateTime &now)
{
    if (m_configuring)
        endConfiguration(now, false);
}

void TLauncher::reload(const QDateTime &now)
{
    Announcement announce(*this, now);
    beginConfiguration(now);
    readAgainAndEndEdit(now);
}

void TLauncher::beat()
{
    tick(platform::Clock::now());
}

// Where the day stands at start-up: each row's moment worked out along the
// list (a wait-for row from the moment of the row above, or from when the row
// above ran), and what the run record says each became. The first row still
// ahead, or due this very second, becomes current. Of the rows before it, a
// recorded one is done; a forced one that may be caught up runs now; any other
// is written down once as not run.
void TLauncher::resumeDay(const QDateTime &now)
{
    const QDate day = m_schedule.dateShown();
    QDateTime above = m_schedule.startedAt();
    const int rows = m_schedule.todaysNum();
    int current = 0;
    for (int r = 1; r <= rows && !m_closing; ++r) {
        const TEvent event = *m_schedule.eventOfRow(r);
        const QString &id = identityOfRow(r);
        if (const TRunRecord::Entry *done = m_record.find(id, day)) {
            // The wait-for row below counts from when it ran, was skipped
            // or was passed over.
            above = done->at;
            m_schedule.recordRunOfRow(r, done->due);
            continue;
        }
        // Nothing for a time that is no HH:MM:SS.
        const std::optional<QDateTime> dueOrNone = m_schedule.dueOfRow(r, above);
        if (!dueOrNone) {
            writeMiss(event, {r, TSchedule::MissReason::DamagedTime, 0, {}}, now);
            above = now;
            continue;
        }
        if (event.TimeType == TIME_WAITFOR && m_schedule.waitsForProgram(r)) {
            current = r;
            m_schedule.pointAt(r, above);
            break;
        }
        const QDateTime due = *dueOrNone;
        m_schedule.pointAt(r, above, due);
        if (due.toSecsSinceEpoch() >= now.toSecsSinceEpoch()) {
            current = r;
            break;
        }
        if (mayCatchUp(event, due)) {
            m_schedule.recordRunOfRow(r, due);
            if (!passedAsHeld(event, r, now)) {
                noteInRecord(id, TRunRecord::Kind::Ran, due, now);
                flushRecord();
                carryOut(event, now, r);
            }
            above = now;
            continue;
        }
        above = due;
        if (passedUnknown(due))
            continue;
        const TSchedule::MissReason reason = due < m_schedule.startedAt() ? TSchedule::MissReason::BeforeStartUp
                                                                          : m_schedule.reasonFor(due);
        writeMiss(event, {r, reason, 0, {}}, now, {}, due);
    }
    if (m_closing)
        return;
    if (current == 0)
        m_schedule.finishDay();
    flushRecord();
    // A row due this very second runs now.
    advance(now);
}

// A forced row whose second passed before it could run: caught up when it
// passed after this start, or, with ResumeByClock, when no launcher ran it
// while the launcher was stopped. A restart is never caught up after a boot:
// that boot may have been its own.
bool TLauncher::mayCatchUp(const TEvent &event, const QDateTime &due) const
{
    if (event.Force != 1)
        return false;
    if (due >= m_schedule.startedAt())
        return true;
    return ResumeByClock == 1 && m_record.known() && !passedUnknown(due)
        && !(event.Action == CMD_REBOOT && bootedSince(due));
}

// Whether what became of a row due then cannot be known: the record cannot be
// read, or there was none yet while an earlier run of the launcher was there
// to see it.
bool TLauncher::passedUnknown(const QDateTime &due) const
{
    if (!m_record.known())
        return true;
    return !m_recordFileFound && m_previousRunEnd.isValid() && due <= m_previousRunEnd;
}

void TLauncher::setMode(int16_t mode, const QDateTime &now)
{
    m_schedule.setMode(mode, now);
}

void TLauncher::unlist()
{
    m_reportedDamaged.clear();
    m_schedule.unlist();
    m_rowIds.clear();
}

void TLauncher::listToday(const QDateTime &now)
{
    Announcement announce(*this, now);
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
    noteIdentities();
    ++m_listings;
    // The rows passed today stay red, also when the table was edited or the
    // launcher started again.
    m_passedRows.clear();
    for (int r = 1; r <= m_schedule.todaysNum(); ++r) {
        const TRunRecord::Entry *e = m_record.find(identityOfRow(r), m_schedule.dateShown());
        if (e && e->kind == TRunRecord::Kind::Passed)
            m_passedRows.insert(r);
    }
    if (!complete && !m_reportedOverflow) {
        m_reportedOverflow = true;
        emit notice(QStringLiteral("%1 has more than %2 events; only the first %2 are listed and run.")
                        .arg(DaysOfWeek[size_t(std::clamp<int>(day, 1, 7))])
                        .arg(int(MAX_EVENTS)));
    }
}

// Each listed row's identity, in one pass: identical rows are told apart by
// their place among each other.
void TLauncher::noteIdentities()
{
    m_rowIds.clear();
    std::map<QString, int> seen;
    for (int r = 1; r <= m_schedule.todaysNum(); ++r) {
        TSchedule::RunIdentity id{*m_schedule.eventOfRow(r), 0};
        id.record.Days.fill(0);
        QString text = TEventHistory::identityText(id);
        const int occurrence = seen[text]++;
        if (occurrence > 0)
            text = TEventHistory::identityText({id.record, occurrence});
        m_rowIds.push_back(text);
    }
}

void TLauncher::skip(const QDateTime &now, bool byOperator, const QString &client)
{
    Announcement announce(*this, now);
    if (byOperator)
        m_history->byOperator(now, m_schedule.currentEvent(), QStringLiteral("Skip"), {}, client);
    if (m_schedule.currentEvent()) {
        const QString &id = identityOfRow(m_schedule.row());
        if (!m_record.find(id, m_schedule.dateShown()))
            noteInRecord(id, TRunRecord::Kind::Skipped, m_schedule.dueOfCurrentRow().value_or(now), now);
        flushRecord();
    }
    moveOn(now);
}

void TLauncher::hold(const QDateTime &now, bool byOperator, const QString &client)
{
    Announcement announce(*this, now);
    // Holding again changes nothing, and writes nothing.
    if (byOperator && m_schedule.mode() == MODE_HOLD)
        return;
    if (byOperator)
        m_history->byOperator(now, m_schedule.currentEvent(), QStringLiteral("Hold"), {}, client);
    setMode(MODE_HOLD, now);
}

void TLauncher::run(const QDateTime &now, bool byOperator, const QString &client)
{
    Announcement announce(*this, now);
    if (byOperator && m_schedule.mode() == MODE_RUN)
        return;
    if (byOperator)
        m_history->byOperator(now, m_schedule.currentEvent(), QStringLiteral("Run"), {}, client);
    setMode(MODE_RUN, now);
}

bool TLauncher::runNow(int row, const QDateTime &now, const QString &client)
{
    Announcement announce(*this, now);
    if (row < 1 || row > m_schedule.todaysNum())
        return false;
    const TEvent event = *m_schedule.eventOfRow(row);
    m_history->byOperator(now, &event, QStringLiteral("Run now"), {}, client);
    carryOut(event, now);
    return true;
}

bool TLauncher::skipNext(int row, const QDateTime &now, const QString &client)
{
    Announcement announce(*this, now);
    if (row < 1 || row > m_schedule.todaysNum())
        return false;
    if (row == m_schedule.row()) {
        m_history->byOperator(now, m_schedule.eventOfRow(row), QStringLiteral("Skip next"), {}, client);
        moveOn(now);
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
    // Done for the day, as a skip is: a restart neither runs it nor writes it again.
    if (row > 0) {
        noteInRecord(identityOfRow(row), TRunRecord::Kind::Skipped, m_schedule.dueOfCurrentRow().value_or(now), now);
        flushRecord();
    }
    m_history->heldOver(now, event, identityOfRow(row));
    return true;
}

void TLauncher::moveOn(const QDateTime &now)
{
    m_schedule.moveOn(now);
}

void TLauncher::beginConfiguration(const QDateTime &now)
{
    Announcement announce(*this, now);
    setMode(MODE_HOLD, now);
    m_configuring = true;
    m_configurationOpened = now;
    m_schedule.beginConfiguration(now);
    // What is left of today, should the day end while the dialog is open.
    m_dayLeftAtConfiguration.clear();
    for (const TSchedule::Miss &miss : m_schedule.dayEnding(now.date().addDays(1).startOfDay()))
        m_dayLeftAtConfiguration.push_back({*m_schedule.eventOfRow(miss.row), miss, identityOfRow(miss.row)});
    // No tick reaches the table while it is edited.
    unlist();
}

void TLauncher::endConfiguration(const QDateTime &now, bool completed)
{
    Announcement announce(*this, now);
    const QDateTime opened = m_configurationOpened;
    m_configuring = false;
    m_schedule.endConfiguration(now);
    const bool runs = completed && !HoldConfig && m_table->count() > 0;
    if (!m_begun) {
        // The start-up configuration: the schedule starts now.
        listToday(now);
        setMode(runs ? MODE_RUN : MODE_HOLD, now);
        m_begun = true;
        resumeDay(now);
        return;
    }
    if (m_schedule.dateShown() != now.date()) {
        // Midnight passed while the dialog was open: the day that ended
        // keeps its lines, the new one starts as at any midnight.
        for (const LeftOfDay &left : m_dayLeftAtConfiguration)
            writeMiss(left.event, left.miss, now, left.identity);
        m_dayLeftAtConfiguration.clear();
        listToday(now);
    } else {
        m_dayLeftAtConfiguration.clear();
        relistToday(now);
        if (!m_schedule.keptCurrentRow())
            m_schedule.positionAfter(now.date().startOfDay(), opened);
    }
    if (runs)
        setMode(MODE_RUN, now);
    advance(now);
}

void TLauncher::reportDamagedTime(int position, const TEvent &event)
{
    if (!m_reportedDamaged.insert(position).second)
        return;
    emit notice(QStringLiteral("The event \"%1\" has the time \"%2\", which is not HH:MM:SS. "
                               "It will not run; skip it, or correct it in the configuration.")
                    .arg(event.Desc.toQString(), event.Time.toQString()));
}

// A row of the listed day that did not run: written down once a day, in the
// history and the run record, and its time stays red for the rest of the day.
void TLauncher::writeMiss(const TEvent &event, const TSchedule::Miss &miss, const QDateTime &now,
                          const QString &identity, const QDateTime &from)
{
    const QString id = identity.isEmpty() ? identityOfRow(miss.row) : identity;
    const bool listed = identity.isEmpty() && miss.row > 0 && miss.row <= m_schedule.todaysNum();
    if (listed)
        m_passedRows.insert(miss.row);
    if (!id.isEmpty() && m_record.find(id, m_schedule.dateShown()))
        return;
    const bool current = listed && miss.row == m_schedule.row();
    const QDateTime due = current ? m_schedule.dueOfCurrentRow().value_or(now) : now;
    // The record keeps the moment the wait-for row below counts from.
    const QDateTime passedAt = from.isValid() ? from : current ? m_schedule.passedFrom(now) : now;
    noteInRecord(id, TRunRecord::Kind::Passed, due, passedAt, int(miss.reason));
    QString later;
    if (miss.laterRow > 0 && miss.laterRow <= m_schedule.todaysNum())
        later = m_schedule.eventOfRow(miss.laterRow)->Desc.toQString();
    m_history->notRun(now, event, miss.reason, id, later, miss.laterDue);
}

void TLauncher::noteInRecord(const QString &identity, TRunRecord::Kind kind, const QDateTime &due,
                             const QDateTime &at, int reason)
{
    m_record.note(identity, m_schedule.dateShown(), {kind, due, at, reason});
}

// Written before what it records is carried out; a record that cannot be
// written is said once, and the schedule goes on.
void TLauncher::flushRecord()
{
    const QString error = m_record.flush();
    if (error.isEmpty() || m_reportedRecordFailure)
        return;
    m_reportedRecordFailure = true;
    emit notice(QStringLiteral("The run record cannot be written (%1): a restart of the launcher today may "
                               "run an event again or write it down again.")
                    .arg(error));
}

// What the history and the run record know a listed row by.
const QString &TLauncher::identityOfRow(int row) const
{
    static const QString none;
    if (row < 1 || size_t(row) > m_rowIds.size())
        return none;
    return m_rowIds[size_t(row - 1)];
}

bool TLauncher::bootedSince(const QDateTime &moment) const
{
    const QDateTime boot = m_options.bootTime ? m_options.bootTime() : platform::bootTime();
    return boot.isValid() && boot > moment;
}

// Every tick: a change of day, then what is due.
void TLauncher::tick(const QDateTime &now)
{
    if (m_closing)
        return;
    Announcement announce(*this, now);
    m_schedule.noteTick(now);
    // While the configuration dialog edits the table the day is not listed
    // anew: that waits for the dialog's end, which lists today in any case.
    if (!m_configuring && m_schedule.dayChanged(now.date()))
        startNewDay(now);
    if (m_closing)
        return;
    advance(now);
    if (m_record.dirty())
        flushRecord();
}

// Any other date than the listed one, forward or back: what was left of the
// listed day did not run, and the new day starts from its first row.
void TLauncher::startNewDay(const QDateTime &now)
{
    for (const TSchedule::Miss &miss : m_schedule.dayEnding(now))
        writeMiss(*m_schedule.eventOfRow(miss.row), miss, now);
    listToday(now);
}

// Runs, passes over or catches up the rows the clock has reached: every row
// due this second runs in this tick, and rows that passed unrun are written
// down and passed over at once.
void TLauncher::advance(const QDateTime &now)
{
    for (int guard = 0; guard <= m_schedule.todaysNum() + 1 && !m_closing; ++guard) {
        const std::optional<TSchedule::Step> step = m_schedule.stepAt(now, m_schedule.mode() != MODE_HOLD);
        if (!step)
            break;
        // Every row due this second runs in this tick, in the list's order:
        // a tick may come only once in a second.
        if (step->kind == TSchedule::Step::Kind::Run
            || (step->kind == TSchedule::Step::Kind::Pass && step->miss.reason == TSchedule::MissReason::BeforeStartUp
                && mayCatchUp(*m_schedule.currentEvent(), m_schedule.dueOfCurrentRow().value_or(now)))) {
            // A forced row passed before start-up whose turn came after it is
            // caught up as in resumeDay().
            processEvent(now);
            continue;
        }
        if (step->kind == TSchedule::Step::Kind::Pass) {
            writeMiss(*m_schedule.eventOfRow(step->miss.row), step->miss, now);
            // The rows between a waiting row and the later one that came due.
            for (int r = step->miss.row + 1; r < step->miss.laterRow; ++r)
                writeMiss(*m_schedule.eventOfRow(r),
                          {r, TSchedule::MissReason::PassedOver, step->miss.laterRow, step->miss.laterDue}, now);
        }
        if (m_closing)
            return;
        if (step->miss.laterRow > 0)
            m_schedule.pointAt(step->miss.laterRow, now);
        else if (step->kind == TSchedule::Step::Kind::Pass)
            m_schedule.passOver(now);
        else
            m_schedule.moveOn(now);
    }
}

void TLauncher::processEvent(const QDateTime &now)
{
    const TEvent *current = m_schedule.currentEvent();
    if (!current)
        return;
    const TEvent E = *current;

    // Remember what ran, and when it was due, before anything can fail.
    const int row = m_schedule.row();
    const QDateTime due = m_schedule.dueOfCurrentRow().value_or(now);
    m_schedule.recordRun(now);
    const auto skipped = std::find(m_skipOnce.begin(), m_skipOnce.end(), m_schedule.identityOfRow(row));
    if (skipped != m_skipOnce.end()) {
        m_skipOnce.erase(skipped);
        noteInRecord(identityOfRow(row), TRunRecord::Kind::Skipped, due, now);
        flushRecord();
        m_history->skippedOnce(now, E, identityOfRow(row));
    } else if (!passedAsHeld(E, row, now)) {
        noteInRecord(identityOfRow(row), TRunRecord::Kind::Ran, due, now);
        flushRecord();
        carryOut(E, now, row);
    }
    if (m_closing)
        return;
    moveOn(now);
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
        m_schedule.awaitProgram(instance, row, now);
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
    m_schedule.programEnded(instance, now);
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
    Announcement announce(*this, now);
    m_schedule.programEnded(instance, now);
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
