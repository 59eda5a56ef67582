#include "runtable.h"

#include "core/launcher.h"
#include "core/moments.h"
#include "store/eventtext.h"
#include "store/historyline.h"
#include "store/printable.h"
#include "store/timetext.h"

#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cstdio>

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

// A moment as the launcher writes it, ISO 8601 with its offset
// ("2026-12-20T08:00:00+01:00", "...Z"): its wall clock there, and the
// seconds since the epoch. Read by hand: a thousand rows through QDateTime's
// parser and zone conversions cost more than the rest of the table.
struct IsoMoment
{
    QDate date;
    int hour = 0, minute = 0, second = 0;
    qint64 epochSeconds = 0;
};

std::optional<IsoMoment> isoMoment(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const auto number = [&text](qsizetype from, qsizetype digits, int &out) {
        out = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            if (i >= text.size() || !text[i].isDigit())
                return false;
            out = out * 10 + text[i].digitValue();
        }
        return true;
    };
    IsoMoment m;
    int year = 0, month = 0, day = 0, offsetHours = 0, offsetMinutes = 0;
    if (text.size() < 20 || !number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)
        || text[10] != QLatin1Char('T') || !number(11, 2, m.hour) || !number(14, 2, m.minute)
        || !number(17, 2, m.second))
        return std::nullopt;
    int sign = 0;
    if (text.size() == 20 && text[19] == QLatin1Char('Z'))
        sign = 1;
    else if (text.size() == 25 && (text[19] == QLatin1Char('+') || text[19] == QLatin1Char('-'))
             && number(20, 2, offsetHours) && number(23, 2, offsetMinutes))
        sign = text[19] == QLatin1Char('+') ? 1 : -1;
    m.date = QDate(year, month, day);
    if (sign == 0 || !m.date.isValid() || m.hour > 23 || m.minute > 59 || m.second > 60)
        return std::nullopt;
    constexpr qint64 EpochDay = 2440588; // the Julian day of 1970-01-01
    m.epochSeconds = (m.date.toJulianDay() - EpochDay) * 86400 + m.hour * 3600 + m.minute * 60 + m.second
                   - sign * (offsetHours * 3600 + offsetMinutes * 60);
    return m;
}

// "Sun 2026-12-20 08:00:00": the moment's day and time where the launcher runs.
QString dayAndTime(const std::optional<IsoMoment> &m)
{
    if (!m)
        return QStringLiteral("-");
    static const char *const Days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // The C library's formatting: QString::asprintf grows its text a piece at a time.
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%s %04d-%02d-%02d %02d:%02d:%02d", Days[m->date.dayOfWeek() - 1],
                                m->date.year(), m->date.month(), m->date.day(), m->hour, m->minute, m->second);
    return QString::fromLatin1(text, std::clamp(n, 0, int(sizeof text) - 1));
}

