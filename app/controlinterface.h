#pragma once

// What the control service on the session bus and the command-line options
// that talk to it share: its names and the shapes of its answers. The
// interface itself is app/org.kestrion.QmLaunch.Control.xml.
#include "core/runtable.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class QDBusArgument;

namespace control {

extern const QString ObjectPath;     // "/org/kestrion/QmLaunch"
extern const QString InterfaceName;  // "org.kestrion.QmLaunch.Control"
extern const QString CommonBusName;  // "org.kestrion.QmLaunch": the first launcher
extern const QString ErrorBusy;      // a dialog is open, as for the window's buttons
extern const QString ErrorStarting;  // the window is not there yet, or no longer
extern const QString ErrorUnknownEvent;   // RunNow, SkipNext, HoldEvent, RunEvent: no event of that name or number
extern const QString ErrorAmbiguousEvent; // the same: more than one event has that name
extern const QString ErrorNotSaved;       // HoldEvent, RunEvent: done in this run, but the settings could not keep it
extern const QString ErrorInvalidArgs;    // org.freedesktop.DBus.Error.InvalidArgs
extern const QString ErrorLimitsExceeded; // org.freedesktop.DBus.Error.LimitsExceeded: too many actions wait
extern const QString PropertiesInterface; // org.freedesktop.DBus.Properties
extern const QString ModeRun;        // "run"
extern const QString ModeHold;       // "hold"
// In place of the weekday, as the window's day panel shows them.
extern const QString WeekdayWaiting; // "Waiting": a wait-for row waits for a program to end
extern const QString WeekdayMissed;  // "Missed": its second passed without it running

// The name on the session bus of the launcher for this data file.
QString busNameFor(const QString &dataPath);

// Whether a launcher's first argument asks for the configuration: it
// contains "CONFIG", in any case.
bool asksForConfiguration(const QString &argument);

// Registers the answer types with QtDBus, once per process however often it
// is called: before the bus's own thread starts (main does it first), and by
// the service and the client for whoever makes them without main.
void registerTypes();

// The longest string argument a method takes (64 KiB of UTF-16): a longer
// one is refused at once, before anything else looks at it.
constexpr qsizetype MaxArgumentLength = 64 * 1024;

// Method call timeout: long enough for a launcher busy with a nested dialog
// loop, short enough for a terminal.
constexpr int CallTimeoutMs = 10000;

} // namespace control

// The next event as the window shows it.
struct ControlStatus
{
    QString mode;        // control::ModeRun or control::ModeHold
    QString description; // all three empty when there is no next event,
    QString time;        //   and then reason says why
    QString weekday;
    QString reason;
    bool waiting = false; // the schedule waits for a launched program to end
    QString due;          // the next event's moment (ISO 8601), on any day; empty when none
    QStringList held;     // the descriptions of the events held one at a time
    bool nextHeld = false; // the next event is held: its moment passes it over
};

// One of today's rows.
struct ControlRow
{
    QString time;        // "@08:00:00" or "+00:30:00"
    QString days;        // Sunday first, a letter for each day set: ".M.W..."
    QString description;
    bool current = false; // the next event

    bool operator==(const ControlRow &) const = default;
};
using ControlRows = QList<ControlRow>;

QDBusArgument &operator<<(QDBusArgument &argument, const ControlRow &row);
const QDBusArgument &operator>>(const QDBusArgument &argument, ControlRow &row);

Q_DECLARE_METATYPE(ControlRow)

// A line of qmlaunch --list (core/runtable.h), made by the launcher.
using ControlTable = QList<ListRow>;

QDBusArgument &operator<<(QDBusArgument &argument, const ListRow &row);
const QDBusArgument &operator>>(const QDBusArgument &argument, ListRow &row);

Q_DECLARE_METATYPE(ListRow)
