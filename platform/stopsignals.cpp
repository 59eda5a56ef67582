/*
 * Carries a signal out of its handler into the event loop: the handler writes the signal number as
 * one byte into a socket pair, and a notifier on the other end has readSignal emit it from
 * ordinary code.
 */
#include "stopsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};

void onStopSignal(int sig)
{
    // write may change errno under the code that was interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

constexpr int Watched[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    // Non-blocking on both ends: a full buffer cannot stall the handler, and readSignal's loop
    // ends once the bytes are used up.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : Watched)
        ::sigaction(sig, &action, nullptr);
}

StopSignals::~StopSignals()
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // The handlers go first, so a late signal does not write to a closed descriptor.
    for (const int sig : Watched)
        ::sigaction(sig, &dfl, nullptr);
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void StopSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit received(byte);
}

} // namespace platform
