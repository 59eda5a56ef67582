/*
 * Turns one history entry into a tab-separated line of UTF-8 and back. Each field is escaped
 * before the tabs are added, so a tab in the line is a field break and splitting can come before
 * unescaping. The form of the moment in the first field decides how parsing treats the rest: as
 * escaped text with optional tagged fields, or as plain old text.
 */
#include "historyline.h"

#include "printable.h"

#include <QLocale>
#include <QStringList>

const QString THistoryLine::CutMark = QStringLiteral(" [cut: longer than %1 bytes]").arg(MaxBytes);

namespace {

const QString IdentityTag = QStringLiteral("id=");
const QString ScheduleTag = QStringLiteral("schedule=");
const QString OldMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Exactly "yyyy-MM-ddTHH:mm:ss+HH:MM", digit for digit: Qt's ISO reader takes
// looser texts ("02:30.5" as half a minute), which would not be written back
// the same.
bool isMomentText(const QString &text)
{
    static const QString Shape = QStringLiteral("dddd-dd-ddTdd:dd:dd+dd:dd");
    if (text.size() != Shape.size())
        return false;
    // In Shape a 'd' stands for a digit and '+' for either sign; the other characters must match
    // as they are.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar want = Shape[i], got = text[i];
        if (want == QLatin1Char('d') ? !(got >= QLatin1Char('0') && got <= QLatin1Char('9'))
            : want == QLatin1Char('+') ? got != QLatin1Char('+') && got != QLatin1Char('-')
                                       : got != want)
            return false;
    }
    return true;
}

// oldForm follows from the shape alone, so month 13 in the new shape gives an invalid moment, not
// a try at the old format. The caller must check isValid().
QDateTime parsedMoment(const QString &text, bool &oldForm)
{
    oldForm = false;
    if (isMomentText(text))
        return QDateTime::fromString(text, Qt::ISODate);
    oldForm = true;
    return QLocale::c().toDateTime(text, OldMomentFormat);
}

} // namespace

QString THistoryLine::momentText(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    // The sign is written apart from the digits: an offset of -12600 seconds gives 210 minutes,
    // hence "-03:30".
    const int minutes = std::abs(offset) / 60;
    return QLocale::c().toString(when, QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral("%1%2:%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray THistoryLine::toBytes() const
{
    QStringList fields = {momentText(when), escapedForLine(dueText), escapedForLine(description),
                          escapedForLine(outcome)};
    if (!identity.isEmpty())
        fields << IdentityTag + escapedForLine(identity);
    if (!schedule.isEmpty())
        fields << ScheduleTag + escapedForLine(schedule);
    return (fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
}

std::optional<THistoryLine> THistoryLine::parse(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char('\t'));
    if (fields.size() < 4)
        return std::nullopt;
    THistoryLine line;
    line.when = parsedMoment(fields[0], line.oldForm);
    // An old line has no optional fields, so a fifth field means it is not one.
    if (!line.when.isValid() || (line.oldForm && fields.size() != 4))
        return std::nullopt;
    // In an old line a backslash is plain text: unescaping "C:\new" would put a line break in it.
    const auto field = [&line](const QString &f) { return line.oldForm ? f : unescapedFromLine(f); };
    line.dueText = field(fields[1]);
    line.description = field(fields[2]);
    line.outcome = field(fields[3]);
    // Fields this version does not know are passed over: a later one may add some.
    for (qsizetype i = 4; i < fields.size(); ++i) {
        if (fields[i].startsWith(IdentityTag))
            line.identity = field(fields[i].mid(IdentityTag.size()));
        else if (fields[i].startsWith(ScheduleTag))
            line.schedule = field(fields[i].mid(ScheduleTag.size()));
    }
    return line;
}

QString THistoryLine::shownAs(const QString &text)
{
    // Splitting first keeps the field breaks from being escaped. Backslashes stay single because
    // the line already holds its own escapes.
    QStringList fields = text.split(QLatin1Char('\t'));
    for (QString &f : fields)
        f = escapedForLine(f, Backslashes::Keep);
    return fields.join(QLatin1Char('\t'));
}
