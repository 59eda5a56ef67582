#include "timetext.h"

namespace timetext {

namespace {

// The number in two characters from position first (0-based) when both are
// ASCII digits and it is no larger than limit.
std::optional<int> part(const QString &text, int first, int limit)
{
    if (text.size() < first + 2)
        return std::nullopt;
    const char16_t hi = text.at(first).unicode();
    const char16_t lo = text.at(first + 1).unicode();
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
        return std::nullopt;
    const int value = (hi - '0') * 10 + (lo - '0');
    if (value > limit)
        return std::nullopt;
    return value;
}

} // namespace

Parts partsOf(const QString &text)
{
    return {part(text, 0, 23), part(text, 3, 59), part(text, 6, 59)};
}

std::optional<Time> parse(const QString &text)
{
    const Parts p = partsOf(text);
    if (!p.complete())
        return std::nullopt;
    return Time{*p.hours, *p.minutes, *p.seconds};
}

QString format(int hours, int minutes, int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

QString format(const Time &time)
{
    return format(time.hours, time.minutes, time.seconds);
}

} // namespace timetext