QString daysShort(const QJsonArray &days)
{
    if (days.size() == 7)
        return QStringLiteral("every day");
    QStringList names;
    for (const QJsonValue &d : days)
        names << d.toString().left(3);
    return names.isEmpty() ? QStringLiteral("no day") : names.join(QLatin1Char(','));
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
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

ListRow listRowOf(const QJsonObject &e)
{
    ListRow line;
    const QJsonValue row = e.value(QStringLiteral("todaysRow"));
    line.today = row.toInt() > 0 ? QString::number(row.toInt()) : QStringLiteral("-");
    if (e.value(QStringLiteral("current")).toBool())
        line.today = QLatin1Char('>') + line.today;
    QStringList notes;
    if (const QString notRunning = e.value(QStringLiteral("notRunning")).toString(); !notRunning.isEmpty())
        notes << notRunning;
    if (e.value(QStringLiteral("held")).toBool())
        notes << QStringLiteral("held");
    if (e.value(QStringLiteral("skipNext")).toBool())
        notes << QStringLiteral("skip pending");
    if (!notes.isEmpty())
        line.today += QStringLiteral(" (%1)").arg(notes.join(QStringLiteral(", ")));
    const bool wait = e.value(QStringLiteral("wait")).toBool();
    line.time = (wait ? QLatin1Char('+') : QLatin1Char('@')) + e.value(QStringLiteral("time")).toString();
    line.days = daysShort(e.value(QStringLiteral("days")).toArray());
    const std::optional<IsoMoment> next = isoMoment(e.value(QStringLiteral("next")));
    line.next = dayAndTime(next);
    if (next)
        line.nextEpoch = next->epochSeconds;
    line.last = dayAndTime(isoMoment(e.value(QStringLiteral("lastRun"))));
    line.outcome = orDash(e.value(QStringLiteral("lastOutcome")).toString());
    line.action = e.value(QStringLiteral("action")).toString();
    if (e.value(QStringLiteral("forced")).toBool())
        line.action += QStringLiteral(",forced");
    line.event = QLatin1Char('"') + e.value(QStringLiteral("description")).toString() + QLatin1Char('"');
    if (const QString target = e.value(QStringLiteral("target")).toString(); !target.isEmpty())
        line.event += QLatin1Char(' ') + target;
    return line;
}

QString listText(const QList<ListRow> &rows, qint64 nowSeconds)
{
    if (rows.isEmpty())
        return QStringLiteral("The schedule has no events.\n");
    constexpr int Columns = 9;
    using Line = std::array<QString, Columns>;
    std::vector<Line> table;
    table.reserve(size_t(rows.size()) + 1);
    table.push_back({QStringLiteral("TODAY"), QStringLiteral("TIME"), QStringLiteral("DAYS"), QStringLiteral("NEXT"),
                     QStringLiteral("LEFT"), QStringLiteral("LAST"), QStringLiteral("OUTCOME"),
                     QStringLiteral("ACTION"), QStringLiteral("EVENT")});
    for (const ListRow &r : rows) {
        const QString left = r.nextEpoch ? secondsLeftText(*r.nextEpoch - nowSeconds) : QStringLiteral("-");
        table.push_back({r.today, r.time, r.days, r.next, left, r.last, r.outcome, r.action, r.event});
    }
    // Whatever the launcher sent, the terminal sees no control character.
    std::array<qsizetype, Columns> widths{};
    for (Line &line : table)
        for (int c = 0; c < Columns; ++c) {
            line[c] = escapedForLine(line[c]);
            widths[c] = std::max(widths[c], line[c].size());
        }
    qsizetype width = 0;
    for (qsizetype w : widths)
        width += w + 2;
    QString text;
    text.reserve(qsizetype(table.size()) * width);
    for (const Line &line : table) {
        for (int c = 0; c < Columns; ++c) {
            text += line[c];
            if (c + 1 < Columns)
                text.resize(text.size() + widths[c] + 2 - line[c].size(), QLatin1Char(' '));
        }
        text += QLatin1Char('\n');
    }
    return text;
}

QString secondsLeftText(qint64 left)
{
    const bool past = left < 0;
    left = std::abs(left);
    if (left == 0)
        return QStringLiteral("now");
    const qint64 days = left / 86400, hours = left % 86400 / 3600, minutes = left % 3600 / 60, seconds = left % 60;
    // By hand: QString::arg costs more than the rest of a --list line.
    char text[64];
    int n = 0;
    if (days > 0)
        n = std::snprintf(text, sizeof text, "%lldd %lldh", qlonglong(days), qlonglong(hours));
    else if (hours > 0)
        n = std::snprintf(text, sizeof text, "%lldh %lldmin", qlonglong(hours), qlonglong(minutes));
    else if (minutes > 0)
        n = std::snprintf(text, sizeof text, "%lldmin %llds", qlonglong(minutes), qlonglong(seconds));
    else
        n = std::snprintf(text, sizeof text, "%llds", qlonglong(seconds));
    const QString amount = QString::fromLatin1(text, std::clamp(n, 0, int(sizeof text) - 1));
    return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}
