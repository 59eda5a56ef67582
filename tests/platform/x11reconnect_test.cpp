// The X server goes and comes back on the same display number, as Xwayland
// does when its compositor restarts: the launcher connects again, says so once
// each way, and closes a program of the new server politely.
#include "launchfixture.h"

#include "platform/routelimits.h"
#include "platform/x11windowdirectory.h"
#include "platform/x11windows.h"

#include <QProcess>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <xcb/xcb.h>

using testsupport::LaunchFixture;

namespace {

// Upper bound in milliseconds for one wait; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 10000;

// File-wide because a Qt message handler is a plain function and cannot reach the fixture. Nothing
// empties it, so the count of two in the test holds for the whole process.
QStringList g_messages;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("X server")))
        g_messages.append(message);
}

bool serverAnswers(const QByteArray &display)
{
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the disconnect is due in both cases.
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

class X11ReconnectTest : public LaunchFixture
{
protected:
    void SetUp() override
    {
        m_oldDisplay = qgetenv("DISPLAY");
        // The server picks a free number and says which.
        startServer({QStringLiteral("-displayfd"), QStringLiteral("1")});
        // Being started does not mean listening: the number arrives on standard output once the
        // server has chosen it. "7\n" becomes ":7".
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_server->canReadLine(); }, kWaitMs));
        m_display = ':' + m_server->readLine().trimmed();
        ASSERT_TRUE(serverAnswers(m_display));
        qputenv("DISPLAY", m_display);
        m_oldHandler = qInstallMessageHandler(collect);
    }

    void TearDown() override
    {
        // The base class cleans up while the server and DISPLAY are still there. The handler goes
        // back before the server stops, so that stop is not recorded.
        LaunchFixture::TearDown();
        qInstallMessageHandler(m_oldHandler);
        stopServer();
        qputenv("DISPLAY", m_oldDisplay);
    }

    void startServer(QStringList arguments)
    {
        m_server = std::make_unique<QProcess>();
        m_server->setProgram(QStringLiteral("Xvfb"));
        m_server->setArguments(arguments << QStringLiteral("-nolisten") << QStringLiteral("tcp"));
        m_server->start();
        ASSERT_TRUE(m_server->waitForStarted());
    }

    void stopServer()
    {
        if (!m_server)
            return;
        // Both waits matter: the process has to be gone before its display number can be taken
        // again.
        m_server->terminate(); // by its pid
        if (!m_server->waitForFinished(kWaitMs))
            m_server->kill();
        m_server->waitForFinished(kWaitMs);
        m_server.reset();
    }

    void restartServer()
    {
        stopServer();
        // The number is now given, not chosen, so no line is printed to wait for; the restart
        // polls with connections instead.
        startServer({QString::fromLatin1(m_display)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return serverAnswers(m_display); }, kWaitMs));
    }

    // Asked to close once its window is up, it ends by the window's delete
    // request.
    void expectPoliteClose(const QString &name)
    {
        const uint16_t instance = launch(QStringLiteral("window"), name);
        // A directory of the test's own, on a connection to this server.
        platform::X11WindowDirectory directory;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !directory.windowsOfSession(pid_t(desktop.processId(instance))).isEmpty(); }, kWaitMs));
        EXPECT_EQ(desktop.closeInstance(instance).text(), "asked 1 window to close");
        EXPECT_TRUE(awaitEvent(name, QStringLiteral("deleted")));
        EXPECT_TRUE(awaitFinished(instance));
    }

    std::unique_ptr<QProcess> m_server;
    QByteArray m_display;
    QByteArray m_oldDisplay;
    QtMessageHandler m_oldHandler = nullptr;
};

TEST_F(X11ReconnectTest, AfterTheServerRestartsAProgramIsClosedPolitelyAgain)
{
    QSignalSpy routes(&desktop, &platform::Desktop::windowRouteChanged);
    expectPoliteClose(QStringLiteral("before"));
    restartServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return routes.count() == 2; }, kWaitMs));
    EXPECT_EQ(routes.at(1).at(0).toString(), "X11 windows in reach again");
    expectPoliteClose(QStringLiteral("after"));
    ASSERT_EQ(g_messages.size(), 2) << g_messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(g_messages.at(0).contains(QLatin1String("broke")));
    EXPECT_TRUE(g_messages.at(1).contains(QLatin1String("again")));
}

// A server that stops answering (stopped by its pid) holds a query no longer
// than the request limit; it is given up, said once, and found again from the
// background when it answers.
TEST_F(X11ReconnectTest, AFrozenServerIsGivenUpAndFoundAgainWhenItAnswers)
{
    platform::X11Windows windows;
    ASSERT_TRUE(windows.isConnected());
    const pid_t server = pid_t(m_server->processId());
    ::kill(server, SIGSTOP);
    const auto resume = qScopeGuard([server] { ::kill(server, SIGCONT); });
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(windows.clientsTopFirst().isEmpty());
    EXPECT_LT(waited.elapsed(), 4 * platform::routelimits::Request.count()) << "the query was not bounded";
    EXPECT_FALSE(windows.isConnected());
    ASSERT_EQ(g_messages.size(), 1) << g_messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(g_messages.at(0).contains(QLatin1String("did not answer within 2.0 s"))) << g_messages.at(0).toStdString();

    ::kill(server, SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows.isConnected(); }, kWaitMs));
    EXPECT_TRUE(g_messages.last().contains(QLatin1String("again")));
}

} // namespace
