#include "schedule.h"

#include "core/moments.h"
#include "store/timetext.h"

#include <algorithm>

void TSchedule::start(const QDateTime &now)
{
    m_lastEvent = moments::momentOf(now);
    m_startWall = moments::wallClock(now);
}

void TSchedule::setMode(int16_t mode, const QDateTime &now)
{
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

std::optional<QDateTime> TSchedule::noteTick(const QDateTime &now)
{
    // Ticks come every half second; several seconds without one means
    // seconds that no tick saw.
    constexpr int LongestGap = 2;
    const QDateTime wall = moments::wallClock(now);
    const QDateTime previous = m_lastTick;
    const qint64 gap = previous.isValid() ? previous.secsTo(wall) : 0;
    if (gap > LongestGap)
        m_stretches.push_back({previous, wall, MissReason::BusyOrAsleep});
    m_lastTick = wall;
    while (m_stretches.size() > 32)
        m_stretches.pop_front();
    if (gap > LongestGap || gap < 0)
        return previous;
    return std::nullopt;
}

void TSchedule::openStretch(MissReason reason, const QDateTime &now)
{
    for (const Stretch &s : m_stretches)
        if (s.reason == reason && !s.to.isValid())
            return;
    m_stretches.push_back({moments::wallClock(now), {}, reason});
}

void TSchedule::closeStretch(MissReason reason, const QDateTime &now)
{
    for (Stretch &s : m_stretches)
        if (s.reason == reason && !s.to.isValid())
            s.to = moments::wallClock(now);
}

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
    ++m_listing;
    m_anchor = {};
    if (date != m_dateShown || m_row > std::max<int>(m_todaysNum, 1))
        m_row = 1;
    m_dayShown = day;
    m_dateShown = date;
    return complete;
}

bool TSchedule::dayChanged(const QDate &today) const
{
    return m_dateShown.isValid() && today != m_dateShown;
}

int TSchedule::currentPosition() const
{
    if (m_todaysNum <= 0 || !m_table)
        return -1;
    const int row = (m_row < 1 || m_row > m_todaysNum) ? 1 : m_row;
    return positionOfRow(row);
}

const TEvent *TSchedule::currentEvent() const
{
    const int position = currentPosition();
    return position < 0 ? nullptr : m_table->at(position);
}

void TSchedule::moveOn(const QDateTime &now)
{
    m_anchor = {};
    if (m_todaysNum > m_row) {
        ++m_row;
    } else {
        m_row = 1;
        m_roundStartWall = moments::wallClock(now);
    }
}

const TSchedule::Next &TSchedule::updateNext(const QDateTime &now)
{
    const TEvent *e = currentEvent();
    if (!e) {
        // The moment and weekday of the last next event stay as they were.
        m_next.state = NextState::None;
        m_next.position = -1;
        return m_next;
    }
    m_next.position = currentPosition();
    const auto time = timetext::parse(e->Time.toQString());
    if (!time) {
        m_next.state = NextState::Damaged;
        return m_next;
    }
    if (e->TimeType == TIME_WAITFOR) {
        if (isWaiting()) {
            // The interval starts when the awaited program ends.
            m_next.state = NextState::WaitingForProgram;
            m_next.text = timetext::format(*time);
            return m_next;
        }
        if (m_anchor.isValid()) {
            m_next.weekday = moments::weekdayOf(m_anchor.date());
            m_next.moment = moments::momentOf(m_anchor);
            m_next.text = m_anchor.time().toString(QStringLiteral("HH:mm:ss"));
            m_next.state = NextState::At;
            return m_next;
        }
        const moments::WaitTarget target = moments::waitTarget(*time, now);
        m_next.weekday = target.weekday;
        m_next.moment = target.weekday * moments::SecondsPerDay + target.seconds;
        m_next.text = target.text;
    } else {
        // Any type but a wait is a time of day, due today.
        m_next.weekday = moments::weekdayOf(now.date());
        m_next.moment = m_next.weekday * moments::SecondsPerDay + time->total();
        m_next.text = timetext::format(*time);
    }
    m_next.state = NextState::At;
    return m_next;
}

