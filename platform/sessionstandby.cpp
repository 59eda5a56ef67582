#include "sessionstandby.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace platform {

namespace {

// The helper's end of the socket.
constexpr int kChannel = 3;
// A helper that neither becomes the program nor answers by then is stuck
// (stopped, or a working directory that hangs): it is ended, and the program
// started directly.
constexpr int kAnswerTimeoutMs = 5000;

void appendString(QByteArray &out, const QByteArray &text)
{
    out += text;
    out += '\0';
}

void appendCount(QByteArray &out, qsizetype count)
{
    appendString(out, QByteArray::number(count));
}

// The request qmlaunch-standby.c reads.
QByteArray requestFor(const QByteArray &path, const std::vector<QByteArray> &argv, const QByteArray &workDir)
{
    QByteArray out;
    appendString(out, workDir);
    appendString(out, path);
    appendCount(out, qsizetype(argv.size()));
    for (const QByteArray &argument : argv)
        appendString(out, argument);
    qsizetype count = 0;
    for (char **entry = environ; *entry; ++entry)
        ++count;
    appendCount(out, count);
    for (char **entry = environ; *entry; ++entry)
        appendString(out, QByteArray(*entry));
    return out;
}

void reap(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void endHelper(pid_t pid)
{
    ::kill(pid, SIGKILL);
    reap(pid);
}

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry {fd, events, 0};
        const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool sendAll(int fd, const QByteArray &data, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

enum class Answer { Started, Failed, None };

// The socket closes with a successful exec; a failure sends its errno first.
Answer readAnswer(int fd, int &error, const QDeadlineTimer &deadline)
{
    char buffer[sizeof error];
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, MSG_DONTWAIT);
        if (n > 0) {
            got += size_t(n);
            if (got < sizeof buffer)
                continue;
            std::memcpy(&error, buffer, sizeof error);
            return Answer::Failed;
        }
        if (n == 0)
            return got == 0 ? Answer::Started : Answer::None;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, deadline))
            continue;
        return Answer::None;
    }
}

} // namespace

SessionStandby::SessionStandby(QString helperProgram)
    : m_helper(std::move(helperProgram))
{
}

SessionStandby::~SessionStandby()
{
    dismiss();
}

void SessionStandby::dismiss()
{
    if (m_socket >= 0)
        ::close(std::exchange(m_socket, -1));
    if (m_pid > 0)
        endHelper(std::exchange(m_pid, -1));
}

void SessionStandby::prepare()
{
    if (m_pid > 0 || m_helperFailed || m_helper.isEmpty())
        return;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    setDefaultSignals(attr);
    // No POSIX_SPAWN_SETSID: the helper makes its session itself, so that
    // nothing here waits for that session's first turn.
    int error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (!error)
        error = posix_spawn_file_actions_adddup2(&actions, pair[1], kChannel);
    if (!error)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, kChannel + 1);
    QByteArray path = QFile::encodeName(m_helper);
    char *argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    if (!error)
        error = posix_spawn(&pid, path.constData(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pair[1]);
    if (error) {
        // Not tried again: every start goes directly.
        ::close(pair[0]);
        m_helperFailed = true;
        return;
    }
    m_pid = pid;
    m_socket = pair[0];
}

std::optional<ProcessSpawner::Result> SessionStandby::start(const QByteArray &path,
                                                            const std::vector<QByteArray> &argv,
                                                            const QByteArray &workDir)
{
    if (m_pid <= 0)
        return std::nullopt;
    // Used up whatever happens.
    const pid_t pid = std::exchange(m_pid, -1);
    const int channel = std::exchange(m_socket, -1);
    const auto closeChannel = qScopeGuard([channel] { ::close(channel); });

    // Ended while it waited (killed by someone), reaped now, or no longer a
    // child of ours: start directly. Otherwise it is ours until reaped, so
    // ending it below cannot hit another process.
    if (::waitpid(pid, nullptr, WNOHANG) != 0)
        return std::nullopt;
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    if (!sendAll(channel, requestFor(path, argv, workDir), deadline) || ::shutdown(channel, SHUT_WR) != 0) {
        endHelper(pid);
        return std::nullopt;
    }
    ProcessSpawner::Result result;
    switch (readAnswer(channel, result.error, deadline)) {
    case Answer::Started:
        result.pid = pid;
        return result;
    case Answer::Failed:
        reap(pid);
        return result;
    case Answer::None:
        break;
    }
    endHelper(pid);
    return std::nullopt;
}

} // namespace platform
