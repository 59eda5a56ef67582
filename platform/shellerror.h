#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// The shell error codes a failed launch gives (2 to 31); every instance
// handle is above them.
enum ShellError : uint16_t {
    ErrorFileNotFound = 2,
    ErrorPathNotFound = 3,
    ErrorAccessDenied = 5,
    ErrorOutOfMemory = 8,
    ErrorBadFormat = 11,
    ErrorNoAssociation = 31,
};

constexpr uint16_t kLastShellError = 32;

// Maps a failed start's errno (from posix_spawn, exec or chdir) to a shell error.
uint16_t shellErrorFromErrno(int error);

// Why a launch could not start, in words for the operator: "the file is not
// there", "no application opens this kind of document", ...
QString shellErrorText(uint16_t error);

} // namespace platform