TSchedule::Due TSchedule::dueAt(const QDateTime &now) const
{
    const TEvent *e = currentEvent();
    if (!e || m_next.state != NextState::At)
        return Due::No;
    if (moments::momentOf(now) == m_next.moment)
        return alreadyRunFor(moments::wallClock(now)) ? Due::No : Due::AtItsSecond;
    if (e->Force == 1 && forcedCatchUpDue(now))
        return Due::CaughtUp;
    return Due::No;
}

void TSchedule::recordRun(const QDateTime &now)
{
    if (m_todaysNum > 0)
        recordRunOfRow(std::clamp<int>(m_row, 1, m_todaysNum), dueWallClock(now));
}

bool TSchedule::passedInAnEarlierRound(const QDateTime &dueWall) const
{
    return m_roundStartWall.isValid() && dueWall <= m_roundStartWall;
}

std::optional<TSchedule::MissReason> TSchedule::missed(const QDateTime &now) const
{
    const TEvent *e = currentEvent();
    if (!e || m_next.state != NextState::At || moments::weekDiff(moments::momentOf(now), m_next.moment) <= 0)
        return std::nullopt;
    const QDateTime due = dueWallClock(now);
    if (alreadyRunFor(due) || passedInAnEarlierRound(due))
        return std::nullopt;
    if (due <= m_startWall)
        return MissReason::BeforeStartUp;
    if (e->Force == 1)
        return std::nullopt; // caught up at the next tick in run mode
    // The configuration dialog holds the schedule too: it names the cause first.
    for (const MissReason reason : {MissReason::DuringConfiguration, MissReason::OnHold, MissReason::BusyOrAsleep})
        for (const Stretch &s : m_stretches)
            if (s.reason == reason && s.from < due && (!s.to.isValid() || due <= s.to))
                return reason;
    return MissReason::PassedBeforeItsTurn;
}

bool TSchedule::firstReportOfMiss(const QDateTime &now)
{
    if (m_todaysNum <= 0)
        return false;
    const RunIdentity &id = identityOfRow(std::clamp<int>(m_row, 1, m_todaysNum));
    const QDate day = dueWallClock(now).date();
    for (const auto &[reported, on] : m_missesReported)
        if (reported == id && on == day)
            return false;
    // Yesterday's reports are kept for a wait that crossed midnight.
    std::erase_if(m_missesReported, [&day](const auto &entry) { return entry.second.daysTo(day) > 1; });
    m_missesReported.emplace_back(id, day);
    return true;
}

void TSchedule::awaitProgram(uint16_t instance)
{
    m_awaited.insert(instance);
}

bool TSchedule::programEnded(uint16_t instance)
{
    return m_awaited.erase(instance) > 0;
}

