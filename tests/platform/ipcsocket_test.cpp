#include "platform/ipcsocket.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::IpcSocket;

namespace {

// A listening socket at a path, and the one connection it accepts.
class Listener
{
public:
    explicit Listener(const QString &path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(m_fd, 1) != 0)
            ADD_FAILURE() << "no listener at " << path.toStdString();
    }
    ~Listener()
    {
        hangUp();
        ::close(m_fd);
    }
    void accept() { m_peer = ::accept(m_fd, nullptr, nullptr); }
    void send(const QByteArray &data) { ASSERT_EQ(::send(m_peer, data.constData(), size_t(data.size()), 0), data.size()); }
    QByteArray received()
    {
        char chunk[256];
        const ssize_t n = ::recv(m_peer, chunk, sizeof chunk, MSG_DONTWAIT);
        return n > 0 ? QByteArray(chunk, n) : QByteArray();
    }
    void hangUp()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        m_peer = -1;
    }

private:
    int m_fd = -1;
    int m_peer = -1;
};

constexpr auto Soon = std::chrono::milliseconds(200);

// A socket connected to a listener of the test's own, its connection accepted.
class IpcSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        socket = IpcSocket::connectTo(temp.file("ipc.sock"), QDeadlineTimer(Soon));
        ASSERT_NE(socket, nullptr);
        server.accept();
    }

    const testsupport::TempDir temp;
    Listener server {temp.file("ipc.sock")};
    std::unique_ptr<IpcSocket> socket;
};

} // namespace

TEST(IpcSocketConnect, NothingListeningIsNoConnection)
{
    const testsupport::TempDir temp;
    EXPECT_EQ(IpcSocket::connectTo(temp.file("nobody.sock"), QDeadlineTimer(Soon)), nullptr);
    EXPECT_EQ(IpcSocket::connectTo(QString(), QDeadlineTimer(Soon)), nullptr);
    EXPECT_EQ(IpcSocket::connectTo(temp.file(QString(200, QLatin1Char('x'))), QDeadlineTimer(Soon)), nullptr);
}

TEST_F(IpcSocketTest, WhatArrivesIsReadAndTheHangUpAfterItIsSeenOnceItIsRead)
{
    EXPECT_TRUE(socket->sendAll("request", QDeadlineTimer(Soon)));
    EXPECT_EQ(server.received(), "request");

    QByteArray buffer;
    // Nothing sent: the wait ends at its deadline.
    EXPECT_EQ(socket->readBefore(buffer, 100, QDeadlineTimer(std::chrono::milliseconds(20))),
              IpcSocket::Read::NothingYet);
    EXPECT_EQ(socket->readAvailable(buffer, 100), IpcSocket::Read::NothingYet);

    // Never more than asked for; the rest waits for the next read.
    server.send("0123456789");
    EXPECT_EQ(socket->readBefore(buffer, 4, QDeadlineTimer(Soon)), IpcSocket::Read::Some);
    EXPECT_EQ(buffer, "0123");

    // The last words before a hang-up are read before the hang-up is said.
    server.hangUp();
    EXPECT_EQ(socket->readAvailable(buffer, 100), IpcSocket::Read::Some);
    EXPECT_EQ(buffer, "0123456789");
    EXPECT_EQ(socket->readAvailable(buffer, 100), IpcSocket::Read::Closed);
    EXPECT_FALSE(socket->sendAll("more", QDeadlineTimer(Soon)));

    socket->close();
    EXPECT_FALSE(socket->isOpen());
    EXPECT_EQ(socket->readBefore(buffer, 100, QDeadlineTimer(Soon)), IpcSocket::Read::Closed);
}

TEST_F(IpcSocketTest, APeerThatTakesNothingMoreEndsASendAtItsDeadline)
{
    // Far more than the socket's buffers hold, to a peer that reads none.
    const QByteArray flood(64 * 1024 * 1024, 'x');
    const QDeadlineTimer deadline(std::chrono::milliseconds(100));
    EXPECT_FALSE(socket->sendAll(flood, deadline));
    EXPECT_TRUE(deadline.hasExpired());
}
