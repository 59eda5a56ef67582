/*
 * Connects to a Unix stream socket by path and moves bytes over it without blocking in a socket
 * call. The descriptor is non-blocking, so waiting happens only in the socketwait helpers, which
 * get the caller's deadline. The object owns the descriptor, and -1 marks it closed for the send
 * and read loops.
 */
#include "ipcsocket.h"

#include "platform/socketwait.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<IpcSocket> IpcSocket::connectTo(const QString &path, const QDeadlineTimer &deadline)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    // The name must leave room for the terminating zero, which the zeroed address supplies: with
    // Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return nullptr;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    // From here the object owns fd, so each early return below closes it.
    std::unique_ptr<IpcSocket> socket(new IpcSocket(fd));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return socket;
    // A listener whose backlog is full takes us once it accepts.
    if (errno != EAGAIN && errno != EINPROGRESS)
        return nullptr;
    if (!waitWritable(fd, deadline))
        return nullptr;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return nullptr;
    return socket;
}

IpcSocket::~IpcSocket()
{
    close();
}

void IpcSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool IpcSocket::sendAll(const QByteArray &data, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < data.size()) {
        // Without MSG_NOSIGNAL a peer that has gone would raise SIGPIPE, which by default ends the
        // process. On false, part of data may already be sent.
        const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitWritable(m_fd, deadline))
            continue;
        return false;
    }
    return m_fd >= 0;
}

IpcSocket::Read IpcSocket::readAvailable(QByteArray &buffer, qsizetype max)
{
    Read read = Read::NothingYet;
    char chunk[16384];
    while (m_fd >= 0 && max > 0) {
        // With max 20000, a full first chunk of 16384 leaves 3616 to ask for, so buffer never
        // grows by more than max.
        const ssize_t n = ::recv(m_fd, chunk, size_t(std::min<qsizetype>(max, sizeof chunk)), 0);
        if (n > 0) {
            buffer.append(chunk, n);
            max -= n;
            read = Read::Some;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return read;
        return read == Read::Some ? read : Read::Closed; // the hang-up shows at the next read
    }
    return m_fd >= 0 ? read : Read::Closed;
}

IpcSocket::Read IpcSocket::readBefore(QByteArray &buffer, qsizetype max, const QDeadlineTimer &deadline)
{
    if (m_fd < 0)
        return Read::Closed;
    if (!waitReadable(m_fd, deadline))
        return Read::NothingYet;
    return readAvailable(buffer, max);
}

} // namespace platform
