/*
 * Checks the 1048-byte image of an event in both directions, and then the table that holds such
 * events. A spec is turned into bytes by the fixture, parse() reads them into an event, and
 * serialise() writes the event out again, so reader and writer are both measured against bytes
 * made elsewhere. The array tests cover position checks, insertion, swapping and removal.
 */
#include "support/fixtures.h"
#include "store/globals.h"

#include <gtest/gtest.h>
#include <span>
#include <type_traits>
#include <utility>

namespace {

TEvent parse(const QByteArray &image)
{
    TEvent e;
    // The image must hold at least 1048 bytes: a span built from a pointer takes the length on
    // trust.
    e.readFrom(std::span<const uint8_t, 1048>(reinterpret_cast<const uint8_t *>(image.constData()), 1048));
    return e;
}

QByteArray serialise(const TEvent &e)
{
    // Filled with 0xAA, so a byte that writeTo leaves out shows up as a difference instead of
    // passing for a zero.
    QByteArray out(1048, '\xAA');
    e.writeTo(std::span<uint8_t, 1048>(reinterpret_cast<uint8_t *>(out.data()), 1048));
    return out;
}

fixtures::RecordSpec sample()
{
    fixtures::RecordSpec s;
    s.desc = "Nightly backup \xE9"; // é in Windows-1252
    s.time = "23:59:58";
    s.timeType = 1;
    // Places 1 and 3 are Monday and Wednesday, which runsOn knows as 2 and 4.
    s.days[1] = 1;
    s.days[3] = 1;
    s.action = 5;
    s.force = 1;
    s.fileName = "/usr/bin/backup";
    s.params = "--all \"my dir\"";
    s.workDir = "/srv";
    // A negative value shows whether the sign survives reading.
    s.view = -2;
    s.wait = 1;
    return s;
}

} // namespace

TEST(EventRecord, ReadsEveryFieldAtItsOffset)
{
    const TEvent e = parse(fixtures::record(sample()));
    EXPECT_EQ(e.Desc.toQString(), QString::fromUtf8("Nightly backup é"));
    EXPECT_EQ(e.Time.toQString(), "23:59:58");
    EXPECT_EQ(e.TimeType, TIME_WAITFOR);
    EXPECT_TRUE(e.runsOn(2));
    EXPECT_TRUE(e.runsOn(4));
    EXPECT_FALSE(e.runsOn(1));
    EXPECT_EQ(e.Action, CMD_EXIT);
    EXPECT_EQ(e.Force, 1);
    EXPECT_EQ(e.FileName.toQString(), "/usr/bin/backup");
    EXPECT_EQ(e.Params.toQString(), "--all \"my dir\"");
    EXPECT_EQ(e.WorkDir.toQString(), "/srv");
    EXPECT_EQ(e.View, -2);
    EXPECT_EQ(e.Wait, 1);
}

TEST(EventRecord, WritesTheSameBytesItRead)
{
    // Bytes behind the texts are free; the fixture and our writer both zero them.
    const QByteArray image = fixtures::record(sample());
    EXPECT_EQ(serialise(parse(image)), image);
}

TEST(EventRecord, OverlongLengthByteStaysInsideItsField)
{
    QByteArray image = fixtures::record(sample(), 'x');
    // Desc takes bytes 0 to 255, a length and 255 characters, so the length of Time is at 256 and
    // its text at 257 to 264. The claimed 200 is cut to 8, or the text would run into the next
    // fields.
    image[256] = char(200); // Time claims 200 characters in a field of 8
    image[0] = char(255);   // Desc at its full capacity is fine
    const TEvent e = parse(image);
    EXPECT_EQ(e.Time.length(), 8);
    EXPECT_EQ(e.Time.toQString(), QString::fromLatin1(image.mid(257, 8)));
    EXPECT_EQ(e.Desc.length(), 255);
}

TEST(EventRecord, OnlyOneCountsAsSet)
{
    fixtures::RecordSpec s;
    s.days[0] = 2;
    s.days[1] = 1;
    const TEvent e = parse(fixtures::record(s));
    EXPECT_FALSE(e.runsOn(1));
    EXPECT_TRUE(e.runsOn(2));
}

// A const table hands out records that cannot be changed through it.
static_assert(std::is_same_v<decltype(std::declval<const TEventArray &>().at(0)), const TEvent *>);
// The pair is checked at compile time: constness of the table decides which pointer at() gives.
static_assert(std::is_same_v<decltype(std::declval<TEventArray &>().at(0)), TEvent *>);

TEST(EventArray, OwnsAndChecksPositions)
{
    TEventArray table;
    EXPECT_THROW(table.at(0), std::out_of_range);
    table.append(std::make_unique<TEvent>());
    table.insert(0, std::make_unique<TEvent>());
    table.at(0)->Action = CMD_CLOSE;
    EXPECT_EQ(table.count(), 2);
    EXPECT_THROW(table.at(2), std::out_of_range);
    EXPECT_THROW(table.at(-1), std::out_of_range);
    EXPECT_THROW(table.removeAt(5), std::out_of_range);
    // The call gets only pointers to the records, so it is their contents that change places: the
    // action set in row 0 is then found in row 1.
    SwapEvents(table.at(0), table.at(1));
    EXPECT_EQ(table.at(1)->Action, CMD_CLOSE);
    table.removeAt(0);
    EXPECT_EQ(table.count(), 1);
    table.clear();
    EXPECT_TRUE(table.isEmpty());
}

TEST(EventArray, DaysOfWeekNamesSundayFirst)
{
    // Names are indexed by day number, so the week starts at 1.
    EXPECT_EQ(DaysOfWeek[1], "Sunday");
    EXPECT_EQ(DaysOfWeek[4], "Wednesday");
    EXPECT_EQ(DaysOfWeek[7], "Saturday");
}
