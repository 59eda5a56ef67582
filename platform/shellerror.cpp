/*
 * Translates in two independent steps: a failed start's errno becomes one of a few 16-bit shell
 * codes, and such a code becomes a phrase for the operator.
 */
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
    // EAGAIN is what a fork reports at a process limit, and E2BIG means too many arguments or too
    // large an environment.
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
        return ErrorOutOfMemory;
    case ENOEXEC:
    case ELIBBAD:
    case EISDIR:
        return ErrorBadFormat;
    // An errno without a case of its own, EIO for one, still yields a ShellError and never 0.
    default:
        return ErrorAccessDenied;
    }
}

QString shellErrorText(uint16_t error)
{
    switch (error) {
    case ErrorFileNotFound:
        return QStringLiteral("the file is not there");
    case ErrorPathNotFound:
        // The working folder, or a folder on the file's own path.
        return QStringLiteral("the working folder or the file's folder is missing");
    case ErrorAccessDenied:
        return QStringLiteral("it is not executable, or access to it is denied");
    case ErrorOutOfMemory:
        return QStringLiteral("the system is out of memory or processes");
    case ErrorBadFormat:
        return QStringLiteral("it is not a program this system can run");
    case ErrorNoAssociation:
        return QStringLiteral("no application opens this kind of document");
    // Any other number stays visible: 32 gives "the launch failed (error 32)".
    default:
        return QStringLiteral("the launch failed (error %1)").arg(error);
    }
}

} // namespace platform
