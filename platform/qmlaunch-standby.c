/* qmlaunch-standby: the session of the next program QmLaunch starts, made
 * ready before it is needed (see sessionstandby.h).
 *
 * The launcher starts it with default signals and a socket on descriptor 3.
 * It makes a session of its own at once, then waits for one request, sent
 * whole before the launcher shuts its side for writing:
 *
 *     workdir NUL path NUL argc NUL argv... envc NUL env...
 *
 * each string ending in NUL, the counts in decimal; an empty workdir keeps the
 * present one. The program then replaces this process, and the socket closes
 * with the exec. When it cannot, the errno goes back as an int and the helper
 * ends with status 127. End of input before any request: the launcher has
 * gone or changed its mind; end quietly. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { Channel = 3 };

_Noreturn static void fail(int error)
{
    send(Channel, &error, sizeof error, MSG_NOSIGNAL);
    _exit(127);
}

/* The whole request; NULL when nothing came. */
static char *readRequest(size_t *size)
{
    size_t capacity = 4096;
    size_t used = 0;
    char *buffer = malloc(capacity);
    if (!buffer)
        fail(ENOMEM);
    for (;;) {
        if (used == capacity) {
            char *bigger = realloc(buffer, capacity * 2);
            if (!bigger)
                fail(ENOMEM);
            buffer = bigger;
            capacity *= 2;
        }
        const ssize_t got = read(Channel, buffer + used, capacity - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            _exit(1);
        if (got == 0)
            break;
        used += (size_t)got;
    }
    if (used == 0) {
        free(buffer);
        return NULL;
    }
    *size = used;
    return buffer;
}

/* The next NUL-ended string at *cursor, or NULL past the end. */
static char *nextString(char **cursor, const char *end)
{
    char *start = *cursor;
    if (start >= end)
        return NULL;
    char *nul = memchr(start, '\0', (size_t)(end - start));
    if (!nul)
        return NULL;
    *cursor = nul + 1;
    return start;
}

/* A count followed by that many strings, as a NULL-ended array. */
static char **nextList(char **cursor, const char *end)
{
    const char *count = nextString(cursor, end);
    if (!count || !*count)
        fail(EINVAL);
    char *rest;
    const long n = strtol(count, &rest, 10);
    if (*rest || n < 0 || n > (long)(end - *cursor))
        fail(EINVAL);
    char **list = calloc((size_t)n + 1, sizeof *list);
    if (!list)
        fail(ENOMEM);
    for (long i = 0; i < n; ++i) {
        list[i] = nextString(cursor, end);
        if (!list[i])
            fail(EINVAL);
    }
    return list;
}

int main(void)
{
    /* The slow part on a busy machine: the new session's scheduling group
     * waits for its first turn here, before anyone is waiting for it. */
    setsid();
    if (fcntl(Channel, F_SETFD, FD_CLOEXEC) != 0)
        return 1;

    size_t size = 0;
    char *request = readRequest(&size);
    if (!request)
        return 0;
    char *cursor = request;
    const char *end = request + size;
    const char *workDir = nextString(&cursor, end);
    const char *path = nextString(&cursor, end);
    if (!workDir || !path || !*path)
        fail(EINVAL);
    char **argv = nextList(&cursor, end);
    char **envp = nextList(&cursor, end);
    if (*workDir && chdir(workDir) != 0)
        fail(errno);
    execve(path, argv, envp);
    fail(errno);
    return 127;
}
