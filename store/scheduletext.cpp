/*
 * Turns a table of TEvent records into text that can be edited, and such text back into records.
 * format() writes a header comment and a block per event, escaping the bytes an editor would hide
 * or a reader would trim. read() splits the text into lines and feeds them to a Reader, which
 * gathers fields in one open block and closes it at the next Event line or in finish(). So
 * finish() must run before events() or eventLines() are used. Reader and read() add to the same
 * error list, and the table is replaced only when that list stays empty.
 */
#include "scheduletext.h"

#include "store/printable.h"
#include "store/timetext.h"

#include "platform/cp1252.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

// The values index FieldNames and Block::seenAt, so both must keep this order. FieldCount sizes
// the arrays and also stands for "no such field" in readLine().
enum Field { Desc, Time, TimeType, Days, Action, Force, FileName, Params, WorkDir, View, Wait, FieldCount };

// In record order; the writer pads the names to one column.
constexpr std::array<const char *, FieldCount> FieldNames = {
    "Desc", "Time", "TimeType", "Days", "Action", "Force", "FileName", "Params", "WorkDir", "View", "Wait",
};
// The longest names have eight letters, so at least two blanks part a name from its value. The
// reader needs only one.
constexpr int NameColumn = 10;

// The names of the numbers of Action and View, by value.
constexpr std::array<const char *, 6> ActionNames = {"launch", "close", "notify", "maintenance", "reboot", "exit"};
// As with the actions, the position is the stored number, written and read alike: "reboot" is 4,
// "maximised" is 2. Moving a name would change what existing texts mean.
constexpr std::array<const char *, 3> ViewNames = {"normal", "minimised", "maximised"};

// Bytes the writer spells as \xNN: they would vanish or look like something
// else in an editor (controls, the five bytes Windows-1252 leaves unassigned,
// the no-break space, the soft hyphen).
bool escapedByte(uint8_t b)
{
    // The parameter has to be unsigned: as a negative char, every byte from 0x80 up would pass the
    // first test and be escaped.
    return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D || b == 0xA0
        || b == 0xAD;
}

