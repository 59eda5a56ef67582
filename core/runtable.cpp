#include "runtable.h"

#include "core/launcher.h"
#include "core/moments.h"
#include "store/eventtext.h"
#include "store/historyline.h"
#include "store/timetext.h"

#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

namespace {

// A record without its weekdays: a stored event and its split copies for
// each day are one event.
bool sameEvent(const TEvent &a, const TEvent &b)
{
    return a.Desc == b.Desc && a.Time == b.Time && a.TimeType == b.TimeType && a.Action == b.Action
        && a.Force == b.Force && a.FileName == b.FileName && a.Params == b.Params && a.WorkDir == b.WorkDir
        && a.View == b.View && a.Wait == b.Wait;
}

// Moments are kept as the schedule keeps them, zone-free wall-clock values
// (cheap to make); the zone's offset is looked up only for the JSON form.
QDateTime wallAt(const QDate &date, const timetext::Time &time)
{
    return QDateTime(date, QTime(time.hours, time.minutes, time.seconds), Qt::UTC);
}

// Through one zone object: its rules are read once, where a local time
// asks the C library, which looks at /etc/localtime again every time.
QJsonValue localIsoTime(const std::optional<QDateTime> &wall, const QTimeZone &zone)
{
    if (!wall)
        return {};
    return isoTime(QDateTime(wall->date(), wall->time(), zone));
}

// The first day after today the event runs on, at its time of day.
std::optional<QDateTime> nextDayRun(const TEvent &e, const QDate &today)
{
    const auto time = timetext::parse(e.Time.toQString());
    if (!time || e.TimeType == TIME_WAITFOR)
        return std::nullopt;
    for (int d = 1; d <= 7; ++d) {
        const QDate date = today.addDays(d);
        if (e.runsOn(moments::weekdayOf(date)))
            return wallAt(date, *time);
    }
    return std::nullopt;
}

void placeTodaysRow(RunTableEntry &entry, const TLauncher &launcher, int row,
                    const std::vector<std::optional<QDateTime>> &moments, const QDateTime &now)
{
    const TSchedule &schedule = launcher.schedule();
    const TEvent &e = *schedule.eventOfRow(row);
    const QDate today = now.date();
    entry.row = row;
    entry.skipPending = launcher.skipPending(row);
    entry.current = row == schedule.row() && schedule.pointer() != TSchedule::Pointer::DayDone;
    entry.next = nextDayRun(entry.event, today); // by the days as stored
    if (!timetext::parse(e.Time.toQString())) {
        entry.notRunning = QStringLiteral("damaged time");
        return;
    }
    if (entry.current) {
        if (schedule.next().state == TSchedule::NextState::WaitingForProgram)
            entry.notRunning = QStringLiteral("waiting for a program");
        else if (schedule.next().state == TSchedule::NextState::At)
            entry.next = moments::wallClock(schedule.next().due);
        return;
    }
    if (row < schedule.row() || schedule.pointer() == TSchedule::Pointer::DayDone || e.TimeType == TIME_WAITFOR)
        return; // done for today; a wait counts only once it is the next
    const std::optional<QDateTime> &moment = moments[size_t(row - 1)];
    if (moment && *moment > now)
        entry.next = moments::wallClock(*moment);
    else
        entry.notRunning = QStringLiteral("passed");
}

// The operator's lines name an event but say nothing of how it ran ("Run
// now" is followed by the run's own line, "Skip next" by its pass); a run
// the operator passed over ("did not run: skipped once ...") is an outcome.
bool notAnOutcome(const QString &outcome)
{
    return TEventHistory::isOfClass(outcome, TEventHistory::OutcomeClass::Operator)
        && !TEventHistory::isOfClass(outcome, TEventHistory::OutcomeClass::NotRun);
}

} // namespace

QString isoTime(const QDateTime &moment)
{
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate);
}

QString lastRunKey(const QString &dueText, const QString &description)
{
    return dueText + QLatin1Char('\t') + description;
}

void noteLastRuns(const QStringList &historyLines, LastRuns &last)
{
    for (const QString &text : historyLines) {
        // The optional fields after the outcome (id=, schedule=) are no part of it.
        const std::optional<THistoryLine> line = THistoryLine::parse(text);
        if (line && line->when.isValid())
            noteLastRun(line->when, line->dueText, line->description, line->outcome, last);
    }
}

