/*
 * Answers queries on the launcher's history log and turns the results into terminal text or JSON.
 * The parse functions turn typed dates and outcome names into a query's fields; run then walks the
 * log from its newest line back, splits each line into a Found, keeps those that match and returns
 * them oldest first. The text and json functions work from a Found alone, so they need no query.
 * The time range is half open, since included and until excluded, and both date parsing and
 * matching rely on that.
 */
#include "historyquery.h"

#include "store/historylog.h"
#include "store/printable.h"

#include <QLocale>
#include <QStringList>

// The cut mark comes off before parsing, so it never ends up in the line's last field; the flag
// keeps it for the output.
THistoryQuery::Found THistoryQuery::Found::of(const QString &read)
{
    Found found;
    found.cut = read.endsWith(THistoryLine::CutMark);
    found.text = found.cut ? read.chopped(THistoryLine::CutMark.size()) : read;
    found.line = THistoryLine::parse(found.text);
    return found;
}

bool THistoryQuery::isFiltered() const
{
    return since.isValid() || until.isValid() || !eventText.isEmpty() || outcome.has_value();
}

bool THistoryQuery::matches(const Found &found) const
{
    if (!isFiltered())
        return true;
    if (!found.line)
        return false;
    const THistoryLine &line = *found.line;
    return (!since.isValid() || line.when >= since) && (!until.isValid() || line.when < until)
        && (eventText.isEmpty() || line.description.contains(eventText, Qt::CaseInsensitive))
        && (!outcome || TEventHistory::isOfClass(line.outcome, *outcome));
}

std::vector<THistoryQuery::Found> THistoryQuery::run(const THistoryLog &log) const
{
    // In UTC, a comparison with a line's moment needs no look at the local
    // time zone (one stat of /etc/localtime each).
    THistoryQuery query = *this;
    for (QDateTime *moment : {&query.since, &query.until})
        if (moment->isValid())
            *moment = moment->toUTC();
    std::vector<Found> found;
    // For a since of 2026-12-21T08:00, reading ends at the first line before 2026-12-20T08:00;
    // lines in the day between are read but do not match. A line that does not parse has no moment
    // and never ends the reading.
    const QDateTime stopBefore = query.since.isValid() ? query.since.addDays(-1) : QDateTime();
    log.visitNewestFirst([&](const QString &read) {
        Found f = Found::of(read);
        if (stopBefore.isValid() && f.line && f.line->when < stopBefore)
            return false;
        if (query.matches(f))
            found.push_back(std::move(f));
        // Returning false ends the visit, here as soon as the newest count matches are in; a count
        // of 0 or less reads on.
        return count <= 0 || int(found.size()) < count;
    });
    std::reverse(found.begin(), found.end());
    return found;
}

std::optional<QDateTime> THistoryQuery::parseDate(const QString &text, bool rangeEnd, const QDate &today)
{
    const QString word = text.toLower();
    const QDate day = word == QLatin1String("today")       ? today
                    : word == QLatin1String("yesterday")   ? today.addDays(-1)
                    : text.size() == 10 ? QLocale::c().toDate(text, QStringLiteral("yyyy-MM-dd"))
                                        : QDate();
    // As a range's end, 2026-12-21 gives 2026-12-22 at 00:00, which until excludes, so the whole
    // day is in.
    if (day.isValid())
        return QDateTime(rangeEnd ? day.addDays(1) : day, QTime(0, 0));
    // The step is the length of the smallest unit typed: as an end, 08:00 becomes 08:01:00 and
    // still takes in a line of 08:00:59.
    const struct { const char *format; int step; } moments[] = {
        {"yyyy-MM-dd'T'HH:mm:ss", 1},
        {"yyyy-MM-dd'T'HH:mm", 60},
    };
    for (const auto &m : moments) {
        const QDateTime moment = QLocale::c().toDateTime(text, QLatin1String(m.format));
        if (moment.isValid())
            return rangeEnd ? moment.addSecs(m.step) : moment;
    }
    return std::nullopt;
}

std::optional<TEventHistory::OutcomeClass> THistoryQuery::parseOutcome(const QString &name)
{
    for (const auto &named : TEventHistory::outcomeClassNames())
        if (name == QLatin1String(named.name))
            return named.outcomeClass;
    return std::nullopt;
}

QString THistoryQuery::text(const Found &found)
{
    return THistoryLine::shownAs(found.text) + (found.cut ? THistoryLine::CutMark : QString());
}

QString THistoryQuery::json(const Found &found)
{
    const auto orNull = [](const QString &s) { return s.isEmpty() ? QStringLiteral("null") : jsonString(s); };
    const QString cut = found.cut ? QStringLiteral("true") : QStringLiteral("false");
    if (!found.line)
        return QStringLiteral("{\"time\": null, \"due\": \"\", \"event\": \"\", \"outcome\": \"\", \"classes\": [], "
                              "\"identity\": null, \"schedule\": null, \"cut\": %1, \"text\": %2}")
            .arg(cut, jsonString(found.text));
    const THistoryLine &line = *found.line;
    QStringList classes;
    for (const auto &named : TEventHistory::outcomeClassNames())
        if (TEventHistory::isOfClass(line.outcome, named.outcomeClass))
            classes << jsonString(QLatin1String(named.name));
    // One arg call fills all places in a single pass, so a "%1" inside a description stays as it
    // is; chained calls would replace it.
    return QStringLiteral("{\"time\": %1, \"due\": %2, \"event\": %3, \"outcome\": %4, \"classes\": [%5], "
                          "\"identity\": %6, \"schedule\": %7, \"cut\": %8}")
        .arg(jsonString(THistoryLine::momentText(line.when)), jsonString(line.dueText), jsonString(line.description),
             jsonString(line.outcome), classes.join(QStringLiteral(", ")), orNull(line.identity),
             orNull(line.schedule), cut);
}

QString THistoryQuery::json(const std::vector<Found> &found)
{
    // Without this case the join below would leave an empty line between the brackets.
    if (found.empty())
        return QStringLiteral("[]\n");
    QStringList objects;
    for (const Found &f : found)
        objects << QStringLiteral("  ") + json(f);
    return QStringLiteral("[\n") + objects.join(QStringLiteral(",\n")) + QStringLiteral("\n]\n");
}