// Spells a text so that bytesOf() gets the same bytes back. The five bytes of " a\b " become
// \x20a\\b\x20.
QString escaped(const char *data, int size)
{
    // One character for each byte.
    const QString characters = platform::fromCp1252(data, size);
    QString text;
    text.reserve(size);
    for (int i = 0; i < size; ++i) {
        const auto b = uint8_t(data[i]);
        // readLine() trims the value, so a plain space at either end would be lost. Spaces inside
        // the text stay as they are.
        const bool edgeSpace = b == ' ' && (i == 0 || i == size - 1);
        // The backslash has to be doubled, or a text that happens to hold \x41 would be read back
        // as the single byte A.
        if (b == '\\')
            text += QLatin1String("\\\\");
        else if (escapedByte(b) || edgeSpace)
            text += QStringLiteral("\\x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            text += characters[i];
    }
    return text;
}

// Takes only the bytes within the text's length; what lies behind them in the buffer is not
// written.
template<int Capacity>
QString escaped(const ShortString<Capacity> &text)
{
    return escaped(text.data(), text.length());
}

// A number without a name is written in decimal, which nameOrNumber() takes back: action 6 is
// written as "6", and -1 as "-1".
template<size_t N>
QString wordOrNumber(int value, const std::array<const char *, N> &names)
{
    // The sign is tested before the cast, which would turn a negative number into a huge index.
    if (value >= 0 && size_t(value) < N)
        return QLatin1String(names[size_t(value)]);
    return QString::number(value);
}

// A byte other than 0 or 1 is kept as a number, so that 2 does not come back from flag() as 1.
QString flagText(uint8_t value)
{
    return value == 0 ? QStringLiteral("no") : value == 1 ? QStringLiteral("yes") : QString::number(value);
}

// Slots 1 to 7 of Days and DaysOfWeek go together; slot 0 is not written. A day holding 1 is given
// by its bare name, one holding 2 as name=2, and one holding 0 is left out.
QString daysText(const TEvent &event)
{
    QStringList days;
    for (int d = 1; d <= 7; ++d) {
        const uint8_t value = event.Days[size_t(d)];
        if (value == 1)
            days << DaysOfWeek[size_t(d)];
        else if (value != 0)
            days << QStringLiteral("%1=%2").arg(DaysOfWeek[size_t(d)]).arg(value);
    }
    return days.isEmpty() ? QStringLiteral("none") : days.join(QLatin1Char(' '));
}

void addLine(QString &text, Field field, const QString &value)
{
    // The chop below cannot cut into a value, since escaped() has already spelled a space at its
    // end as \x20.
    text += QString::fromLatin1(FieldNames[field]).leftJustified(NameColumn) + value;
    // An empty value leaves no blank at the end of the line.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    text += QLatin1Char('\n');
}

// The blank line before each block is for the eye only; the reader skips it.
void formatEvent(QString &text, const TEvent &e)
{
    text += QStringLiteral("\nEvent\n");
    addLine(text, Desc, escaped(e.Desc));
    // A damaged time (only a damaged data file holds one) keeps its record in
    // the bare form, since the prefixed form takes only times that run.
    if ((e.TimeType == TIME_SETTIME || e.TimeType == TIME_WAITFOR) && timetext::parse(e.Time.toQString())) {
        // The prefix replaces the TimeType line: a TIME_SETTIME at 12:00:00 is written as
        // @12:00:00 and nothing more. readTime() takes a missing TimeType line as the sign that a
        // prefix is there.
        addLine(text, Time, (e.TimeType == TIME_SETTIME ? QStringLiteral("@") : QStringLiteral("+")) + escaped(e.Time));
    } else {
        // With a TimeType line following, readTime() looks for no prefix, so even a time text that
        // itself begins with @ or + comes back unchanged.
        addLine(text, Time, escaped(e.Time));
        addLine(text, TimeType, QString::number(e.TimeType));
    }
    addLine(text, Days, daysText(e));
    addLine(text, Action, wordOrNumber(e.Action, ActionNames));
    addLine(text, Force, flagText(e.Force));
    addLine(text, FileName, escaped(e.FileName));
    addLine(text, Params, escaped(e.Params));
    addLine(text, WorkDir, escaped(e.WorkDir));
    addLine(text, View, wordOrNumber(e.View, ViewNames));
    addLine(text, Wait, flagText(e.Wait));
}

// The reader.

bool isBlank(QChar c)
{
    // Just these two count, unlike in QString::trimmed(), which would also strip a no-break space
    // and other Unicode spaces without telling anyone.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimmed(const QString &line)
{
    qsizetype begin = 0, end = line.size();
    while (begin < end && isBlank(line[begin]))
        ++begin;
    while (end > begin && isBlank(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

// Names a character for a message, by its look and its code point. The code is padded to four
// digits but never cut, so é gives U+00E9 and a five-digit code stays whole.
QString described(char32_t codePoint)
{
    return QStringLiteral("\"%1\" (U+%2)")
        .arg(QString::fromUcs4(&codePoint, 1), QString::number(uint(codePoint), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// The event being read. Its time waits here undecided, because the TimeType line that settles its
// meaning may come after the Time line.
struct Block
{
    // A field that is not given, or whose value is refused, keeps the value it starts with here.
    TEvent event;
    int line = 0;
    std::array<int, FieldCount> seenAt{}; // the line of each field given, 0 for none
    QByteArray time;                      // Time as written, prefix and all
};

// Collects events and faults from lines given in order. A fault does not stop it, so one pass can
// report many, and events() may hold faulty events: the caller has to look at the errors before
// using them.
class Reader
{
public:
    explicit Reader(ScheduleText::Report &report)
        : m_report(report)
        , m_errors(report.errors)
    {
    }

    void readLine(int number, const QString &line);
    // The last block has no Event line after it to close it.
    void finish() { closeBlock(); }
    std::vector<TEvent> &events() { return m_events; }
    const QList<int> &eventLines() const { return m_eventLines; }
    void fail(int line, const QString &what) { m_errors.append({line, what}); }

private:
    void warn(int line, const QString &what) { m_report.warnings.append({line, what}); }
    void closeBlock();
    void readTime(Block &b);
    void readField(Field field, const QString &value);
    std::optional<QByteArray> bytesOf(const QString &value);
    void failOnCharacterOutside(const QString &text);
    template<int Capacity>
    void readText(ShortString<Capacity> &into, Field field, const QString &value);
    std::optional<int> numberIn(const QString &value, int lowest, int highest, Field field);
    template<size_t N>
    std::optional<int16_t> nameOrNumber(const QString &value, const std::array<const char *, N> &names, Field field);
    std::optional<uint8_t> flag(const QString &value, Field field);
    void readDays(const QString &value);

    // Belongs to the caller and has to outlive the Reader; m_errors below is its error list, not a
    // copy.
    ScheduleText::Report &m_report;
    QList<ScheduleText::Error> &m_errors;
    std::vector<TEvent> m_events;
    QList<int> m_eventLines;
    std::optional<Block> m_block;
    // The line being read, for the messages of the value readers. closeBlock() and readTime() use
    // the lines kept in the block instead, since by then this one has moved on to the next Event
    // line.
    int m_line = 0;
};

void Reader::readLine(int number, const QString &raw)
{
    m_line = number;
    const QString line = trimmed(raw);
    // A # makes a comment only as the first character; after a value it is part of that value.
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return;
    // The name ends at the first blank, and the value is all the rest without its outer blanks.
    // "Params  --all  -v" gives Params and "--all  -v", with the inner blanks kept.
    qsizetype gap = 0;
    while (gap < line.size() && !isBlank(line[gap]))
        ++gap;
    const QString name = line.left(gap);
    const QString value = trimmed(line.mid(gap));
    if (name.compare(QLatin1String("Event"), Qt::CaseInsensitive) == 0) {
        // Closing comes before the count below, so that m_events holds every event begun earlier.
        closeBlock();
        // Testing for equality reports the excess once: the event after this one finds the size
        // already past MAX_EVENTS.
        if (int(m_events.size()) == MAX_EVENTS)
            fail(number, QStringLiteral("a schedule holds at most %1 events; this is one more").arg(int(MAX_EVENTS)));
        // The block is opened even after a fault in this line; otherwise each of its fields would
        // be reported as standing before the first Event line.
        m_block.emplace();
        m_block->line = number;
        if (!value.isEmpty())
            fail(number, QStringLiteral("\"Event\" stands alone on its line; the fields follow on lines of their own"));
        return;
    }
    Field field = FieldCount;
    for (int f = 0; f < FieldCount; ++f)
        if (name.compare(QLatin1String(FieldNames[size_t(f)]), Qt::CaseInsensitive) == 0)
            field = Field(f);
    if (field == FieldCount) {
        fail(number, QStringLiteral("unknown field \"%1\"; the fields are %2")
                         .arg(name, QStringList({FieldNames.begin(), FieldNames.end()}).join(QStringLiteral(", "))));
        return;
    }
    if (!m_block) {
        fail(number, QStringLiteral("%1 before the first \"Event\" line").arg(QLatin1String(FieldNames[field])));
        return;
    }
    // Lines count from 1, so 0 can mean that the field has not been given yet.
    if (const int earlier = m_block->seenAt[field]) {
        fail(number, QStringLiteral("a second %1 in this event (the first is on line %2)")
                         .arg(QLatin1String(FieldNames[field]))
                         .arg(earlier));
        return;
    }
    // Marked before the value is read: a field with a bad value still counts as given, and
    // closeBlock() does not report it as missing too.
    m_block->seenAt[field] = number;
    readField(field, value);
}

// Stores one value in the open block, which must exist. The helpers report a bad value themselves
// and the field is then left alone.
void Reader::readField(Field field, const QString &value)
{
    TEvent &e = m_block->event;
    switch (field) {
    case Desc:
        return readText(e.Desc, field, value);
    case FileName:
        return readText(e.FileName, field, value);
    case Params:
        return readText(e.Params, field, value);
    case WorkDir:
        return readText(e.WorkDir, field, value);
    case Time:
        // Only decoded here and kept with its prefix; readTime() interprets it when the block
        // closes.
        if (const auto bytes = bytesOf(value))
            m_block->time = *bytes;
        return;
    case TimeType:
        if (const auto n = numberIn(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), field))
            e.TimeType = int16_t(*n);
        return;
    case Days:
        return readDays(value);
    case Action:
        if (const auto n = nameOrNumber(value, ActionNames, field))
            e.Action = *n;
        return;
    case View:
        if (const auto n = nameOrNumber(value, ViewNames, field))
            e.View = *n;
        return;
    case Force:
        if (const auto n = flag(value, field))
            e.Force = *n;
        return;
    case Wait:
        if (const auto n = flag(value, field))
            e.Wait = *n;
        return;
    // readLine() has already returned for this value.
    case FieldCount:
        break;
    }
}

// Ends the open block, if there is one, with the checks that need the whole event.
void Reader::closeBlock()
{
    if (!m_block)
        return;
    Block &b = *m_block;
    // These four must be written out; the others may be left off. TimeType is not among them
    // because a prefix on Time can stand in for it.
    for (const Field required : {Desc, Time, Days, Action})
        if (!b.seenAt[required])
            fail(b.line, QStringLiteral("the event begun here has no %1").arg(QLatin1String(FieldNames[required])));
    if (b.seenAt[Time])
        readTime(b);
    // Faulty events are added as well, which keeps the count for MAX_EVENTS right and m_eventLines
    // in step with m_events.
    m_events.push_back(b.event);
    m_eventLines.append(b.line);
    m_block.reset();
}

// Settles type and text of the time once both lines are known, in whichever order they stood. A
// prefixed time must be one that runs; a bare one with a TimeType line is taken as it is, at most
// with a warning.
void Reader::readTime(Block &b)
{
    const int line = b.seenAt[Time];
    QByteArray text = b.time;
    const bool prefixed = !b.seenAt[TimeType];
    if (prefixed) {
        // The prefix gives the type; without a TimeType line there must be one.
        if (text.startsWith('@'))
            b.event.TimeType = TIME_SETTIME;
        else if (text.startsWith('+'))
            b.event.TimeType = TIME_WAITFOR;
        else
            return fail(line, QStringLiteral("Time begins with @ (a time of day) or + (a wait), "
                                             "unless a TimeType line gives its type"));
        // The prefix goes before the length is measured, so @12:00:00 counts as eight characters.
        text.remove(0, 1);
    }
    if (text.size() > TTimeText::capacity) {
        fail(line, QStringLiteral("Time holds at most %1 characters, this one has %2")
                       .arg(TTimeText::capacity)
                       .arg(text.size()));
        return;
    }
    b.event.Time.assignBytes(text.constData(), int(text.size()));
    // Only these two types have a time to check; for another type the text is kept unread.
    const bool runs = b.event.TimeType == TIME_SETTIME || b.event.TimeType == TIME_WAITFOR;
    if (!runs || timetext::parse(b.event.Time.toQString()))
        return;
    const QString rule = QStringLiteral("a time is HH:MM:SS, two digits each, hours 00 to 23, minutes and "
                                        "seconds 00 to 59");
    // The bare form with its TimeType carries a damaged record as it is.
    if (prefixed)
        fail(line, QStringLiteral("\"%1\" is no time: %2").arg(platform::fromCp1252(b.time), rule));
    else
        warn(line, QStringLiteral("the event begun on line %1 never runs at \"%2\": %3")
                       .arg(b.line)
                       .arg(b.event.Time.toQString(), rule));
}

// Turns a written value into its Windows-1252 bytes. Runs of plain characters are encoded in one
// piece, and each escape adds its byte directly, so \x81 gets through although no character has
// that code. For a\x41b the pieces are "a", the byte 4 * 16 + 1 = 65 and "b", which makes "aAb".
// Without a result, the fault has already been reported.
std::optional<QByteArray> Reader::bytesOf(const QString &value)
{
    QByteArray bytes;
    qsizetype plain = 0; // where the characters not yet encoded begin
    const auto encodePlain = [&](qsizetype end) {
        QByteArray code;
        if (platform::toCp1252(value.mid(plain, end - plain), code)) {
            bytes += code;
            return true;
        }
        failOnCharacterOutside(value.mid(plain, end - plain));
        return false;
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\'))
            continue;
        // The run before the backslash has to be added first, to keep the bytes in order.
        if (!encodePlain(i))
            return std::nullopt;
        if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\\')) {
            bytes += '\\';
            // Steps over the second backslash, so that it does not begin an escape of its own:
            // \\x41 is a backslash followed by the letters x41.
            i += 1;
        } else if (i + 3 < value.size() && value[i + 1] == QLatin1Char('x') && hexValue(value[i + 2]) >= 0
                   && hexValue(value[i + 3]) >= 0) {
            // Exactly two hex digits belong to the escape; \x411 is the byte 0x41 and then the
            // character 1.
            bytes += char(hexValue(value[i + 2]) * 16 + hexValue(value[i + 3]));
            i += 3;
        } else {
            fail(m_line, QStringLiteral("a backslash begins \\\\ (a backslash) or \\xNN (the byte NN in hex), "
                                        "not \"%1\"")
                             .arg(value.mid(i, 4)));
            return std::nullopt;
        }
        // The loop's own step skips the last character of the escape, and the next plain run
        // starts right behind it.
        plain = i + 1;
    }
    // The run after the last escape, or the whole value when it has none.
    if (!encodePlain(value.size()))
        return std::nullopt;
    return bytes;
}

// Goes through a run that could not be encoded and reports the first character to blame, so that
// one run gives one error.
void Reader::failOnCharacterOutside(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        // A character beyond U+FFFF takes two QChars; they are joined so that the message shows
        // the character and not half of it.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
        if (codePoint > 0xFFFF || !platform::canEncodeCp1252(QString(text[i]))) {
            fail(m_line, QStringLiteral("the character %1 has no Windows-1252 code; leave it out, or write "
                                        "its byte as \\xNN")
                             .arg(described(codePoint)));
            return;
        }
    }
}

template<int Capacity>
void Reader::readText(ShortString<Capacity> &into, Field field, const QString &value)
{
    const std::optional<QByteArray> bytes = bytesOf(value);
    if (!bytes)
        return;
    // The limit applies to the decoded bytes, not to the characters typed: \x20 counts as one. A
    // text that is too long is refused, not cut.
    if (bytes->size() > Capacity) {
        fail(m_line, QStringLiteral("%1 holds at most %2 characters, this one has %3")
                         .arg(QLatin1String(FieldNames[field]))
                         .arg(Capacity)
                         .arg(bytes->size()));
        return;
    }
    into.assignBytes(bytes->constData(), int(bytes->size()));
}

// Both bounds are allowed values. Text after the digits, a hex form such as 0x10 or a number too
// large for int makes toInt() fail and gives the same error as one out of range.
std::optional<int> Reader::numberIn(const QString &value, int lowest, int highest, Field field)
{
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    if (ok && n >= lowest && n <= highest)
        return n;
    fail(m_line, QStringLiteral("%1 takes a number from %2 to %3, not \"%4\"")
                     .arg(QLatin1String(FieldNames[field]))
                     .arg(lowest)
                     .arg(highest)
                     .arg(value));
    return std::nullopt;
}

// Names are tried first, in any case of letters, then plain decimal numbers. A number need not
// have a name, so whatever wordOrNumber() writes can be read.
template<size_t N>
std::optional<int16_t> Reader::nameOrNumber(const QString &value, const std::array<const char *, N> &names, Field field)
{
    for (size_t i = 0; i < N; ++i)
        if (value.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return int16_t(i);
    // The American spellings read too.
    if (field == View && value.compare(QLatin1String("minimized"), Qt::CaseInsensitive) == 0)
        return VIEW_MIN;
    if (field == View && value.compare(QLatin1String("maximized"), Qt::CaseInsensitive) == 0)
        return VIEW_MAX;
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    if (ok && n >= std::numeric_limits<int16_t>::min() && n <= std::numeric_limits<int16_t>::max())
        return int16_t(n);
    fail(m_line, QStringLiteral("%1 is one of %2, or a number, not \"%3\"")
                     .arg(QLatin1String(FieldNames[field]),
                          QStringList({names.begin(), names.end()}).join(QStringLiteral(", ")), value));
    return std::nullopt;
}

// Reads what flagText() writes. The range check must come before the cast, which would turn 256
// into 0.
std::optional<uint8_t> Reader::flag(const QString &value, Field field)
{
    if (value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        return uint8_t(1);
    if (value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
        return uint8_t(0);
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    if (ok && n >= 0 && n <= 255)
        return uint8_t(n);
    fail(m_line, QStringLiteral("%1 is yes, no, or a number from 0 to 255, not \"%2\"")
                     .arg(QLatin1String(FieldNames[field]), value));
    return std::nullopt;
}

// Sets the named days and leaves the others as they were. An error can leave some days already
// set, but then read() hands no event to the table.
void Reader::readDays(const QString &value)
{
    TEvent &e = m_block->event;
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    const QStringList words = value.split(blanks, Qt::SkipEmptyParts);
    // "none" counts only when it stands alone; next to a day it is reported as no weekday.
    if (words.size() == 1 && words.first().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return;
    if (words.isEmpty()) {
        fail(m_line, QStringLiteral("Days names the weekdays, or says \"none\""));
        return;
    }
    // Kept apart from e.Days because a day written with =0 leaves 0 there and yet counts as named.
    // Index 0 is not used.
    std::array<bool, 8> named{};
    for (const QString &word : words) {
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString dayName = equals < 0 ? word : word.left(equals);
        int day = 0;
        for (int d = 1; d <= 7; ++d)
            if (dayName.compare(DaysOfWeek[size_t(d)], Qt::CaseInsensitive) == 0
                || dayName.compare(DaysOfWeek[size_t(d)].left(3), Qt::CaseInsensitive) == 0)
                day = d;
        if (day == 0) {
            fail(m_line, QStringLiteral("\"%1\" is no weekday; Days takes Sunday to Saturday (or Sun to Sat), "
                                        "or \"none\"")
                             .arg(dayName));
            return;
        }
        if (named[size_t(day)]) {
            fail(m_line, QStringLiteral("%1 is named twice").arg(DaysOfWeek[size_t(day)]));
            return;
        }
        named[size_t(day)] = true;
        // A bare name means 1; name=2 stores 2 instead. Nothing after the equals sign is an error,
        // as toInt() fails on an empty text.
        int stored = 1;
        if (equals >= 0) {
            bool ok = false;
            stored = word.mid(equals + 1).toInt(&ok, 10);
            if (!ok || stored < 0 || stored > 255) {
                fail(m_line, QStringLiteral("%1 takes a byte from 0 to 255 after \"=\", not \"%2\"")
                                 .arg(DaysOfWeek[size_t(day)], word.mid(equals + 1)));
                return;
            }
        }
        e.Days[size_t(day)] = uint8_t(stored);
    }
}

// The reader skips these lines as comments, so the count is not checked against the events.
// isExportedEmptySchedule() does compare the first line, so a change to its wording means that
// empty schedules exported before are no longer recognised.
QString headerComment(int count)
{
    return QStringLiteral("# QmLaunch schedule, %1 event(s), in the order they run each day.\n"
                          "# Time: @HH:MM:SS at a time of day, +HH:MM:SS a wait after the event before.\n"
                          "# In texts \\\\ is a backslash and \\xNN the Windows-1252 byte NN. See man qmlaunch.\n")
        .arg(count);
}

} // namespace

// The events follow in table order, which read() keeps.
QByteArray ScheduleText::format(const TEventArray &table)
{
    QString text = headerComment(table.count());
    for (int i = 0; i < table.count(); ++i)
        formatEvent(text, *table.at(i));
    return text.toUtf8();
}

namespace {

// Enough to mend a text by; a text with more faults is no schedule at all.
constexpr int MaxErrors = 20;

bool isExportedEmptySchedule(QByteArrayView text)
{
    // Only the first line, with "0 event(s)" in it and its line feed, has to match; what follows
    // is not looked at.
    const QByteArray first = headerComment(0).toUtf8();
    return text.startsWith(QByteArrayView(first).first(first.indexOf('\n') + 1));
}

} // namespace

// Checks the whole text before touching the table, which therefore keeps its old events after any
// error. Warnings do not hold it back.
ScheduleText::Report ScheduleText::read(const QByteArray &text, TEventArray &table)
{
    Report report;
    QList<Error> &errors = report.errors;
    Reader reader(report);
    QByteArrayView rest(text);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    // Taken after the byte order mark is dropped, so a text of nothing but the mark counts as
    // empty.
    const QByteArrayView whole = rest;
    int number = 0;
    while (!rest.isEmpty()) {
        // Tested between lines, so a line with several faults, or the closing of the last block,
        // can still take the list past the limit.
        if (errors.size() >= MaxErrors) {
            errors.append({number + 1, QStringLiteral("more than %1 faults; the check stops here").arg(MaxErrors)});
            break;
        }
        // Splitting before decoding is sound, as the byte of a line feed never occurs inside a
        // longer UTF-8 sequence. The last line may lack its line feed.
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView bytes = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        ++number;
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        // A text saved with the old Mac line ends reads as one line: told,
        // not taken as one long comment.
        if (bytes.contains('\r')) {
            errors.append({number, QStringLiteral("a carriage return (CR) ends a line here without a line feed; "
                                                  "save the text with LF (or CR LF) line ends")});
            continue;
        }
        // Each line gets a fresh decoder, so a bad line does not affect the next. Being stateless,
        // it reports a sequence cut off at the line's end as an error and does not wait for more
        // bytes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        // The conversion to QString does the decoding, so hasError() can only be asked after it.
        const QString line = utf8.decode(bytes);
        if (utf8.hasError()) {
            errors.append({number, QStringLiteral("the line is not UTF-8 text")});
            continue;
        }
        reader.readLine(number, line);
    }
    reader.finish();
    // Filled even when there are errors, and then it also lists the faulty events.
    report.eventLines = reader.eventLines();
    // Nothing to run from a text that was not empty is a mistake far more
    // often than a wish: only the exported empty schedule empties it.
    if (errors.isEmpty() && reader.events().empty() && !whole.isEmpty() && !isExportedEmptySchedule(whole))
        reader.fail(number, QStringLiteral("the text names no event; to empty the schedule, import what "
                                           "qmlaunch --export writes for an empty one"));
    // A missing field is found at the end of its event, and told at its start.
    std::stable_sort(errors.begin(), errors.end(), [](const Error &a, const Error &b) { return a.line < b.line; });
    if (!errors.isEmpty())
        return report;
    table.clear();
    // The table gets copies that it owns; the reader's events end with this function.
    for (const TEvent &event : reader.events())
        table.append(std::make_unique<TEvent>(event));
    return report;
}

// For callers that need only the errors: warnings and event lines are dropped.
QList<ScheduleText::Error> ScheduleText::parse(const QByteArray &text, TEventArray &table)
{
    return read(text, table).errors;
}
