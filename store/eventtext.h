#pragma once

// How an event's time and weekdays read as text, wherever they are shown:
// the grids, the history, the bus and the terminal.

#include <QString>

struct TEvent;

// The event's time: "@08:00:00" for a time of day, "+00:30:00" for a wait.
QString eventTimeText(const TEvent &event);

// The weekdays set, Sunday first, a letter for each day set and a dot for
// each other: ".M.W...".
QString eventDaysText(const TEvent &event);
