#include "socketwait.h"

#include <cerrno>
#include <poll.h>

namespace platform {

bool waitReadable(int fd, const QDeadlineTimer &deadline)
{
    while (true) {
        pollfd entry {fd, POLLIN, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&entry, 1, left < 0 ? -1 : int(left));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return true; // the read that follows reports what is wrong
    }
}

} // namespace platform
