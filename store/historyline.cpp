/*
 * Converts between the fields of a history entry and its one-line text. Writing escapes each free
 * text before joining with tabs, so reading can split on tabs first and unescape afterwards. The
 * form of the moment in the first field decides how the others are read: the older form is taken
 * literally and allows no optional fields.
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

QDateTime parsedMoment(const QString &text, bool &oldForm)
{
    // Exactly "yyyy-MM-ddTHH:mm:ss+HH:MM": Qt's ISO reader takes looser texts.
    oldForm = false;
    // In "2026-10-25T02:30:00+02:00" the T stands at 10 and the sign at 19, 25 characters in all.
    // Other texts are tried in the old form, and come back invalid if they do not fit that either.
    if (text.size() == 25 && text[10] == QLatin1Char('T') && (text[19] == QLatin1Char('+') || text[19] == QLatin1Char('-')))
        return QDateTime::fromString(text, Qt::ISODate);
    oldForm = true;
    return QLocale::c().toDateTime(text, OldMomentFormat);
}

} // namespace

QString THistoryLine::momentText(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    // The sign is written separately, so both parts must be non-negative: -12600 seconds is 210
    // minutes, giving "-03:30".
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
    // The optional fields came with the new form, so an old moment followed by more than four
    // fields is refused.
    if (!line.when.isValid() || (line.oldForm && fields.size() != 4))
        return std::nullopt;
    // A backslash in an old line is plain text: unescaping "C:\new" would turn its "\n" into a
    // line break.
    const auto field = [&line](const QString &f) { return line.oldForm ? f : unescapedFromLine(f); };
    line.dueText = field(fields[1]);
    line.description = field(fields[2]);
    line.outcome = field(fields[3]);
    // Fields this version does not know are passed over: a later one may add some.
    for (qsizetype i = 4; i < fields.size(); ++i) {
        // Optional fields are known by their tag, not their place; if a tag occurs twice, the
        // later field wins.
        if (fields[i].startsWith(IdentityTag))
            line.identity = field(fields[i].mid(IdentityTag.size()));
        else if (fields[i].startsWith(ScheduleTag))
            line.schedule = field(fields[i].mid(ScheduleTag.size()));
    }
    return line;
}

QString THistoryLine::shownAs(const QString &text)
{
    QStringList fields = text.split(QLatin1Char('\t'));
    // Escaping the whole line at once would turn its tabs into "\t" as well. Backslashes are kept
    // because the text already holds the file's escapes, which would otherwise be doubled.
    for (QString &f : fields)
        f = escapedForLine(f, Backslashes::Keep);
    return fields.join(QLatin1Char('\t'));
}
