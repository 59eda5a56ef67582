// The schedule as text: a file's records come back byte for byte through the
// text, and a text with faults is refused with the line of each.
#include "support/fixtures.h"
#include "support/qtprinters.h"
#include "store/datafile.h"
#include "store/scheduletext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using fixtures::RecordSpec;

// The bytes come in by value because QBuffer takes a pointer to an array it can change. The array
// must outlive the buffer, and as the parameter it does.
TEventArray tableOf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TEventArray table;
    DataFile::read(buffer, QStringLiteral("test"), false, table);
    return table;
}

// What the launcher's own save writes for the table.
QByteArray imageOf(const TEventArray &table)
{
    QByteArray bytes;
    // One image serves all the records in turn, so this relies on writeTo setting every byte: one
    // it skipped would keep its value from the record before.
    std::array<uint8_t, TEvent::RecordSize> image{};
    for (int i = 0; i < table.count(); ++i) {
        table.at(i)->writeTo(image);
        bytes.append(reinterpret_cast<const char *>(image.data()), TEvent::RecordSize);
    }
    return bytes;
}

// The records of a file, through the text and back.
QByteArray throughText(const QByteArray &file, QByteArray *text = nullptr)
{
    const QByteArray written = ScheduleText::format(tableOf(file));
    if (text)
        *text = written;
    TEventArray back;
    // ADD_FAILURE rather than an ASSERT, since an ASSERT can only stand in a function that returns
    // void. A refused text leaves the table as it was, here empty, so the caller's comparison
    // fails as well.
    const QList<ScheduleText::Error> errors = ScheduleText::parse(written, back);
    for (const ScheduleText::Error &e : errors)
        ADD_FAILURE() << "line " << e.line << ": " << e.what.toStdString();
    return imageOf(back);
}

// The values 1 to 255 make 255 characters, just what a text with a one-byte length can hold. The
// counter is an int because a uint8_t could never pass 255 and the loop would not end.
std::string everyByteButZero()
{
    std::string all;
    for (int b = 1; b <= 255; ++b)
        all += char(b);
    return all;
}

// Leaves the other fields at the defaults of RecordSpec. The default time type, 2, is the number
// the text shows for TIME_SETTIME in the damaged time test below.
RecordSpec fields(std::string desc, std::string time, int16_t timeType = 2)
{
    RecordSpec s;
    s.desc = std::move(desc);
    s.time = std::move(time);
    s.timeType = timeType;
    return s;
}

} // namespace

