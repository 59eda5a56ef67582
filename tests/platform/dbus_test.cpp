// Restart and notifications against services mocked on a private bus of the
// test's own. Nothing here ever talks to the machine's real system bus: the
// code under test is handed a connection to the private bus, and the bus
// variables point there too in case anything reached for a default bus.
#include "platform/clock.h"
#include "platform/logindrestarter.h"
#include "platform/notifier.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using platform::Clock;
using platform::LogindRestarter;
using platform::Notifier;

namespace {

// Upper limit for a single wait, in milliseconds. The waits end as soon as their condition holds,
// so a generous limit costs time only when something fails.
constexpr int kWaitMs = 15000;
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// A Python that has dbusmock (the system's, not necessarily the first on PATH).
QString dbusmockPython()
{
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        // waitForFinished() is also false when the program could not be started, so an interpreter
        // that does not exist just moves the search on to the next candidate.
        if (probe.waitForFinished(kWaitMs) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return candidate;
    }
    // An empty string means no candidate could import dbusmock; startMock() turns that into a test
    // failure.
    return {};
}

// Asks the process to end and kills it only if it does not within the limit. A process that never
// started is left alone, so TearDown() can call this after a SetUp() that stopped halfway.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate(); // by its pid
    if (!process.waitForFinished(kWaitMs))
        process.kill();
    // Collects a process that had to be killed; for one that has already ended it returns at once.
    process.waitForFinished(kWaitMs);
}

// Gives each test a bus daemon, a connection and a list of mocks of its own. A test starts the
// services it needs with startMock(), hands *bus to the code under test, and then reads back
// through callsOf() what the service was asked.
class DBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A bus that activates nothing: only what the test starts is there.
        const QString config = temp.file("bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The tmpdir address makes the daemon create its socket under a name of its own choosing
        // in the temporary folder. The policy lets any client own any name, which the mocks need
        // to claim names such as org.freedesktop.login1.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=" + QFile::encodeName(temp.path())
                   + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // --print-address=1 writes the address to standard output, where SetUp() reads it, since
        // the socket's name is not known beforehand. --nofork keeps the daemon the direct child
        // that stop() can end.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--config-file=") + config});
        ASSERT_TRUE(daemon.waitForStarted(kWaitMs));
        // qWaitFor() keeps the event loop running, which QProcess needs to collect output. Waiting
        // for a whole line keeps the address from being read cut short.
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, kWaitMs));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // Qt keeps connections by name, and asking for a name still in use returns the old
        // connection. The name is the same in each test, so TearDown() has to give it up before
        // the next SetUp().
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, connectionName()));
        ASSERT_TRUE(bus->isConnected());
    }

    // Takes things down in the reverse order of their start: the mocks while their bus still runs,
    // then the connection, and the daemon last. The clock is reset for tests that fixed it.
    void TearDown() override
    {
        Clock::useSystem();
        for (auto &mock : mocks)
            stop(*mock);
        bus.reset();
        QDBusConnection::disconnectFromBus(connectionName());
        stop(daemon);
    }

    static QString connectionName() { return QStringLiteral("qmltest-private"); }

    // python3 -m dbusmock with a template, on the private bus.
    void startMock(const QString &busOption, const QString &templateName, const QString &name)
    {
        const QString python = dbusmockPython();
        ASSERT_FALSE(python.isEmpty()) << "python3-dbusmock is missing";
        // Stored before it is started, so TearDown() also stops a mock whose start-up check fails
        // below.
        auto &mock = mocks.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        mock->setProcessEnvironment(environment);
        // Lets the mock's error output, such as a Python traceback, show up in the test's own
        // output.
        mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock->start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), busOption,
                             QStringLiteral("--template"), templateName});
        ASSERT_TRUE(mock->waitForStarted(kWaitMs));
        // A started process has not necessarily claimed its name yet. Waiting until the bus lists
        // the name keeps the first call from failing for want of a service.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus->interface()->isServiceRegistered(name).value(); }, kWaitMs));
    }

    // Calls the control interface that dbusmock offers beside the mocked one on the same object.
    // It blocks until the reply, and a failure comes back as a message of type ErrorMessage, which
    // the caller has to check.
    QDBusMessage callMock(const QString &service, const QString &path, const QString &method,
                          const QVariantList &arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, kMock, method);
        call.setArguments(arguments);
        return bus->call(call, QDBus::Block, kWaitMs);
    }

    // The arguments of each call of a mocked method, in order.
    QList<QVariantList> callsOf(const QString &service, const QString &path, const QString &method)
    {
        QList<QVariantList> calls;
        const QDBusMessage reply = callMock(service, path, QStringLiteral("GetMethodCalls"), {method});
        // A failed query also gives an empty list, so a test that expects calls has to check the
        // size before it looks at an element.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return calls;
        // The reply is an array of structures, each holding a timestamp and an array of variants.
        // QDBusArgument is read strictly in sequence, so each begin needs its matching end.
        const auto list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            list.beginStructure();
            qulonglong timestamp = 0;
            // Not used, but it has to be read to get to the arguments behind it.
            list >> timestamp;
            QVariantList arguments;
            list.beginArray();
            while (!list.atEnd()) {
                QDBusVariant argument;
                list >> argument;
                // Unwrapped from its D-Bus variant, so tests can compare it with plain values.
                arguments.append(argument.variant());
            }
            list.endArray();
            list.endStructure();
            calls.append(arguments);
        }
        list.endArray();
        return calls;
    }

    // Declared first and so destroyed last, after the processes that use paths inside it.
    testsupport::TempDir temp;
    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    std::vector<std::unique_ptr<QProcess>> mocks;
};

} // namespace

