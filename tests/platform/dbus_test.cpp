// Restart and notifications against services mocked on a private bus of the
// test's own. Nothing here ever talks to the machine's real system bus: the
// code under test is handed a connection to the private bus, and the bus
// variables point there too in case anything reached for a default bus.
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
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using platform::LogindRestarter;
using platform::Notifier;

namespace {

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
        if (probe.waitForFinished(kWaitMs) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return candidate;
    }
    return {};
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate(); // by its pid
    if (!process.waitForFinished(kWaitMs))
        process.kill();
    process.waitForFinished(kWaitMs);
}

class DBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A bus that activates nothing: only what the test starts is there.
        const QString config = temp.file("bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=" + QFile::encodeName(temp.path())
                   + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--config-file=") + config});
        ASSERT_TRUE(daemon.waitForStarted(kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, kWaitMs));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, connectionName()));
        ASSERT_TRUE(bus->isConnected());
    }

    void TearDown() override
    {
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
        auto &mock = mocks.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        mock->setProcessEnvironment(environment);
        mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock->start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), busOption,
                             QStringLiteral("--template"), templateName});
        ASSERT_TRUE(mock->waitForStarted(kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus->interface()->isServiceRegistered(name).value(); }, kWaitMs));
    }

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
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return calls;
        const auto list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            list.beginStructure();
            qulonglong timestamp = 0;
            list >> timestamp;
            QVariantList arguments;
            list.beginArray();
            while (!list.atEnd()) {
                QDBusVariant argument;
                list >> argument;
                arguments.append(argument.variant());
            }
            list.endArray();
            list.endStructure();
            calls.append(arguments);
        }
        list.endArray();
        return calls;
    }

    testsupport::TempDir temp;
    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    std::vector<std::unique_ptr<QProcess>> mocks;
};

} // namespace

TEST_F(DBusTest, RebootIsAskedOfLogindInteractively)
{
    startMock(QStringLiteral("--system"), QStringLiteral("logind"), kLogind);
    LogindRestarter restarter(*bus);
    QSignalSpy answered(&restarter, &LogindRestarter::answered);
    restarter.reboot();
    EXPECT_EQ(answered.count(), 0); // the answer comes later
    ASSERT_TRUE(answered.wait(kWaitMs));
    EXPECT_TRUE(answered.at(0).at(0).toBool());
    const QList<QVariantList> calls = callsOf(kLogind, kLogindPath, QStringLiteral("Reboot"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first(), QVariantList {true});
}

TEST_F(DBusTest, RefusedOrMissingRestartJustReturns)
{
    LogindRestarter restarter(*bus);
    QSignalSpy answered(&restarter, &LogindRestarter::answered);
    // Nobody answers to the name yet.
    restarter.reboot();
    ASSERT_TRUE(answered.wait(kWaitMs));
    EXPECT_FALSE(answered.takeFirst().at(0).toBool());

    startMock(QStringLiteral("--system"), QStringLiteral("logind"), kLogind);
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

TEST_F(DBusTest, NotifyWithoutServiceFallsBackToANonModalWindow)
{
    Notifier notifier(*bus);
    QSignalSpy shown(&notifier, &Notifier::shown);
    notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("Nightly maintenance begins"));
    EXPECT_EQ(notifier.fallbackWindow(), nullptr); // asked, not waited for
    ASSERT_TRUE(shown.wait(kWaitMs));
    EXPECT_FALSE(shown.at(0).at(0).toBool());
    QMessageBox *box = notifier.fallbackWindow();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->windowTitle(), "QmLaunch");
    EXPECT_EQ(box->text(), "Nightly maintenance begins");
    box->close();
}

TEST_F(DBusTest, NotifyGoesToTheServiceWhenOneAnswers)
{
    startMock(QStringLiteral("--session"), QStringLiteral("notification_daemon"), kNotifications);
    Notifier notifier(*bus);
    QSignalSpy shown(&notifier, &Notifier::shown);
    notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("Backup done"));
    ASSERT_TRUE(shown.wait(kWaitMs));
    EXPECT_TRUE(shown.at(0).at(0).toBool());
    EXPECT_EQ(notifier.fallbackWindow(), nullptr);
    const QList<QVariantList> calls = callsOf(kNotifications, kNotificationsPath, QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 1);
    ASSERT_GE(calls.first().size(), 5);
    EXPECT_EQ(calls.first().at(3).toString(), "QmLaunch");
    EXPECT_EQ(calls.first().at(4).toString(), "Backup done");
}

TEST_F(DBusTest, NotifyWithoutAnyBusShowsTheWindowAtOnce)
{
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/qmltest"),
                                                               QStringLiteral("qmltest-none"));
    ASSERT_FALSE(none.isConnected());
    Notifier notifier(none);
    notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("No bus"));
    ASSERT_NE(notifier.fallbackWindow(), nullptr);
    EXPECT_TRUE(notifier.fallbackWindow()->isVisible());
    notifier.fallbackWindow()->close();
    QDBusConnection::disconnectFromBus(QStringLiteral("qmltest-none"));
}