// Builds 40 records: three with long or awkward texts, 30 damaged ones, one with odd numbers and
// six for the actions. They go through the text first as one file, which would show records
// running into each other, and then singly.
TEST(ScheduleText, EveryFixtureComesBackByteForByte)
{
    std::vector<RecordSpec> records;
    RecordSpec launch = fields("Noon backup", "12:00:00");
    // Days are counted from Sunday as 0, so these are Monday and Wednesday; the hand-written text
    // below has "mon" set days[1] and "Friday=2" set days[5].
    launch.days[1] = launch.days[3] = 1;
    launch.fileName = "/usr/bin/backup";
    // The backslash begins an escape in the text, and parse refuses one it does not know, such as
    // "\dos". Each of these must therefore be written escaped, also the one that ends the value.
    launch.params = "--all \"two words\" C:\\DOS\\";
    launch.workDir = "/home/me";
    launch.view = 2;
    launch.wait = 1;
    launch.force = 1;
    records.push_back(launch);
    // Every byte Windows-1252 holds, the unassigned five too, at full length.
    records.push_back(fields(everyByteButZero(), "08:00:00", 1));
    RecordSpec full = fields(std::string(255, 'x'), "00:00:00");
    // The count constructor is needed for the zero byte, as a literal would end there. Every
    // backslash takes at least two characters in the text, so the line grows past 500 characters
    // while the field stays at 255: the limit must apply to the value after its escapes are read.
    full.fileName = std::string(1, '\0') + std::string(254, '\\');
    // Blanks around a value are dropped when a text is read, so the outer ones survive only if
    // they are written as escapes such as \x20. The next field is nothing but blanks.
    full.params = " leading and trailing ";
    full.workDir = std::string(255, ' ');
    records.push_back(full);
    // Damaged times, of both types and of others.
    for (const char *time : {"8:00", "25:61:99", "", "@+:\\x41", "\x01\xff#", "12:00:00"})
        for (const int16_t type : {1, 2, 0, -1, 32767})
            records.push_back(fields("Damaged", time, type));
    // Odd values of every numeric field.
    RecordSpec odd = fields("# not a comment", "10:00:00");
    odd.action = 6;
    odd.view = -32768;
    odd.force = 2;
    odd.wait = 255;
    // Values other than 0 and 1 cannot be told by the name of the day alone; the text gives them
    // as in "Friday=2".
    const uint8_t days[7] = {2, 255, 1, 0, 1, 7, 0};
    std::copy(std::begin(days), std::end(days), odd.days);
    records.push_back(odd);
    // The lambda is called on the spot, once for each action, to give a changed copy of the spec.
    // The last value, -7, has to come back as a plain number.
    for (const int16_t action : {1, 2, 3, 4, 5, -7})
        records.push_back([&] { RecordSpec s = fields("none", "09:00:00"); s.action = action; s.view = 1; return s; }());

    QByteArray file;
    for (const RecordSpec &s : records)
        file += fixtures::record(s);
    QByteArray text;
    EXPECT_EQ(throughText(file, &text), file) << text.toStdString();
    // One record at a time, so a failure names its record.
    for (const RecordSpec &s : records)
        EXPECT_EQ(throughText(fixtures::record(s)), fixtures::record(s)) << s.desc;
}

// The corpus holds damaged files, so the expected bytes are not the file itself but what reading
// and saving it gives. Both sides go through the same read, which means a fault in the reader
// would not show here, only one in the text.
TEST(ScheduleText, EveryFileOfTheFuzzCorpusComesBackAsTheLauncherSavesIt)
{
    const QDir corpus(QStringLiteral(FUZZ_DATAFILE_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files);
    // Without this check a wrong or empty corpus folder would let the test pass with nothing
    // compared.
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        // A length byte above its capacity reads as the capacity, and the
        // bytes behind a text are no one's: as every save, the text writes them as zeros.
        EXPECT_EQ(throughText(file), imageOf(tableOf(file))) << name.toStdString();
    }
}

TEST(ScheduleText, AHandWrittenTextGivesTheRecordsItNames)
{
    const QByteArray text = "\xEF\xBB\xBF# morning\r\n"
                            "event\n"
                            "  desc   Café \\x81 \\\\ end\\x20  \n"
                            "TIME +00:30:00\n"
                            "Days mon Friday=2\n"
                            "Action notify\n"
                            "FileName Time for tea\n"
                            "\n"
                            "Event\n"
                            "Desc Second\n"
                            "Time 08:00\n"
                            "TimeType 7\n"
                            "Days none\n"
                            "Action 9\n"
                            "View Maximized\n"
                            "Force yes\n"
                            "Wait 3\n";
    TEventArray table;
    const QList<ScheduleText::Error> errors = ScheduleText::parse(text, table);
    ASSERT_TRUE(errors.isEmpty()) << errors.first().line << errors.first().what.toStdString();

    // The two UTF-8 bytes of é become the one byte E9. The "+" before the time is not stored but
    // gives type 1, while the second event has a bare time and so names its type, 7. View, Force
    // and Wait are absent from the first event and keep their defaults.
    RecordSpec first = fields("Caf\xE9 \x81 \\ end ", "00:30:00", 1);
    first.days[1] = 1;
    first.days[5] = 2;
    first.action = 2;
    first.fileName = "Time for tea";
    RecordSpec second = fields("Second", "08:00", 7);
    second.action = 9;
    second.view = 2;
    second.force = 1;
    second.wait = 3;
    EXPECT_EQ(imageOf(table), fixtures::record(first) + fixtures::record(second));
}

