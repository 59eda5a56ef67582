/*
 * Hands the raw system call's result and errno straight back.
 */
#include "pidfd.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

int openPidfd(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

} // namespace platform
