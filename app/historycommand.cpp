// qmlaunch --history: the history's lines, filtered, as text or JSON, and
// followed as they are written.
#include "historycommand.h"

#include "core/historyquery.h"
#include "store/historyfollower.h"
#include "store/historylog.h"

#include <QDate>

#include <cstdio>
#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {


// What `qmlaunch --history` is asked, its options read in this one place.
struct HistoryOptions
{
    // Its count is also used while parsing, so it means something only when error is empty.
    THistoryQuery query;
    bool follow = false;
    bool json = false;
    QString error; // a usage error, when not empty
};

// Stops at the first mistake and returns with error set. No arguments at all give the 20 newest
// lines; "5 --event=News" sets both a count of 5 and a filter.
HistoryOptions parseHistoryOptions(const QStringList &arguments, const QDate &today)
{
    HistoryOptions options;
    bool countGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments[i];
        QString value;
        // Compared by prefix so that "--since=today" is recognised as well as "--since today". A
        // longer word such as "--sincere" passes here too, but matches no option below and ends as
        // an error.
        const bool takesValue = option.startsWith(QLatin1String("--since")) || option.startsWith(QLatin1String("--until"))
                             || option.startsWith(QLatin1String("--event")) || option.startsWith(QLatin1String("--outcome"));
        if (takesValue) {
            // Split at the first equals sign only: "--event=a=b" looks for "a=b".
            if (const qsizetype equals = option.indexOf(QLatin1Char('=')); equals > 0) {
                value = option.mid(equals + 1);
                option.truncate(equals);
            } else if (i + 1 < arguments.size()) {
                // Moves the loop's index on, so the value is not read again as an option of its
                // own. Whatever comes next is taken, even if it starts with dashes.
                value = arguments[++i];
            } else {
                options.error = QStringLiteral("%1 needs a value").arg(option);
                return options;
            }
        }
        THistoryQuery &q = options.query;
        if (option == QLatin1String("--since") || option == QLatin1String("--until")) {
            const bool until = option == QLatin1String("--until");
            // The same text can mean a different moment as the start or the end of a range, so
            // parseDate() is told which one is wanted.
            const auto moment = THistoryQuery::parseDate(value, until, today);
            if (!moment) {
                options.error = QStringLiteral("%1 takes YYYY-MM-DD, YYYY-MM-DDTHH:MM[:SS], today or yesterday, not \"%2\"")
                                    .arg(option, value);
                return options;
            }
            (until ? q.until : q.since) = *moment;
        } else if (option == QLatin1String("--event")) {
            q.eventText = value;
        } else if (option == QLatin1String("--outcome")) {
            q.outcome = THistoryQuery::parseOutcome(value);
            // The names in the message come from the history's own table, so a new outcome class
            // appears here without a change.
            if (!q.outcome) {
                QStringList names;
                for (const auto &named : TEventHistory::outcomeClassNames())
                    names << QLatin1String(named.name);
                options.error = QStringLiteral("--outcome takes one of %1, not \"%2\"").arg(names.join(QStringLiteral(", ")), value);
                return options;
            }
        } else if (option == QLatin1String("--follow")) {
            options.follow = true;
        } else if (option == QLatin1String("--json")) {
            options.json = true;
        } else {
            // Anything that is no known option must be the number of lines. "abc" and "0" are
            // refused for their value, and the 7 in "5 7" because a count was already given; the
            // message tells these cases apart.
            bool ok = false;
            q.count = option.toInt(&ok);
            if (!ok || q.count < 1 || countGiven) {
                options.error = ok && q.count >= 1 ? QStringLiteral("takes one number of lines, not a second, \"%1\"").arg(option)
                                                   : QStringLiteral("takes a number of lines, 1 or more, or an option, not \"%1\"").arg(option);
                return options;
            }
            countGiven = true;
        }
    }
    // Without a filter, the newest lines; with one, every line it matches.
    if (!countGiven && !options.query.isFiltered())
        options.query.count = 20;
    return options;
}

// Standard output, byte for byte: a NUL cuts nothing. False once it is gone
// (the reader of a pipe has left).
bool putLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    // Standard output is buffered, so a reader that has left may go unnoticed here until the
    // buffer is written out. The follow loop therefore checks fflush() as well.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
}

bool putFound(const THistoryQuery::Found &found, bool json)
{
    return putLine(json ? THistoryQuery::json(found) : THistoryQuery::text(found));
}

// What both shares of the history gained since the last look, in the order
// of their moments (each share's own order kept).
std::vector<THistoryQuery::Found> newLinesOf(const std::vector<std::unique_ptr<THistoryFollower>> &followers)
{
    // A line not in the history's form keeps the moment of the line before it.
    std::vector<std::pair<qint64, THistoryQuery::Found>> lines;
    for (const auto &follower : followers) {
        qint64 moment = 0;
        for (const QString &line : follower->newLines()) {
            THistoryQuery::Found f = THistoryQuery::Found::of(line);
            if (f.line && f.line->when.isValid())
                moment = f.line->when.toMSecsSinceEpoch();
            lines.emplace_back(moment, std::move(f));
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<THistoryQuery::Found> found;
    for (auto &line : lines)
        found.push_back(std::move(line.second));
    return found;
}

} // namespace

int printHistory(const QStringList &arguments)
{
    const HistoryOptions options = parseHistoryOptions(arguments, QDate::currentDate());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "qmlaunch: --history %s (see qmlaunch --help)\n", options.error.toLocal8Bit().constData());
        return 2;
    }
    const THistoryLog log;
    // Before the lines are read, so that none written meanwhile is missed.
    std::vector<std::unique_ptr<THistoryFollower>> followers;
    if (options.follow)
        for (const THistoryLog::Share share : {THistoryLog::Share::Outcomes, THistoryLog::Share::Operator})
            followers.push_back(std::make_unique<THistoryFollower>(log.pathOf(share)));
    std::vector<THistoryQuery::Found> found;
    try {
        found = options.query.run(log);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qmlaunch: %s\n", e.what());
        return 1;
    }
    if (found.empty() && !options.json)
        std::fprintf(stderr, options.query.isFiltered() ? "qmlaunch: no line of the history in %s matches\n"
                                                        : "qmlaunch: no history yet in %s\n",
                     log.path().toLocal8Bit().constData());
    // Followed, a JSON document could never end: one object a line instead.
    if (options.json && !options.follow) {
        const QByteArray document = THistoryQuery::json(found).toUtf8();
        std::fwrite(document.constData(), 1, size_t(document.size()), stdout);
        return 0;
    }
    for (const THistoryQuery::Found &f : found)
        putFound(f, options.json);
    std::fflush(stdout);
    while (!followers.empty()) {
        ::usleep(200 * 1000);
        for (const THistoryQuery::Found &f : newLinesOf(followers))
            if (options.query.matches(f) && !putFound(f, options.json))
                return 0;
        if (std::fflush(stdout) != 0)
            return 0;
    }
    return 0;
}