TEST(ScheduleText, FaultsAreRefusedWithTheirLinesAndNothingIsTaken)
{
    const QByteArray event = "Event\nDesc A\nTime @08:00:00\nDays Monday\nAction launch\n";
    struct Case
    {
        QByteArray text;
        // Lines count from 1. A field that is absent has no line of its own, so it is reported at
        // the "Event" line that lacks it.
        int line;
        const char *says;
    } cases[] = {
        {"Desc A\n", 1, "before the first \"Event\""},
        {event + "Colour red\n", 6, "unknown field \"Colour\""},
        {event + "Desc B\n", 6, "a second Desc in this event (the first is on line 2)"},
        {"# c\nEvent\nDesc A\nDays Monday\nAction launch\n", 2, "the event begun here has no Time"},
        {"Event\nDesc A\nTime 08:00:00\nDays Monday\nAction launch\n", 3, "Time begins with @"},
        {"Event\nDesc A\nTime @08:00:00:0\nDays Monday\nAction launch\n", 3, "Time holds at most 8"},
        {event + "FileName " + QByteArray(256, 'f') + "\n", 6, "FileName holds at most 255 characters, this one has 256"},
        {event + "FileName \xD0\x96urnal\n", 6, "the character \"\xD0\x96\" (U+0416) has no Windows-1252 code"},
        {event + "FileName \xF0\x9F\x98\x80\n", 6, "(U+1F600)"},
        {event + "FileName \xC3\n", 6, "not UTF-8"},
        {event + "Params C:\\dos\n", 6, "not \"\\dos\""},
        {event + "Params \\x4\n", 6, "\\xNN"},
        {"Event\nDesc A\nTime @08:00:00\nDays Monday Funday\nAction launch\n", 4, "\"Funday\" is no weekday"},
        {"Event\nDesc A\nTime @08:00:00\nDays Mon Monday\nAction launch\n", 4, "Monday is named twice"},
        {"Event\nDesc A\nTime @08:00:00\nDays Mon=256\nAction launch\n", 4, "0 to 255"},
        {"Event\nDesc A\nTime @08:00:00\nDays\nAction launch\n", 4, "or says \"none\""},
        {"Event\nDesc A\nTime @08:00:00\nDays Monday\nAction start\n", 5, "Action is one of launch, close"},
        {event + "View 40000\n", 6, "View is one of normal"},
        {event + "Force maybe\n", 6, "Force is yes, no, or a number from 0 to 255"},
        {"Event\nDesc A\nTime 08:00:00\nDays Monday\nAction launch\nTimeType x\n", 6, "TimeType takes a number"},
        {"Event 1\nDesc A\nTime @08:00:00\nDays Monday\nAction launch\n", 1, "stands alone"},
        {"Event\nDesc A\nTime @24:00:00\nDays Monday\nAction launch\n", 3, "\"@24:00:00\" is no time"},
        {"Event\nDesc A\nTime @12:60:00\nDays Monday\nAction launch\n", 3, "minutes and seconds 00 to 59"},
        {"Event\nDesc A\nTime +00:00:60\nDays Monday\nAction launch\n", 3, "\"+00:00:60\" is no time"},
        {"Event\nDesc A\nTime @7:30\nDays Monday\nAction launch\n", 3, "two digits each"},
        {"Event\nDesc A\nTime @ 8:00:00\nDays Monday\nAction launch\n", 3, "is no time"},
        {event + "Desc B\r# more\r\n", 6, "a carriage return (CR) ends a line here"},
        {"\n# only a comment\n", 2, "the text names no event"},
        {"  \n", 1, "the text names no event"},
        {event.repeated(1001), 5001, "a schedule holds at most 1000 events"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TEventArray table;
        // The table starts with one event so that the count shows both kinds of harm: a refused
        // text that emptied the table would leave 0, one that added its events more than 1.
        table.append(std::make_unique<TEvent>());
        const QList<ScheduleText::Error> errors = ScheduleText::parse(c.text, table);
        ASSERT_FALSE(errors.isEmpty());
        // Only the first fault is compared, since one bad line may lead to others.
        EXPECT_EQ(errors.first().line, c.line);
        EXPECT_TRUE(errors.first().what.contains(QString::fromUtf8(c.says))) << errors.first().what.toStdString();
        EXPECT_EQ(table.count(), 1) << "a refused text changes nothing";
    }
}

TEST(ScheduleText, AFloodOfFaultsIsCutShortAndSaysSo)
{
    TEventArray table;
    const QList<ScheduleText::Error> errors = ScheduleText::parse(QByteArray("Colour red\n").repeated(100000), table);
    ASSERT_EQ(errors.size(), 21);
    EXPECT_EQ(errors.last().line, 21);
    EXPECT_EQ(errors.last().what, "more than 20 faults; the check stops here");
}

TEST(ScheduleText, EveryFaultOfATextIsToldInLineOrder)
{
    const QByteArray text = "Event\nDesc A\nColour red\nTime 8\nEvent\nDays Sunday\nAction exit\nWait perhaps\n";
    TEventArray table;
    QList<int> lines;
    for (const ScheduleText::Error &e : ScheduleText::parse(text, table))
        lines << e.line;
    // 1: no Days, no Action; 3: the field; 4: no prefix; 5: no Desc, no Time; 8: the flag.
    EXPECT_EQ(lines, (QList<int>{1, 1, 3, 4, 5, 5, 8}));
}

// Only two texts empty the schedule: the one written for an empty schedule,
// and an empty file.
TEST(ScheduleText, OnlyTheEmptyScheduleOrAnEmptyFileEmptiesIt)
{
    TEventArray none;
    for (const QByteArray &text : {ScheduleText::format(none), QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        SCOPED_TRACE(text.toStdString());
        TEventArray table;
        // An event is put in first, as an empty table at the end would otherwise prove nothing.
        table.append(std::make_unique<TEvent>());
        EXPECT_TRUE(ScheduleText::parse(text, table).isEmpty());
        EXPECT_TRUE(table.isEmpty());
    }
}

// A damaged time (from a damaged data file) comes back as it was, in the bare
// form, and is told as one that never runs; a thousand events is a full schedule.
TEST(ScheduleText, ADamagedTimeKeepsItsRecordAndIsToldAndAFullScheduleIsTaken)
{
    TEventArray table;
    auto damaged = std::make_unique<TEvent>();
    damaged->Desc.assign("late");
    damaged->Time.assign("25:00:00");
    damaged->TimeType = TIME_SETTIME;
    table.append(std::move(damaged));
    const QByteArray text = ScheduleText::format(table);
    // An hour of 25 is no time, so it cannot carry a prefix, which parse would refuse. The bare
    // form says nothing of the type, hence the TimeType line after it.
    EXPECT_TRUE(text.contains("Time      25:00:00\nTimeType  2\n")) << text.toStdString();
    TEventArray back;
    const ScheduleText::Report report = ScheduleText::read(text, back);
    ASSERT_TRUE(report.errors.isEmpty());
    EXPECT_EQ(imageOf(back), imageOf(table));
    ASSERT_EQ(report.warnings.size(), 1);
    EXPECT_TRUE(report.warnings.first().what.contains("never runs at \"25:00:00\"")) << report.warnings.first().what.toStdString();
    // The written text has four lines before its first "Event". A warning, unlike an error, does
    // not keep the event out of the table.
    EXPECT_EQ(report.eventLines, QList<int>{5});

    const QByteArray event = "Event\nDesc A\nTime @08:00:00\nDays Monday\nAction launch\n";
    // The table still holds the damaged event, so a count of 1000 also shows that a read replaces
    // what was there instead of adding to it.
    EXPECT_TRUE(ScheduleText::read(event.repeated(1000), back).errors.isEmpty());
    EXPECT_EQ(back.count(), 1000);
}
