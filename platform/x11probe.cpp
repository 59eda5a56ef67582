/*
 * Tests whether an X server is alive by speaking the first bytes of the X protocol over a plain
 * socket. x11ServerProblem splits the display name, connects through connectLocal or connectTcp,
 * sends a connection opening and waits for the first byte of an answer. The TCP connect and that
 * wait share one deadline. The Socket passed between the steps owns the descriptor, so an early
 * return closes it too.
 */
#include "x11probe.h"

#include "platform/durationtext.h"
#include "platform/routelimits.h"
#include "platform/socketwait.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

// A descriptor closed on every path.
struct Socket
{
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The local server's socket: the abstract name first, as xcb tries it, then
// the file.
bool connectLocal(Socket &socket, int display)
{
    // Display 0 gives "/tmp/.X11-unix/X0", 17 characters, used for both kinds of address.
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(display);
    for (const bool abstract : {true, false}) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
        // Every counted byte is part of an abstract name, so a length including trailing zeros
        // would match no server. For display 0 the name takes 1 + 17 bytes when abstract and 17 as
        // a file path.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()));
        // Not blocking: a server whose backlog is full counts as not answering.
        socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket.fd >= 0 && ::connect(socket.fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
            return true;
        if (socket.fd >= 0)
            ::close(socket.fd);
        // Reset after the close, or the destructor would close the same number a second time.
        socket.fd = -1;
    }
    return false;
}

// A TCP display (host:N), connected without blocking past the deadline.
bool connectTcp(Socket &socket, const char *host, int display, const QDeadlineTimer &deadline)
{
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // X servers listen on port 6000 plus the display number, so host:1 means port 6001.
    const QByteArray port = QByteArray::number(6000 + display);
    if (::getaddrinfo(host, port.constData(), &hints, &found) != 0)
        return false;
    bool connected = false;
    for (addrinfo *a = found; a && !connected; a = a->ai_next) {
        socket.fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (socket.fd < 0)
            continue;
        if (::connect(socket.fd, a->ai_addr, a->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            // The socket also turns writable when the connect fails, so SO_ERROR decides the
            // outcome. Further addresses get only the time the earlier ones left over.
            pollfd entry {socket.fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            connected = ::poll(&entry, 1, int(std::max<qint64>(0, deadline.remainingTime()))) == 1
                && ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        if (!connected) {
            ::close(socket.fd);
            socket.fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return connected;
}

} // namespace

QString x11ServerProblem(const QByteArray &display)
{
    const QString shown = QString::fromLocal8Bit(display);
    char *host = nullptr;
    int number = 0;
    if (!xcb_parse_display(display.constData(), &host, &number, nullptr))
        return QStringLiteral("the display name %1 is not one X11 knows").arg(shown);
    const QByteArray hostName(host ? host : "");
    std::free(host);

    const QDeadlineTimer deadline(routelimits::Request);
    Socket socket;
    const bool local = hostName.isEmpty() || hostName == "unix";
    if (!(local ? connectLocal(socket, number) : connectTcp(socket, hostName.constData(), number, deadline)))
        return QStringLiteral("the display %1 does not answer").arg(shown);

    // A connection's opening without credentials: any answer (refused,
    // accepted, or asked to authenticate) shows the server is there.
    const unsigned char opening[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // MSG_NOSIGNAL makes a peer that has hung up an ordinary error here, instead of a SIGPIPE that
    // would end the process.
    if (::send(socket.fd, opening, sizeof opening, MSG_NOSIGNAL) != ssize_t(sizeof opening))
        return QStringLiteral("the display %1 does not answer").arg(shown);
    char answer = 0;
    if (!waitReadable(socket.fd, deadline))
        return QStringLiteral("the X server of display %1 did not answer within %2")
            .arg(shown, durationText(routelimits::Request));
    // A server that closes without answering also makes the socket readable; recv then returns 0
    // and the display counts as not answering.
    if (::recv(socket.fd, &answer, 1, MSG_DONTWAIT) != 1)
        return QStringLiteral("the display %1 does not answer").arg(shown);
    return {};
}

} // namespace platform
