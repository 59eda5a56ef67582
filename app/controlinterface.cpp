/*
 * Supplies the strings, the per-schedule bus name and the marshalling that both ends of the
 * control interface share. Each row type has a writer and a reader that must take the same fields
 * in the same order, since that order fixes the signature on the bus. QtDBus finds these
 * operators, for single rows and for lists, only after registerTypes has run.
 */
#include "controlinterface.h"

#include <mutex>

#include "platform/instancelock.h"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace control {

const QString ObjectPath = QStringLiteral("/org/kestrion/QmLaunch");
const QString InterfaceName = QStringLiteral("org.kestrion.QmLaunch.Control");
const QString CommonBusName = QStringLiteral("org.kestrion.QmLaunch");
const QString ErrorBusy = QStringLiteral("org.kestrion.QmLaunch.Error.Busy");
const QString ErrorStarting = QStringLiteral("org.kestrion.QmLaunch.Error.Starting");
const QString ErrorUnknownEvent = QStringLiteral("org.kestrion.QmLaunch.Error.UnknownEvent");
const QString ErrorAmbiguousEvent = QStringLiteral("org.kestrion.QmLaunch.Error.AmbiguousEvent");
const QString ErrorNotSaved = QStringLiteral("org.kestrion.QmLaunch.Error.NotSaved");
// QtDBus knows these two standard errors as QDBusError types; the launcher's own above arrive as
// Other and must be told apart by name.
const QString ErrorInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString ErrorLimitsExceeded = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString ModeRun = QStringLiteral("run");
const QString ModeHold = QStringLiteral("hold");
const QString WeekdayWaiting = QStringLiteral("Waiting");
const QString WeekdayMissed = QStringLiteral("Missed");

// The control service takes this name without queueing, so a second launcher of the same schedule
// is refused it, whereas CommonBusName is queued for.
QString busNameFor(const QString &dataPath)
{
    // One name per schedule, so two schedules can each have a launcher; the
    // same key names the lock.
    return CommonBusName + QStringLiteral(".Schedule_") + platform::InstanceLock::keyFor(dataPath);
}

bool asksForConfiguration(const QString &argument)
{
    // A match anywhere counts: "/Config" and "reconfigure" both ask, an empty argument does not.
    return argument.toUpper().contains(QStringLiteral("CONFIG"));
}

void registerTypes()
{
    static std::once_flag once;
    // A thread that comes second waits here until the first is done. A list's signature is built
    // from its element's, so each row type goes before its list.
    std::call_once(once, [] {
        qDBusRegisterMetaType<ControlRow>();
        qDBusRegisterMetaType<ControlRows>();
        qDBusRegisterMetaType<ListRow>();
        qDBusRegisterMetaType<ControlTable>();
    });
}

} // namespace control

QDBusArgument &operator<<(QDBusArgument &argument, const ControlRow &row)
{
    argument.beginStructure();
    argument << row.time << row.days << row.description << row.current;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ControlRow &row)
{
    argument.beginStructure();
    argument >> row.time >> row.days >> row.description >> row.current;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const ListRow &row)
{
    argument.beginStructure();
    // D-Bus has no null, so the optional travels as a flag and a number: none is false and 0,
    // while a moment of 0 is true and 0.
    argument << row.today << row.time << row.days << row.next << row.nextEpoch.has_value()
             << qlonglong(row.nextEpoch.value_or(0)) << row.last << row.outcome << row.action << row.event;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ListRow &row)
{
    bool hasNext = false;
    qlonglong nextEpoch = 0;
    argument.beginStructure();
    argument >> row.today >> row.time >> row.days >> row.next >> hasNext >> nextEpoch >> row.last >> row.outcome
        >> row.action >> row.event;
    argument.endStructure();
    // Assigned in both cases, so a reused row keeps no old moment.
    row.nextEpoch = hasNext ? std::optional<qint64>(nextEpoch) : std::nullopt;
    return argument;
}