TEST_F(DBusTest, RebootIsAskedOfLogindInteractively)
{
    // With --system the mock joins the bus named by DBUS_SYSTEM_BUS_ADDRESS, which startMock() has
    // pointed at the private one.
    startMock(QStringLiteral("--system"), QStringLiteral("logind"), kLogind);
    LogindRestarter restarter(*bus);
    QSignalSpy answered(&restarter, &LogindRestarter::answered);
    restarter.reboot();
    EXPECT_EQ(answered.count(), 0); // the answer comes later
    ASSERT_TRUE(answered.wait(kWaitMs));
    EXPECT_TRUE(answered.at(0).at(0).toBool());
    const QList<QVariantList> calls = callsOf(kLogind, kLogindPath, QStringLiteral("Reboot"));
    ASSERT_EQ(calls.size(), 1);
    // The one argument is logind's interactive flag; true allows it to ask the user for
    // authorization.
    EXPECT_EQ(calls.first(), QVariantList {true});
}

TEST_F(DBusTest, RefusedOrMissingRestartJustReturns)
{
    // No mock is running and the bus cannot start one, so the first request ends in an error
    // reply.
    LogindRestarter restarter(*bus);
    QSignalSpy answered(&restarter, &LogindRestarter::answered);
    // Nobody answers to the name yet.
    restarter.reboot();
    ASSERT_TRUE(answered.wait(kWaitMs));
    // takeFirst() empties the spy, so the answer to the second request is again the first entry.
    EXPECT_FALSE(answered.takeFirst().at(0).toBool());

    startMock(QStringLiteral("--system"), QStringLiteral("logind"), kLogind);
    // Puts a Reboot of the same signature, one boolean in and nothing out, in place of the
    // template's. Its body is Python that the mock runs on each call, here raising the error a
    // denied request gets.
    const QDBusMessage added = callMock(
        kLogind, kLogindPath, QStringLiteral("AddMethod"),
        {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Reboot"), QStringLiteral("b"),
         QString(),
         QStringLiteral("raise dbus.exceptions.DBusException('Not allowed', "
                        "name='org.freedesktop.DBus.Error.AccessDenied')")});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    restarter.reboot();
    ASSERT_TRUE(answered.wait(kWaitMs));
    EXPECT_FALSE(answered.takeFirst().at(0).toBool());
}

