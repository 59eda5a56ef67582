#pragma once

#include <optional>
#include <sys/types.h>
#include <vector>

namespace platform {

// What /proc/PID/stat tells of a process's place among the others.
struct ProcessIds
{
    pid_t pid = 0;
    pid_t group = 0;   // process group (field 5)
    pid_t session = 0; // session (field 6)
};

// The session id of a running process (field 6 of /proc/PID/stat), if it exists.
std::optional<pid_t> sessionOfProcess(pid_t pid);

// The processes of a session that still run; zombies no longer count.
std::vector<ProcessIds> processesOfSession(pid_t session);

} // namespace platform
