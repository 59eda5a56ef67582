#include "filesync.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::fsync(fd);
    } while (result < 0 && errno == EINTR);
    // Some file systems (FUSE ones among them) have no folder sync.
    const int error = errno;
    const bool synced = result == 0 || error == EINVAL || error == ENOTSUP;
    ::close(fd);
    errno = error; // for the caller's message
    return synced;
}

} // namespace platform