namespace {

// Builds a notice with the default urgency and no program. Without a key it stands alone and
// replaces nothing.
platform::Notice notice(const QString &body, const QString &key = QString())
{
    platform::Notice n;
    n.summary = QStringLiteral("QmLaunch");
    n.body = body;
    n.replaceKey = key;
    return n;
}

// The hints of a Notify call as the mock recorded them.
QVariantMap hintsOf(const QVariantList &call)
{
    // Notify takes the application name, the id to replace, icon, summary, body, actions, hints
    // and timeout, so the hints are at index 6. They arrive as an undecoded map, which qdbus_cast
    // unpacks.
    return qdbus_cast<QVariantMap>(call.value(6).value<QDBusArgument>());
}

} // namespace

// The platform shows no window of its own: it says the notice did not reach
// anyone, with what it was and when it came.
TEST_F(DBusTest, NotifyWithoutServiceSaysItWasNotDelivered)
{
    // A fixed clock lets the time stored in the notice be compared exactly below.
    Clock::setFixed(QDateTime(QDate(2027, 3, 1), QTime(8, 0, 0)));
    Notifier notifier(*bus);
    QSignalSpy notDelivered(&notifier, &Notifier::notDelivered);
    notifier.notify(notice(QStringLiteral("Backup failed"), QStringLiteral("backup")));
    EXPECT_EQ(notDelivered.count(), 0); // asked, not waited for
    ASSERT_TRUE(notDelivered.wait(kWaitMs));
    const auto missed = notDelivered.at(0).at(0).value<platform::Notice>();
    EXPECT_EQ(missed.summary, "QmLaunch");
    EXPECT_EQ(missed.body, "Backup failed");
    EXPECT_EQ(missed.replaceKey, "backup");
    EXPECT_EQ(missed.at, QDateTime(QDate(2027, 3, 1), QTime(8, 0, 0)));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(DBusTest, NotifyWithoutAnyBusSaysSoAtOnce)
{
    // Nothing listens at this path, so the connection fails. It has a name of its own because the
    // fixture's connection is open under the other one.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/qmltest"),
                                                               QStringLiteral("qmltest-none"));
    ASSERT_FALSE(none.isConnected());
    Notifier notifier(none);
    QSignalSpy notDelivered(&notifier, &Notifier::notDelivered);
    notifier.notify(notice(QStringLiteral("No bus")));
    // Checked without running the event loop: with no bus there is no reply to wait for, so the
    // signal has to come from within notify(). With a bus but no service, as in the test before,
    // it comes later.
    EXPECT_EQ(notDelivered.count(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("qmltest-none"));
}

TEST_F(DBusTest, NotifyGoesToTheServiceWhenOneAnswers)
{
    // Notifications belong to the session bus, so the mock is told --session; both bus variables
    // lead to the same private daemon anyway.
    startMock(QStringLiteral("--session"), QStringLiteral("notification_daemon"), kNotifications);
    Notifier notifier(*bus);
    QSignalSpy delivered(&notifier, &Notifier::delivered);
    QSignalSpy notDelivered(&notifier, &Notifier::notDelivered);
    notifier.notify(notice(QStringLiteral("Backup done")));
    ASSERT_TRUE(delivered.wait(kWaitMs));
    EXPECT_EQ(notDelivered.count(), 0);
    const QList<QVariantList> calls = callsOf(kNotifications, kNotificationsPath, QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 1);
    // Makes sure the indexes used below, up to the hints at 6, exist.
    ASSERT_GE(calls.first().size(), 7);
    EXPECT_EQ(calls.first().at(2).toString(), ""); // no icon
    EXPECT_EQ(calls.first().at(3).toString(), "QmLaunch");
    EXPECT_EQ(calls.first().at(4).toString(), "Backup done");
    const QVariantMap hints = hintsOf(calls.first());
    EXPECT_EQ(hints.value("desktop-entry").toString(), "qmlaunch");
    // An ordinary notice leaves the urgency out altogether instead of sending a normal one.
    EXPECT_FALSE(hints.contains("urgency"));
}

// A failure is critical and shows the program's icon: the one of the
// installed desktop entry that starts it, else the generic error icon.
TEST_F(DBusTest, AFailureNoticeIsCriticalWithTheProgramsIcon)
{
    // Before GIO first reads the folders.
    const QString data = temp.file(QStringLiteral("data"));
    QDir().mkpath(data + QStringLiteral("/applications"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const QString program = temp.file(QStringLiteral("qmltest-editor"));
    QFile binary(program);
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.write("#!/bin/sh\n");
    binary.close();
    binary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString entry = data + QStringLiteral("/applications/qmltest-editor.desktop");
    QFile desktopFile(entry);
    ASSERT_TRUE(desktopFile.open(QIODevice::WriteOnly));
    // Exec holds the full path of the program followed by %F, so the first case below finds the
    // icon only if the program is matched apart from its arguments.
    desktopFile.write("[Desktop Entry]\nType=Application\nName=Test editor\nExec=" + QFile::encodeName(program)
                      + " %F\nIcon=qmltest-editor-icon\n");
    desktopFile.close();

    startMock(QStringLiteral("--session"), QStringLiteral("notification_daemon"), kNotifications);
    Notifier notifier(*bus);
    QSignalSpy delivered(&notifier, &Notifier::delivered);
    // The program may be given as the path of its executable or of its desktop entry, and both
    // lead to the entry's icon. An unknown program and an empty one get the generic icon.
    const struct
    {
        QString program, icon;
    } cases[] = {
        {program, QStringLiteral("qmltest-editor-icon")},
        {entry, QStringLiteral("qmltest-editor-icon")},
        {temp.file(QStringLiteral("unknown-program")), QStringLiteral("dialog-error")},
        {QString(), QStringLiteral("dialog-error")},
    };
    // The notices are sent in a row without a replace key, so none waits for another's id and the
    // recorded calls can be matched to the cases by index.
    for (const auto &c : cases) {
        platform::Notice failure = notice(QStringLiteral("failed: ") + c.program);
        failure.urgency = platform::Notice::Urgency::Critical;
        failure.program = c.program;
        notifier.notify(failure);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.count() == int(std::size(cases)); }, kWaitMs));
    const QList<QVariantList> calls = callsOf(kNotifications, kNotificationsPath, QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), int(std::size(cases)));
    for (int i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(cases[i].program.toStdString());
        EXPECT_EQ(calls[i].at(2).toString(), cases[i].icon);
        const QVariantMap hints = hintsOf(calls[i]);
        EXPECT_EQ(hints.value("urgency").toInt(), 2);
        // The notification specification wants a byte here. An int of 2 would pass the check above
        // and still be the wrong type on the bus.
        EXPECT_EQ(hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
        EXPECT_EQ(hints.value("desktop-entry").toString(), "qmlaunch");
    }
}

// Repeated failures of one event are one notification, replaced each time;
// the second of a key waits for the id of the first.
TEST_F(DBusTest, NotifyWithAKeyReplacesTheEarlierNotification)
{
    startMock(QStringLiteral("--session"), QStringLiteral("notification_daemon"), kNotifications);
    Notifier notifier(*bus);
    QSignalSpy delivered(&notifier, &Notifier::delivered);
    notifier.notify(notice(QStringLiteral("Backup failed"), QStringLiteral("backup")));
    notifier.notify(notice(QStringLiteral("Backup failed again"), QStringLiteral("backup")));
    notifier.notify(notice(QStringLiteral("Mail failed"), QStringLiteral("mail")));
    notifier.notify(notice(QStringLiteral("Just a notice")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.count() == 4; }, kWaitMs));

    // Keyed by body instead of position, because the second backup notice is held back until the
    // first has its id and may be recorded after the mail notice.
    std::map<QString, uint> replacesIdOf;
    for (const QVariantList &call : callsOf(kNotifications, kNotificationsPath, QStringLiteral("Notify"))) {
        ASSERT_GE(call.size(), 5);
        replacesIdOf[call.at(4).toString()] = call.at(1).toUInt();
    }
    ASSERT_EQ(replacesIdOf.size(), 4u);
    // An id of 0 asks for a new notification. The first notice of each key and the one without a
    // key have nothing to replace.
    EXPECT_EQ(replacesIdOf["Backup failed"], 0u);
    EXPECT_EQ(replacesIdOf["Mail failed"], 0u);
    EXPECT_EQ(replacesIdOf["Just a notice"], 0u);
    // The mock numbers new notifications from 1 in the order they come.
    EXPECT_EQ(replacesIdOf["Backup failed again"], 1u);
}
