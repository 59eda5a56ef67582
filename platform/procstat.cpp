/*
 * Reads process, group and session ids from /proc. readStat() parses one process's line,
 * sessionOfProcess() returns its session, and processesOfSession() applies it to each numbered
 * entry to collect a session's members. Unreadable processes count as absent, since one can end at
 * any moment during a scan.
 */
#include "procstat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

struct StatFields
{
    char state = '?';
    ProcessIds ids;
};

// Read with plain calls: a scan of /proc opens every process's file.
std::optional<StatFields> readStat(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char line[1024];
    ssize_t length;
    do {
        length = ::read(fd, line, sizeof line - 1);
    } while (length < 0 && errno == EINTR);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    // The read left one byte free for this terminator, which the string functions below need.
    line[length] = '\0';
    // The command name in field 2 may hold spaces and parentheses; the
    // fields after it start behind the last ')'.
    const char *close = std::strrchr(line, ')');
    // For a line starting "42 (a) b) S 1 42 40", the last parenthesis is the one after b, so
    // parsing begins at the state S and gives parent 1, group 42 and session 40.
    if (!close)
        return std::nullopt;
    StatFields fields;
    int parent = 0;
    int group = 0;
    int session = 0;
    if (std::sscanf(close + 1, " %c %d %d %d", &fields.state, &parent, &group, &session) != 4 || session <= 0)
        return std::nullopt;
    fields.ids = ProcessIds {pid, pid_t(group), pid_t(session)};
    return fields;
}

bool hasEnded(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}

} // namespace

std::optional<pid_t> sessionOfProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::optional<StatFields> fields = readStat(pid);
    if (!fields)
        return std::nullopt;
    return fields->ids.session;
}

std::vector<ProcessIds> processesOfSession(pid_t session)
{
    std::vector<ProcessIds> members;
    if (session <= 0)
        return members;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return members;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not wholly a positive number, such as "self", for which strtol
        // gives 0.
        if (pid <= 0 || *end != '\0')
            continue;
        const std::optional<StatFields> fields = readStat(pid_t(pid));
        // A zombie keeps its stat file and session id until it is reaped, so the state has to be
        // checked too.
        if (fields && fields->ids.session == session && !hasEnded(fields->state))
            members.push_back(fields->ids);
    }
    ::closedir(proc);
    return members;
}

} // namespace platform
