#include "socketwait.h"

#include <cerrno>
#include <poll.h>

namespace platform {

namespace {

// What poll says of one descriptor: its returned events, 0 once the deadline
// has passed, -1 when poll itself fails. Interrupted waits go on.
int pollOne(int fd, short events, const QDeadlineTimer &deadline)
{
    while (true) {
        pollfd entry {fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&entry, 1, left < 0 ? -1 : int(left));
        if (ready > 0)
            return entry.revents;
        if (ready == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

bool waitReadable(int fd, const QDeadlineTimer &deadline)
{
    // On an error the read that follows reports what is wrong.
    return pollOne(fd, POLLIN, deadline) != 0;
}

bool waitWritable(int fd, const QDeadlineTimer &deadline)
{
    const int events = pollOne(fd, POLLOUT, deadline);
    return events > 0 && (events & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

} // namespace platform
