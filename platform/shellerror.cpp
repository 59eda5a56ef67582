#include "shellerror.h"

#include <cerrno>

namespace platform {

uint16_t shellErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ELOOP:
        return ErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return ErrorPathNotFound;
    case EACCES:
    case EPERM:
    case ETXTBSY:
        return ErrorAccessDenied;
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
        return ErrorOutOfMemory;
    case ENOEXEC:
    case ELIBBAD:
    case EISDIR:
        return ErrorBadFormat;
    default:
        return ErrorAccessDenied;
    }
}

} // namespace platform