void noteLastRun(const QDateTime &when, const QString &dueText, const QString &description, const QString &outcome,
                 LastRuns &last)
{
    if (!notAnOutcome(outcome))
        last[lastRunKey(dueText, description)] = {when, outcome};
}

std::vector<RunTableEntry> runTable(const TLauncher &launcher, const TEventArray &stored, const LastRuns &last,
                                    const QDateTime &now)
{
    const TSchedule &schedule = launcher.schedule();
    // Times of day do not depend on where the chain starts; waits after the
    // current row are shown by their interval.
    const std::vector<std::optional<QDateTime>> moments = schedule.rowMoments(schedule.currentSince());
    const int today = schedule.dayShown();
    // Today's rows list the events of today in the table's order, whatever
    // its shape: one pass pairs them with the stored events.
    int nextRow = 1;
    std::vector<RunTableEntry> entries;
    entries.reserve(size_t(stored.count()));
    for (int i = 0; i < stored.count(); ++i) {
        RunTableEntry entry;
        entry.number = i + 1;
        entry.event = *stored.at(i);
        entry.held = launcher.isHeld(entry.event);
        if (entry.event.runsOn(today) && nextRow <= schedule.todaysNum()
            && sameEvent(*schedule.eventOfRow(nextRow), entry.event)) {
            placeTodaysRow(entry, launcher, nextRow++, moments, now);
        } else {
            entry.next = nextDayRun(entry.event, now.date());
        }
        const auto found = last.find(lastRunKey(eventTimeText(entry.event), entry.event.Desc.toQString()));
        if (found != last.end()) {
            entry.lastRun = found->second.when;
            entry.lastOutcome = found->second.outcome;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString actionName(int16_t action)
{
    switch (action) {
    case CMD_LAUNCH:
        return QStringLiteral("launch");
    case CMD_CLOSE:
        return QStringLiteral("close");
    case CMD_NOTIFY:
        return QStringLiteral("notify");
    case CMD_MAINTENANCE:
        return QStringLiteral("maintenance");
    case CMD_REBOOT:
        return QStringLiteral("restart");
    case CMD_EXIT:
        return QStringLiteral("exit");
    default:
        return QStringLiteral("unknown %1").arg(action);
    }
}

QJsonArray runTableJson(const std::vector<RunTableEntry> &entries)
{
    QJsonArray array;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const RunTableEntry &entry : entries) {
        const TEvent &e = entry.event;
        QJsonArray days;
        for (int d = 1; d <= 7; ++d)
            if (e.runsOn(d))
                days.append(DaysOfWeek[size_t(d)]);
        QJsonObject o{
            {QStringLiteral("number"), entry.number},
            {QStringLiteral("description"), e.Desc.toQString()},
            {QStringLiteral("days"), days},
            {QStringLiteral("time"), e.Time.toQString()},
            {QStringLiteral("wait"), e.TimeType == TIME_WAITFOR},
            {QStringLiteral("action"), actionName(e.Action)},
            {QStringLiteral("target"), e.FileName.toQString()},
            {QStringLiteral("parameters"), e.Params.toQString()},
            {QStringLiteral("forced"), e.Force == 1},
            {QStringLiteral("waitForProgram"), e.Wait == 1},
            {QStringLiteral("todaysRow"), entry.row > 0 ? QJsonValue(entry.row) : QJsonValue()},
            {QStringLiteral("current"), entry.current},
            {QStringLiteral("next"), localIsoTime(entry.next, zone)},
            {QStringLiteral("notRunning"), entry.notRunning.isEmpty() ? QJsonValue() : QJsonValue(entry.notRunning)},
            {QStringLiteral("lastRun"), entry.lastRun ? QJsonValue(isoTime(*entry.lastRun)) : QJsonValue()},
            {QStringLiteral("lastOutcome"), entry.lastRun ? QJsonValue(entry.lastOutcome) : QJsonValue()},
            {QStringLiteral("held"), entry.held},
            {QStringLiteral("skipNext"), entry.skipPending},
        };
        array.append(o);
    }
    return array;
}
