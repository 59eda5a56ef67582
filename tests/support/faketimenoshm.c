// Preloaded just before libfaketime. Left alone, the library makes a
// semaphore and a shared-memory file in /dev/shm for the first program of
// every command, named after its pid and never removed, and each program
// started from there must open them or exit; one run as another user cannot
// open them. They only let one command's programs agree on when it began,
// which an offset clock does not need, and the library goes on without them
// when it cannot make its semaphore: so that one call fails here, and every
// other semaphore goes through.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdarg.h>
#include <string.h>

typedef sem_t *(*SemOpen)(const char *, int, ...);

sem_t *sem_open(const char *name, int oflag, ...)
{
    static const char faketimes[] = "/faketime_sem_";
    if (strncmp(name, faketimes, sizeof faketimes - 1) == 0) {
        errno = EACCES;
        return SEM_FAILED;
    }
    const SemOpen next = (SemOpen)dlsym(RTLD_NEXT, "sem_open");
    if (!(oflag & O_CREAT))
        return next(name, oflag);
    va_list args;
    va_start(args, oflag);
    const mode_t mode = (mode_t)va_arg(args, int);
    const unsigned value = va_arg(args, unsigned);
    va_end(args);
    return next(name, oflag, mode, value);
}
