#pragma once

#include <optional>
#include <sys/types.h>

namespace platform {

// The session id of a running process (field 6 of /proc/PID/stat), if it exists.
std::optional<pid_t> sessionOfProcess(pid_t pid);

} // namespace platform
