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
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using platform::Clock;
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
    Clock::setFixed(QDateTime(QDate(2027, 3, 1), QTime(8, 0, 0)));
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
    EXPECT_EQ(box->text(), "08:00:00  Nightly maintenance begins");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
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

// Repeated failures of one event are one notification, replaced each time;
// the second of a key waits for the id of the first.
TEST_F(DBusTest, NotifyWithAKeyReplacesTheEarlierNotification)
{
    startMock(QStringLiteral("--session"), QStringLiteral("notification_daemon"), kNotifications);
    Notifier notifier(*bus);
    QSignalSpy shown(&notifier, &Notifier::shown);
    notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("Backup failed"), QStringLiteral("backup"));
    notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("Backup failed again"), QStringLiteral("backup"));
    notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("Mail failed"), QStringLiteral("mail"));
    notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("Just a notice"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 4; }, kWaitMs));

    std::map<QString, uint> replacesIdOf;
    for (const QVariantList &call : callsOf(kNotifications, kNotificationsPath, QStringLiteral("Notify"))) {
        ASSERT_GE(call.size(), 5);
        replacesIdOf[call.at(4).toString()] = call.at(1).toUInt();
    }
    ASSERT_EQ(replacesIdOf.size(), 4u);
    EXPECT_EQ(replacesIdOf["Backup failed"], 0u);
    EXPECT_EQ(replacesIdOf["Mail failed"], 0u);
    EXPECT_EQ(replacesIdOf["Just a notice"], 0u);
    // The mock numbers new notifications from 1 in the order they come.
    EXPECT_EQ(replacesIdOf["Backup failed again"], 1u);
}

// One notice a second for weeks must not pile up windows.
TEST_F(DBusTest, FallbackIsOneWindowWithTheLatestNoticesNewestFirst)
{
    Clock::setFixed(QDateTime(QDate(2027, 3, 1), QTime(8, 0, 0)));
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/qmltest"),
                                                               QStringLiteral("qmltest-none"));
    Notifier notifier(none);
    const auto visibleBoxes = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<QMessageBox *>(widget) && widget->isVisible();
        return count;
    };
    const int total = Notifier::kMaxNotices + 10;
    for (int i = 1; i <= total; ++i) {
        Clock::advance(1000);
        notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("Notice %1").arg(i));
    }
    QApplication::processEvents();
    EXPECT_EQ(visibleBoxes(), 1);
    QMessageBox *box = notifier.fallbackWindow();
    ASSERT_NE(box, nullptr);
    const QStringList lines = box->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), Notifier::kMaxNotices);
    EXPECT_EQ(lines.first(), QStringLiteral("08:00:%1  Notice %1").arg(total));
    EXPECT_EQ(lines.last(), QStringLiteral("08:00:%1  Notice %1").arg(total - Notifier::kMaxNotices + 1));
    EXPECT_EQ(box->windowTitle(), "QmLaunch");

    // Closed by the operator: the next notice starts a new list.
    box->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(notifier.fallbackWindow(), nullptr);
    notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("Backup failed"), QStringLiteral("backup"));
    ASSERT_NE(notifier.fallbackWindow(), nullptr);
    EXPECT_EQ(notifier.fallbackWindow()->text(), "08:00:30  Backup failed");

    // A keyed notice takes the place of its key's earlier entry; the title
    // is the newest one's summary, and older ones of another say theirs.
    Clock::advance(1000);
    notifier.notify(QStringLiteral("QmLaunch"), QStringLiteral("Tea"));
    Clock::advance(1000);
    notifier.notify(QStringLiteral("QmLaunch: failure"), QStringLiteral("Backup failed again"), QStringLiteral("backup"));
    EXPECT_EQ(notifier.fallbackWindow()->text(), "08:00:32  Backup failed again\n08:00:31  QmLaunch: Tea");
    EXPECT_EQ(notifier.fallbackWindow()->windowTitle(), "QmLaunch: failure");
    EXPECT_EQ(visibleBoxes(), 1);
    notifier.fallbackWindow()->close();
    QDBusConnection::disconnectFromBus(QStringLiteral("qmltest-none"));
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