const TSchedule::RunIdentity &TSchedule::identityOfRow(int row) const
{
    // The tick asks for the current row's again and again; working it out
    // goes through every row above.
    if (m_identityCache.valid && m_identityCache.row == row && m_identityCache.listing == m_listing)
        return m_identityCache.id;
    const auto withoutDays = [this](int r) {
        TEvent record = *m_table->at(positionOfRow(r));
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

QDateTime TSchedule::dueWallClock(const QDateTime &now) const
{
    return moments::wallClock(now).addSecs(-moments::weekDiff(moments::momentOf(now), m_next.moment));
}

bool TSchedule::alreadyRunFor(const QDateTime &dueWall) const
{
    return m_todaysNum > 0 && rowRanFor(std::clamp<int>(m_row, 1, m_todaysNum), dueWall);
}

bool TSchedule::rowRanFor(int row, const QDateTime &dueWall) const
{
    const RunIdentity &id = identityOfRow(row);
    for (const auto &[ran, when] : m_ranFor)
        if (ran == id)
            return when >= dueWall;
    return false;
}

void TSchedule::recordRunOfRow(int row, const QDateTime &dueWall)
{
    // A record more than a week old can stop no run: each event comes due
    // at most once a day. Dropping those keeps the record to the events of
    // the week, whatever the weeks bring.
    std::erase_if(m_ranFor, [&dueWall](const auto &entry) { return entry.second.daysTo(dueWall) > 8; });
    const RunIdentity &id = identityOfRow(row);
    for (auto &[ran, when] : m_ranFor) {
        if (ran == id) {
            when = dueWall;
            return;
        }
    }
    m_ranFor.emplace_back(id, dueWall);
}

std::vector<std::optional<QDateTime>> TSchedule::rowMoments(const QDateTime &now) const
{
    const QDate today = now.date();
    std::vector<std::optional<QDateTime>> out;
    std::optional<QDateTime> above = m_startWall.isValid() ? std::optional(m_startWall) : std::nullopt;
    for (int r = 1; r <= m_todaysNum; ++r) {
        const TEvent &e = *m_table->at(positionOfRow(r));
        const auto time = timetext::parse(e.Time.toQString());
        std::optional<QDateTime> moment;
        if (time && e.TimeType == TIME_WAITFOR) {
            if (above)
                moment = above->addSecs(time->total());
        } else if (time) {
            moment = QDateTime(today, QTime(time->hours, time->minutes, time->seconds), Qt::UTC);
        }
        above = moment;
        out.push_back(moment && moment->date() == today ? moment : std::nullopt);
    }
    return out;
}

TSchedule::ResumePlan TSchedule::planResume(const QDateTime &now, const QDateTime &since,
                                            const std::function<bool(int row)> &ranBefore) const
{
    ResumePlan plan;
    const QDateTime wall = moments::wallClock(now);
    const QDateTime from = std::max(since, QDateTime(wall.date(), QTime(0, 0), Qt::UTC));
    plan.moments = rowMoments(now);
    const auto &moments = plan.moments;
    int ahead = 0;
    for (int r = 1; r <= int(moments.size()) && ahead == 0; ++r) {
        const std::optional<QDateTime> &m = moments[size_t(r - 1)];
        if (!m)
            continue;
        const bool ran = rowRanFor(r, *m) || (ranBefore && ranBefore(r));
        // Still ahead, and not run for that moment already (the clock set
        // back over it).
        if (*m > wall && !ran) {
            ahead = r;
            plan.dueWall = *m;
            break;
        }
        if (*m > wall || *m <= from || ran)
            continue;
        if (m_table->at(positionOfRow(r))->Force == 1)
            plan.catchUp.push_back(r);
        else
            plan.passed.push_back(r);
    }
    plan.noneAhead = ahead == 0;
    plan.row = ahead == 0 ? 1 : ahead;
    return plan;
}

void TSchedule::goOnFrom(const ResumePlan &plan, const QDateTime &now)
{
    m_row = std::clamp<int>(plan.row, 1, std::max<int>(m_todaysNum, 1));
    m_anchor = {};
    if (plan.noneAhead) {
        // Today's moments have all passed: as after a round of the pointer.
        m_roundStartWall = moments::wallClock(now);
    } else if (const TEvent *e = currentEvent(); e && e->TimeType == TIME_WAITFOR) {
        m_anchor = plan.dueWall;
    }
}

bool TSchedule::forcedCatchUpDue(const QDateTime &now) const
{
    // Past its moment on the week's circle, that moment after start-up and
    // after the pointer last came round to the first row: once round, the
    // rows' moments of today have all been passed once already.
    if (moments::weekDiff(moments::momentOf(now), m_next.moment) <= 0)
        return false;
    const QDateTime due = dueWallClock(now);
    if (due <= m_startWall || passedInAnEarlierRound(due))
        return false;
    return !alreadyRunFor(due);
}
