#pragma once

#include <sys/types.h>

namespace platform {

// A descriptor that becomes readable when the process ends, or -1 with errno
// set (ESRCH: it is gone; ENOSYS: the kernel has no pidfds). glibc 2.36 has
// no wrapper of its own.
int openPidfd(pid_t pid);

} // namespace platform
