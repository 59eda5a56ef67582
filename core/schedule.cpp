#include "schedule.h"

#include "core/moments.h"
#include "store/timetext.h"

#include <QTimeZone>

#include <algorithm>

namespace {

// Whole seconds: the schedule counts no finer.
qint64 secondOf(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

// The stretches kept to tell why a row did not run; only closed ones are
// dropped, the oldest first.
constexpr size_t StretchesKept = 32;

TSchedule::Step passStep(const TSchedule::Miss &miss)
{
    return {TSchedule::Step::Kind::Pass, false, miss};
}

} // namespace

// Turns a time of day into a moment on that date. In a night whose clock goes from 02:00 to 03:00,
// 02:30 does not exist and the answer is 03:00.
QDateTime TSchedule::timeOfDayOn(const QDate &date, int secondsOfDay)
{
    const QTime time = QTime(0, 0).addSecs(secondsOfDay);
    const QDateTime local(date, time);
    if (local.isValid() && local.time() == time)
        return local;
    // The time does not exist that night: the first second after the gap.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Asked from one second before the day begins, because a gap can start at midnight itself and
    // nextTransition() looks only after the moment it is given.
    const QTimeZone::OffsetData transition = zone.nextTransition(date.startOfDay().addSecs(-1));
    if (transition.atUtc.isValid())
        return transition.atUtc.toLocalTime();
    return date.startOfDay().addSecs(secondsOfDay);
}

// m_started is the limit for catching up: stepAt() runs a forced event late only when it was due
// at or after this moment. The start-up stretch stays open until the first setMode().
void TSchedule::start(const QDateTime &now)
{
    m_started = now;
    openStretch(MissReason::DuringStartUp, now);
}

// Whatever the mode, the first call ends the start-up stretch. Setting hold again while on hold
// keeps the stretch that is open, with its earlier start.
void TSchedule::setMode(int16_t mode, const QDateTime &now)
{
    closeStretch(MissReason::DuringStartUp, now);
    if (mode == MODE_HOLD)
        openStretch(MissReason::OnHold, now);
    else
        closeStretch(MissReason::OnHold, now);
    m_mode = mode;
}

void TSchedule::beginConfiguration(const QDateTime &now)
{
    openStretch(MissReason::DuringConfiguration, now);
}

void TSchedule::endConfiguration(const QDateTime &now)
{
    closeStretch(MissReason::DuringConfiguration, now);
}

// Returns the previous tick when the clock jumped, by more than two seconds forward or by any
// whole second back, and nothing after an ordinary tick. Only a forward jump leaves a stretch:
// ticks at 08:00:00 and 08:00:10 explain a row due at 08:00:05, while a step back skips no second.
std::optional<QDateTime> TSchedule::noteTick(const QDateTime &now)
{
    // Ticks come every half second; several seconds without one means
    // seconds that no tick saw.
    constexpr int LongestGap = 2;
    const QDateTime previous = m_lastTick;
    const qint64 gap = previous.isValid() ? previous.secsTo(now) : 0;
    if (gap > LongestGap)
        m_stretches.push_back({previous, now, MissReason::BusyOrAsleep});
    m_lastTick = now;
    while (m_stretches.size() > StretchesKept) {
        const auto closed = std::find_if(m_stretches.begin(), m_stretches.end(),
                                         [](const Stretch &s) { return s.to.isValid(); });
        if (closed == m_stretches.end())
            break;
        m_stretches.erase(closed);
    }
    if (gap > LongestGap || gap < 0)
        return previous;
    return std::nullopt;
}

// Keeps at most one open stretch for a reason; a stretch without an end counts as lasting until
// now.
void TSchedule::openStretch(MissReason reason, const QDateTime &now)
{
    for (const Stretch &s : m_stretches)
        if (s.reason == reason && !s.to.isValid())
            return;
    m_stretches.push_back({now, {}, reason});
}

void TSchedule::closeStretch(MissReason reason, const QDateTime &now)
{
    for (Stretch &s : m_stretches)
        if (s.reason == reason && !s.to.isValid())
            s.to = now;
}

// Rows count from 1 in the table's order, not by time. Returns false when the day has more than
// MAX_EVENTS events; those beyond the limit are not listed. The pointer goes back to row 1, so a
// caller that wants to go on within the day has to set it again.
bool TSchedule::listDay(int16_t day, const QDate &date)
{
    m_gridOrder.clear();
    bool complete = true;
    for (int p = 0; m_table && p < m_table->count(); ++p) {
        if (!m_table->at(p)->runsOn(day))
            continue;
        if (m_gridOrder.size() >= size_t(MAX_EVENTS)) {
            complete = false;
            break;
        }
        m_gridOrder.push_back(p);
    }
    m_todaysNum = int16_t(m_gridOrder.size());
    // Makes the cached identity of a row stale, since the same row number may now mean another
    // event.
    ++m_listing;
    if (date != m_dateShown) {
        // A new day's rows never wait for an earlier day's launch.
        m_waitRow = 0;
        m_awaited.clear();
    }
    m_dayShown = day;
    m_dateShown = date;
    m_done = m_todaysNum == 0;
    // A wait-for event in row 1 has no row above it and counts from midnight: an interval of
    // 00:30:00 is due at 00:30.
    makeCurrent(1, date.startOfDay());
    return complete;
}

// Lists the day and goes back to the row that unlist() kept, looking for it by identity because
// rows may have been added, removed or moved. When it is gone, or the date is another, the pointer
// stays at row 1.
bool TSchedule::relistDay(int16_t day, const QDate &date)
{
    const bool had = m_keptRow > 0;
    const RunIdentity kept = m_kept;
    const QDateTime since = m_keptSince, anchor = m_keptAnchor;
    // Compared before listDay(), which overwrites m_dateShown.
    const bool sameDate = date == m_dateShown;
    const bool complete = listDay(day, date);
    m_keptRow = 0;
    m_relistFound = false;
    if (!had || !sameDate)
        return complete;
    if (const int row = findRow(kept); row > 0) {
        makeCurrent(row, since);
        // Set after makeCurrent(), which clears the anchor.
        m_anchor = anchor;
        m_relistFound = true;
    }
    return complete;
}

// With the row count at 0 there is no current event, so stepAt() answers nothing until the next
// listing. Call it while the old table is still in place: the identity of the current row is read
// from it.
void TSchedule::unlist()
{
    // Unlisted twice (the dialog opens, then the table is read), the first
    // keeps what was current.
    if (m_todaysNum > 0)
        m_keptRow = 0;
    if (m_todaysNum > 0 && !m_done) {
        m_keptRow = m_row;
        m_kept = identityOfRow(m_row);
        m_keptSince = m_since;
        m_keptAnchor = m_anchor;
    }
    m_todaysNum = 0;
    ++m_listing; // the table may change until the next listing
}

// Speaks of the last relistDay(): false means that the earlier row was not found again, or that
// none was kept.
bool TSchedule::keptCurrentRow() const
{
    return m_relistFound;
}

// Returns 0 when no row matches, as after an edit of the event. A change of its weekdays alone
// does not matter, as identities leave them out.
int TSchedule::findRow(const RunIdentity &id) const
{
    for (int r = 1; r <= m_todaysNum; ++r)
        if (identityOfRow(r) == id)
            return r;
    return 0;
}

// True for a clock set back to an earlier date as well; false before the first listing.
bool TSchedule::dayChanged(const QDate &today) const
{
    return m_dateShown.isValid() && today != m_dateShown;
}

int TSchedule::currentPosition() const
{
    if (m_todaysNum <= 0 || !m_table || m_done)
        return -1;
    return positionOfRow(std::clamp<int>(m_row, 1, m_todaysNum));
}

const TEvent *TSchedule::currentEvent() const
{
    const int position = currentPosition();
    return position < 0 ? nullptr : m_table->at(position);
}

// Clearing the anchor matters: it belongs to the row that was current before and would otherwise
// give its moment to the new one.
void TSchedule::makeCurrent(int row, const QDateTime &since)
{
    m_row = std::clamp<int>(row, 1, std::max<int>(m_todaysNum, 1));
    m_since = since;
    m_anchor = {};
}

// now becomes the moment from which a wait-for row below counts. After the last row the pointer
// stays there and m_done alone says that the day is finished.
void TSchedule::moveOn(const QDateTime &now)
{
    if (m_todaysNum <= 0 || m_done)
        return;
    if (m_row < m_todaysNum)
        makeCurrent(m_row + 1, now);
    else
        m_done = true;
}

void TSchedule::passOver(const QDateTime &now)
{
    moveOn(passedFrom(now));
}

QDateTime TSchedule::passedFrom(const QDateTime &now) const
{
    const std::optional<QDateTime> due = dueOfCurrent();
    if (!due || *due > now)
        return now;
    // A row that passed before the launcher started belongs to the chain of
    // its own second, whenever its turn came.
    if (m_started.isValid() && *due < m_started)
        return *due;
    return std::max(*due, m_since);
}

void TSchedule::pointAt(int row, const QDateTime &since, const QDateTime &due)
{
    m_done = m_todaysNum == 0;
    makeCurrent(row, since);
    if (due.isValid() && m_todaysNum > 0 && eventOfRow(m_row)->TimeType == TIME_WAITFOR)
        m_anchor = due;
}

void TSchedule::finishDay()
{
    m_row = std::max<int>(m_todaysNum, 1);
    m_done = true;
}

TSchedule::Pointer TSchedule::pointer() const
{
    if (m_todaysNum <= 0 || !m_table)
        return m_dateShown.isValid() && m_table ? Pointer::DayDone : Pointer::Unlisted;
    if (m_done)
        return Pointer::DayDone;
    return isWaiting() ? Pointer::WaitingForProgram : Pointer::Due;
}

// row has to be a listed one. since matters only to a wait-for row, which has no moment without
// it; a damaged time has none either.
std::optional<QDateTime> TSchedule::dueOfRow(int row, const QDateTime &since) const
{
    const TEvent *e = eventOfRow(row);
    const auto time = timetext::parse(e->Time.toQString());
    if (!time)
        return std::nullopt;
    if (e->TimeType == TIME_WAITFOR) {
        // Elapsed time: counted on the UTC line, as local arithmetic would
        // step across a daylight-saving change by the wall clock.
        if (!since.isValid())
            return std::nullopt;
        return since.toUTC().addSecs(time->total()).toLocalTime();
    }
    // Any type but a wait is a time of day, due on the listed date.
    return timeOfDayOn(m_dateShown, time->total());
}

// Nothing while a program is awaited, as the interval has not begun. updateNext() and stepAt()
// dereference the answer without a test, so they have to rule out a missing event, a damaged time
// and waiting first.
std::optional<QDateTime> TSchedule::dueOfCurrent() const
{
    if (!currentEvent() || isWaiting())
        return std::nullopt;
    if (m_anchor.isValid())
        return m_anchor;
    return dueOfRow(m_row, m_since);
}

// Holds only once the pointer has reached the wait-for row; programs may be awaited for it while
// an earlier row is still current.
bool TSchedule::isWaiting() const
{
    const TEvent *e = currentEvent();
    return e && e->TimeType == TIME_WAITFOR && m_waitRow == m_row && !m_awaited.empty();
}

int TSchedule::timeOfDayRowDueAfter(int row, const QDateTime &after) const
{
    for (int r = row + 1; r <= m_todaysNum; ++r) {
        const TEvent *e = eventOfRow(r);
        if (e->TimeType == TIME_WAITFOR || !timetext::parse(e->Time.toQString()))
            continue;
        if (!after.isValid() || secondOf(*dueOfRow(r, after)) > secondOf(after))
            return r;
    }
    return 0;
}

void TSchedule::setNextLaterDay(const QDateTime &now)
{
    const QDate from = m_dateShown.isValid() ? m_dateShown : now.date();
    // Asked at every tick once the day is done: the same listing and date
    // give the same answer.
    if (m_laterDayFor == std::pair(m_listing, from) && m_next.laterDay)
        return;
    m_laterDayFor = std::pair(m_listing, from);
    m_next = Next{};
    for (int ahead = 1; ahead <= 7 && m_table; ++ahead) {
        const QDate date = from.addDays(ahead);
        const int weekday = moments::weekdayOf(date);
        for (int p = 0; p < m_table->count(); ++p) {
            const TEvent *e = m_table->at(p);
            if (!e->runsOn(weekday))
                continue;
            const auto time = timetext::parse(e->Time.toQString());
            m_next.position = p;
            m_next.laterDay = true;
            if (!time) {
                m_next.state = NextState::Damaged;
                return;
            }
            m_next.due = e->TimeType == TIME_WAITFOR ? date.startOfDay().addSecs(time->total())
                                                     : timeOfDayOn(date, time->total());
            m_next.state = NextState::At;
            m_next.weekday = moments::weekdayOf(m_next.due.date());
            m_next.moment = moments::momentOf(m_next.due);
            m_next.text = m_next.due.time().toString(QStringLiteral("HH:mm:ss"));
            return;
        }
    }
}

const TSchedule::Next &TSchedule::updateNext(const QDateTime &now)
{
    // Tested before currentEvent(), which is null for a finished day too. A day that listed no
    // rows at all is not looked beyond and shows no next event.
    if (m_done && m_todaysNum > 0) {
        setNextLaterDay(now);
        return m_next;
    }
    const TEvent *e = currentEvent();
    if (!e) {
        // The moment and weekday of the last next event stay as they were.
        m_next.state = NextState::None;
        m_next.position = -1;
        m_next.laterDay = false;
        return m_next;
    }
    m_next.position = currentPosition();
    m_next.laterDay = false;
    const auto time = timetext::parse(e->Time.toQString());
    if (!time) {
        m_next.state = NextState::Damaged;
        return m_next;
    }
    if (isWaiting()) {
        // The interval starts when the awaited program ends.
        m_next.state = NextState::WaitingForProgram;
        m_next.text = timetext::format(*time);
        return m_next;
    }
    const QDateTime due = *dueOfCurrent();
    m_next.state = NextState::At;
    m_next.due = due;
    // Taken from the due date, not the day shown: a wait of 00:20:00 from 23:50 ends on the next
    // weekday.
    m_next.weekday = moments::weekdayOf(due.date());
    m_next.moment = moments::momentOf(due);
    m_next.text = due.time().toString(QStringLiteral("HH:mm:ss"));
    return m_next;
}

std::optional<TSchedule::Step> TSchedule::stepAt(const QDateTime &now, bool running) const
{
    const TEvent *e = currentEvent();
    if (!e)
        return std::nullopt;
    if (!timetext::parse(e->Time.toQString()))
        return passStep({m_row, MissReason::DamagedTime, 0, {}});
    if (isWaiting()) {
        // A time of day below that comes due while the program runs does not
        // wait for it: its row comes next, and this one did not run. One whose
        // time had passed already when the program was launched ends no wait.
        const int later = timeOfDayRowDueAfter(m_row, m_waitSince);
        if (later == 0)
            return std::nullopt;
        const QDateTime laterDue = *dueOfRow(later, now);
        if (secondOf(laterDue) > secondOf(now))
            return std::nullopt;
        return passStep({m_row, MissReason::ProgramStillRunning, later, laterDue});
    }
    const QDateTime due = *dueOfCurrent();
    if (due.date() != m_dateShown && secondOf(due) > secondOf(now))
        return std::nullopt; // after midnight: the day ends first
    if (secondOf(due) > secondOf(now))
        return std::nullopt;
    if (rowRanFor(m_row, due))
        return Step{Step::Kind::AlreadyRan, false, {}};
    if (secondOf(due) == secondOf(now))
        return running ? std::optional(Step{Step::Kind::Run, false, {}}) : std::nullopt;
    // Its second has passed unseen.
    if (e->Force == 1 && due >= m_started)
        return running ? std::optional(Step{Step::Kind::Run, true, {}}) : std::nullopt;
    return passStep({m_row, reasonFor(due), 0, {}});
}

// Picks one cause when several fit, so the order of the tests decides what is reported. Both ends
// of a stretch belong to it, and an open one reaches to the present.
TSchedule::MissReason TSchedule::reasonFor(const QDateTime &due) const
{
    if (m_started.isValid() && due < m_started)
        return MissReason::BeforeStartUp;
    // The configuration dialog holds the schedule too: it names the cause first.
    for (const MissReason reason : {MissReason::DuringConfiguration, MissReason::OnHold, MissReason::DuringStartUp,
                                    MissReason::BusyOrAsleep})
        for (const Stretch &s : m_stretches)
            if (s.reason == reason && s.from <= due && (!s.to.isValid() || due <= s.to))
                return reason;
    // The row became current only after its time, as when an event of 08:00 is listed below one
    // that ran at 09:00.
    if (m_since.isValid() && m_since > due)
        return MissReason::PassedBeforeItsTurn;
    return MissReason::BusyOrAsleep;
}

// Call it before moveOn(), as it reads the current row. It notes the due moment, not the late
// moment of the run, but never one later than now. A row still waiting for a program has no due
// moment and leaves no record.
void TSchedule::recordRun(const QDateTime &now)
{
    if (const std::optional<QDateTime> due = dueOfCurrent(); due && m_todaysNum > 0)
        recordRunOfRow(m_row, *due <= now ? *due : now);
}

// Gives a miss for the current row and each row below it that has not run for its due moment,
// without moving the pointer. Waits are chained: each counts from the moment of the row above, and
// one below a row without a moment has none and is reported as ended with the day.
std::vector<TSchedule::Miss> TSchedule::dayEnding(const QDateTime &now) const
{
    std::vector<Miss> misses;
    if (m_todaysNum <= 0 || m_done || !m_table)
        return misses;
    const QDateTime midnight = m_dateShown.addDays(1).startOfDay();
    std::optional<QDateTime> above = dueOfCurrent();
    for (int r = m_row; r <= m_todaysNum; ++r) {
        std::optional<QDateTime> due;
        if (r == m_row)
            due = above;
        else if (above || eventOfRow(r)->TimeType != TIME_WAITFOR)
            due = dueOfRow(r, above.value_or(QDateTime()));
        above = due;
        if (due && rowRanFor(r, *due))
            continue;
        // Due before midnight and passed unseen (the machine slept over it),
        // or not due before the day ended.
        if (due && *due < midnight && *due < now && !(r == m_row && isWaiting()))
            misses.push_back({r, reasonFor(*due), 0, {}});
        else
            misses.push_back({r, MissReason::DayEnded, 0, {}});
    }
    return misses;
}

// Entry r - 1 belongs to row r. Rows of 08:00, a wait of 00:30:00 and a wait of 00:15:00 give
// 08:00, 08:30 and 08:45. A damaged time breaks the chain: waits below it have no moment until a
// time of day starts it again.
std::vector<std::optional<QDateTime>> TSchedule::rowMoments(const QDateTime &from) const
{
    std::vector<std::optional<QDateTime>> out;
    std::optional<QDateTime> above = from.isValid() ? std::optional(from) : std::nullopt;
    for (int r = 1; r <= m_todaysNum; ++r) {
        const TEvent &e = *eventOfRow(r);
        std::optional<QDateTime> moment;
        if (e.TimeType != TIME_WAITFOR || above)
            moment = dueOfRow(r, above.value_or(QDateTime()));
        above = moment;
        out.push_back(moment);
    }
    return out;
}

// Sets the pointer to the first row that is due after since and has not run; from is where the
// chain of waits starts. With since at 08:10 and rows of 08:00, a wait of 00:30:00 and 09:00, row
// 2 becomes current, due at 08:30. An invalid since sets no lower limit.
void TSchedule::positionAfter(const QDateTime &from, const QDateTime &since)
{
    const std::vector<std::optional<QDateTime>> moments = rowMoments(from);
    m_done = m_todaysNum == 0;
    for (int r = 1; r <= m_todaysNum; ++r) {
        const std::optional<QDateTime> &m = moments[size_t(r - 1)];
        if (!m && !timetext::parse(eventOfRow(r)->Time.toQString())) {
            // A damaged time stops here, to be written down and passed over.
            makeCurrent(r, from);
            return;
        }
        if (!m || (since.isValid() && *m <= since) || rowRanFor(r, *m))
            continue;
        const std::optional<QDateTime> above = r > 1 ? moments[size_t(r - 2)] : std::optional(from);
        makeCurrent(r, above.value_or(from));
        // Holds the wait to the moment worked out in the chain, whatever m_since says.
        if (eventOfRow(r)->TimeType == TIME_WAITFOR)
            m_anchor = *m;
        return;
    }
    // Every row's moment has passed already.
    m_row = std::max<int>(m_todaysNum, 1);
    m_done = true;
}

void TSchedule::awaitProgram(uint16_t instance, int launchRow, const QDateTime &launched)
{
    for (int r = launchRow + 1; r <= m_todaysNum; ++r) {
        if (eventOfRow(r)->TimeType != TIME_WAITFOR)
            continue;
        if (m_waitRow != r) {
            m_awaited.clear();
            m_waitSince = launched;
        }
        m_waitRow = r;
        m_awaited.insert(instance);
        return;
    }
}

// True when the program was awaited, even if others still are.
bool TSchedule::programEnded(uint16_t instance, const QDateTime &now)
{
    // Read before the erase, since isWaiting() is false once the set is empty. If the pointer has
    // not reached the row yet, m_since belongs to an earlier row and must not change.
    const bool wasWaiting = isWaiting();
    if (m_awaited.erase(instance) == 0)
        return false;
    if (m_awaited.empty()) {
        // The wait-for row counts from here.
        if (wasWaiting)
            m_since = now;
        m_waitRow = 0;
    }
    return true;
}

// Tells equal events apart by how many equal rows stand above: two identical ones get occurrence 0
// and 1. The reference points into the cache, so it holds only until a call for another row or
// after a new listing; copy it to keep it longer.
const TSchedule::RunIdentity &TSchedule::identityOfRow(int row) const
{
    // The tick asks for the current row's again and again; working it out
    // goes through every row above.
    if (m_identityCache.valid && m_identityCache.row == row && m_identityCache.listing == m_listing)
        return m_identityCache.id;
    const auto withoutDays = [this](int r) {
        TEvent record = *eventOfRow(r);
        record.Days.fill(0);
        return record;
    };
    RunIdentity id{withoutDays(row), 0};
    for (int r = 1; r < row; ++r)
        if (withoutDays(r) == id.record)
            ++id.occurrence;
    m_identityCache = {true, row, m_listing, std::move(id)};
    return m_identityCache.id;
}

// A record at or after due counts, so setting the clock back does not repeat a run, while
// yesterday's record at 08:00 does not stop today's at 08:00.
bool TSchedule::rowRanFor(int row, const QDateTime &due) const
{
    const RunIdentity &id = identityOfRow(row);
    for (const auto &[ran, when] : m_ranFor)
        if (ran == id)
            return secondOf(when) >= secondOf(due);
    return false;
}

// Keeps one moment per event, the one recorded last, which replaces the earlier one.
void TSchedule::recordRunOfRow(int row, const QDateTime &due)
{
    // A record more than a week old can stop no run: each event comes due
    // at most once a day. Dropping those keeps the record to the events of
    // the week, whatever the weeks bring.
    std::erase_if(m_ranFor, [&due](const auto &entry) { return entry.second.daysTo(due) > 8; });
    const RunIdentity &id = identityOfRow(row);
    for (auto &[ran, when] : m_ranFor) {
        if (ran == id) {
            when = due;
            return;
        }
    }
    m_ranFor.emplace_back(id, due);
}
