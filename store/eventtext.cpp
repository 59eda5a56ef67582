/*
 * Formats an event's time and weekdays; any type but TIME_WAITFOR gives "@", and a day byte other
 * than 1 a dot.
 */
#include "eventtext.h"

#include "store/globals.h"

QString eventTimeText(const TEvent &event)
{
    return (event.TimeType == TIME_WAITFOR ? QStringLiteral("+") : QStringLiteral("@")) + event.Time.toQString();
}

QString eventDaysText(const TEvent &event)
{
    static const char DayLetters[] = "SMTWTFS";
    QString days;
    for (int d = 1; d <= 7; ++d)
        days += event.runsOn(d) ? QLatin1Char(DayLetters[d - 1]) : QLatin1Char('.');
    return days;
}
