// The history's questions, as `qmlaunch --history` asks them.
#include "core/historyquery.h"
#include "store/historylog.h"
#include "support/tempdir.h"

#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// A fixed date handed to parseDate, so that "today" gives the 24th and "yesterday" the 23rd
// whatever day the tests run on.
const QDate Today(2026, 12, 24);

// A moment in December 2026 by the machine's own zone, which is how the dates parseDate reads are
// compared.
QDateTime local(int day, int h, int m = 0, int s = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s));
}

// The history the questions are asked of: each line is its number in the event.
const char *const History =
    "2026-12-20 07:00:00\t@07:00:00\tOld job 1\tstarted, process 7\n"                    // an old line
    "2026-12-23T23:59:59+00:00\t@23:59:59\tBackup 2\tdid not run: its second passed on hold\n"
    "a damaged line 3\n"
    "2026-12-24T08:00:00+00:00\t@08:00:00\tBACKUP 4\tprogram exited with status 3 after 2 s\tid=ab#0\n"
    "2026-12-24T08:00:05+00:00\t@08:00:00\tMail 5\tstarted, process 9\n"
    "2026-12-24T09:00:00+01:00\t\t\tHold by the operator, 3 times 6\n" // 08:00 UTC
    "2026-12-24T10:00:00+00:00\t\t\tlauncher stopped: signal 15 (SIGTERM) 7\n";

} // namespace

TEST(HistoryQuery, EachFilterPicksItsLinesOldestFirst)
{
    testsupport::TempDir dir;
    QFile file(dir.file("history.log"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(History);
    file.close();
    const THistoryLog log(dir.file("history.log"));
    const auto utc = [](int day, int h, int m = 0, int s = 0) {
        return QDateTime(QDate(2026, 12, day), QTime(h, m, s), QTimeZone::utc());
    };
    using C = TEventHistory::OutcomeClass;
    struct Case
    {
        const char *name;
        THistoryQuery query;
        QString numbers;
    };
    // Sets a few fields on a default query, so that a row of the table stays one expression and
    // the other filters stay off.
    const auto query = [](std::function<void(THistoryQuery &)> set) {
        THistoryQuery q;
        set(q);
        return q;
    };
    const Case cases[] = {
        {"no filter: every line, the damaged one too", {}, "1234567"},
        {"the newest 2", query([](auto &q) { q.count = 2; }), "67"},
        {"since a moment, by the instant", query([&](auto &q) { q.since = utc(24, 8, 0, 5); }), "57"},
        {"until, before the moment", query([&](auto &q) { q.until = utc(24, 8); }), "12"},
        {"the description in any case", query([](auto &q) { q.eventText = "backup"; }), "24"},
        {"an outcome class", query([](auto &q) { q.outcome = C::Started; }), "15"},
        {"failed", query([](auto &q) { q.outcome = C::Failed; }), "4"},
        {"operator", query([](auto &q) { q.outcome = C::Operator; }), "6"},
        {"launcher", query([](auto &q) { q.outcome = C::Launcher; }), "7"},
        {"filters together, the newest 1", query([&](auto &q) {
             q.since = utc(24, 0);
             q.outcome = C::Started;
             q.count = 1;
         }), "5"},
    };
    for (const Case &c : cases) {
        // The number each line ends its description or outcome with.
        QString numbers;
        for (const THistoryQuery::Found &f : c.query.run(log))
            numbers += f.line ? (f.line->description.isEmpty() ? f.line->outcome.right(1) : f.line->description.right(1))
                              : f.text.right(1);
        EXPECT_EQ(numbers, c.numbers) << c.name;
    }
}

// An end is exclusive, so it lies one unit of the given precision later: the day 2026-12-21 ends
// at midnight of the 22nd, 08:30 at 08:31:00 and 08:30:15 at 08:30:16.
TEST(HistoryQuery, DatesAreDaysMinutesOrSecondsAndRangesEndAfterThem)
{
    const struct { const char *text; bool end; QDateTime moment; } cases[] = {
        {"2026-12-21", false, local(21, 0)},
        {"2026-12-21", true, local(22, 0)},
        {"2026-12-21T08:30", false, local(21, 8, 30)},
        {"2026-12-21T08:30", true, local(21, 8, 31)},
        {"2026-12-21T08:30:15", true, local(21, 8, 30, 16)},
        {"today", false, local(24, 0)},
        {"Yesterday", true, local(24, 0)},
    };
    for (const auto &c : cases) {
        const auto moment = THistoryQuery::parseDate(c.text, c.end, Today);
        // Stops here on a refused date, as the next line dereferences the result.
        ASSERT_TRUE(moment) << c.text;
        EXPECT_EQ(*moment, c.moment) << c.text << (c.end ? " as an end" : " as a start");
    }
    // Refused are an empty text, month 13, a space for the T, another order of the date, an
    // unknown word and hour 25.
    for (const char *bad : {"", "2026-13-01", "2026-12-21 08:30", "21.12.2026", "tomorrow", "2026-12-21T25:00"})
        EXPECT_FALSE(THistoryQuery::parseDate(bad, false, Today)) << bad;
}

TEST(HistoryQuery, JsonCarriesEveryFieldEscapedAndTheTimeWithItsOffset)
{
    const auto found = THistoryQuery::Found::of(QString::fromUtf8(
        "2026-12-24T08:00:00+01:00\t@08:00:00\tA \\\"q\\\" \\x1b\tprogram ended by signal 9 (SIGKILL)\tid=ab#1"));
    EXPECT_EQ(THistoryQuery::json(found),
              "{\"time\": \"2026-12-24T08:00:00+01:00\", \"due\": \"@08:00:00\", \"event\": \"A \\\\\\\"q\\\\\\\" \\u001b\", "
              "\"outcome\": \"program ended by signal 9 (SIGKILL)\", \"classes\": [\"failed\", \"ended\"], "
              "\"identity\": \"ab#1\", \"schedule\": null, \"cut\": false}");
    // A line that can't be parsed keeps its raw text in an extra field. The cut mark is taken off
    // that text and shows as the cut flag instead.
    const auto damaged = THistoryQuery::Found::of(QStringLiteral("junk\x1b") + THistoryLine::CutMark);
    EXPECT_EQ(THistoryQuery::json(damaged),
              "{\"time\": null, \"due\": \"\", \"event\": \"\", \"outcome\": \"\", \"classes\": [], "
              "\"identity\": null, \"schedule\": null, \"cut\": true, \"text\": \"junk\\u001b\"}");
    EXPECT_EQ(THistoryQuery::json(std::vector<THistoryQuery::Found>{}), "[]\n");
}
