#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <memory>

namespace platform {

// A connection to a local stream socket (a compositor's IPC), never
// blocking longer than its caller allows: the descriptor is non-blocking,
// and every wait has a deadline. Closed with the object.
class IpcSocket
{
public:
    // Null when nothing accepts on the path before the deadline.
    static std::unique_ptr<IpcSocket> connectTo(const QString &path, const QDeadlineTimer &deadline);
    ~IpcSocket();
    IpcSocket(const IpcSocket &) = delete;
    IpcSocket &operator=(const IpcSocket &) = delete;

    int descriptor() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // All of data, before the deadline; false when the peer is gone or
    // will not take it in time.
    bool sendAll(const QByteArray &data, const QDeadlineTimer &deadline);

    enum class Read { Some, NothingYet, Closed };
    // What has arrived, at most max bytes, appended to buffer, without
    // waiting; Closed once the peer has hung up (or the socket failed).
    Read readAvailable(QByteArray &buffer, qsizetype max);
    // The same, waiting for something to arrive until the deadline
    // (NothingYet then).
    Read readBefore(QByteArray &buffer, qsizetype max, const QDeadlineTimer &deadline);

private:
    explicit IpcSocket(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace platform
