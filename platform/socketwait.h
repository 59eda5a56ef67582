#pragma once

#include <QDeadlineTimer>

namespace platform {

// Waits until the descriptor can be read (or has hung up) or the deadline
// passes; false at the deadline. Interrupted waits go on.
bool waitReadable(int fd, const QDeadlineTimer &deadline);
// Until it takes more to write, or the deadline passes; false at the
// deadline and when the descriptor has failed or hung up.
bool waitWritable(int fd, const QDeadlineTimer &deadline);

} // namespace platform
