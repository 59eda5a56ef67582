#pragma once

// The one rule for an event's time text "HH:MM:SS": two decimal digits at
// characters 1-2, 4-5 and 7-8, hours 0 to 23, minutes and seconds 0 to 59.
// Anything else is a damaged time, for the scheduler and the dialogs alike.

#include <QString>
#include <cstdint>
#include <optional>

namespace timetext {

struct Time
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    // Seconds since midnight.
    int32_t total() const { return hours * 3600 + minutes * 60 + seconds; }
};

// Each part on its own, for showing what can be read of a damaged text:
// a part is there only when it is two digits within its range.
struct Parts
{
    std::optional<int> hours, minutes, seconds;
    bool complete() const { return hours && minutes && seconds; }
};

Parts partsOf(const QString &text);

// The whole time, or nothing when any part is damaged.
std::optional<Time> parse(const QString &text);

// "HH:MM:SS" with leading zeros.
QString format(int hours, int minutes, int seconds);
QString format(const Time &time);

} // namespace timetext
