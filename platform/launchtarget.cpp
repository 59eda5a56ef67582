/*
 * Sorts a file name into a program, a document or a shell error code without starting anything.
 * resolve checks the working directory first, then tries a name without a slash on PATH, and then
 * looks at the path itself. A regular file this user may execute becomes a program; anything else
 * that can be read, a folder included, becomes a document.
 */
#include "launchtarget.h"

#include "platform/shellerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

LaunchTarget failed(uint16_t error)
{
    LaunchTarget target;
    target.error = error;
    return target;
}

bool isExecutableFile(const QByteArray &path)
{
    // Folders usually carry execute permission too, so access() alone would take a folder on PATH
    // for a program.
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)
        && ::access(path.constData(), X_OK) == 0;
}

// Empty PATH entries would mean the current directory; they are skipped so
// that a bare name never starts something from wherever the launcher runs.
QString findOnPath(const QString &name)
{
    QByteArray path = qgetenv("PATH");
    if (path.isEmpty())
        path = "/usr/local/bin:/usr/bin:/bin";
    for (const QByteArray &dir : path.split(':')) {
        if (dir.isEmpty() || !dir.startsWith('/'))
            continue;
        const QByteArray candidate = dir + '/' + QFile::encodeName(name);
        if (isExecutableFile(candidate))
            return QFile::decodeName(candidate);
    }
    return {};
}

// Why a path that stat() refused cannot be opened.
uint16_t missingPathError(const QByteArray &path, int error)
{
    // ENOENT covers both a missing file and a missing folder, so the parent decides: for
    // /tmp/x/a.txt the error is ErrorFileNotFound when /tmp/x is a folder, else ErrorPathNotFound.
    if (error == ENOENT) {
        const QFileInfo parent(QFileInfo(QFile::decodeName(path)).absolutePath());
        return parent.isDir() ? ErrorFileNotFound : ErrorPathNotFound;
    }
    return shellErrorFromErrno(error);
}

} // namespace

LaunchTarget LaunchTarget::resolve(const QString &file, const QString &workDir)
{
    if (file.isEmpty())
        return failed(ErrorFileNotFound);

    LaunchTarget target;
    if (!workDir.isEmpty()) {
        const QFileInfo dir(workDir);
        if (!dir.isDir())
            return failed(ErrorPathNotFound);
        target.workDir = dir.absoluteFilePath();
    }

    // A bare name that PATH lacks falls through, so notes.txt with the working directory /srv is
    // tried as /srv/notes.txt.
    if (!file.contains(QLatin1Char('/'))) {
        const QString onPath = findOnPath(file);
        if (!onPath.isEmpty()) {
            target.kind = Kind::Program;
            target.path = onPath;
            return target;
        }
    }

    const QString base = target.workDir.isEmpty() ? QDir::currentPath() : target.workDir;
    const QString absolute = QDir::isAbsolutePath(file) ? file : QDir(base).filePath(file);
    const QByteArray encoded = QFile::encodeName(absolute);
    struct stat st {};
    if (::stat(encoded.constData(), &st) != 0)
        return failed(missingPathError(encoded, errno));

    target.path = absolute;
    if (S_ISREG(st.st_mode) && ::access(encoded.constData(), X_OK) == 0) {
        target.kind = Kind::Program;
        return target;
    }
    // Tested after the program case, because a program may be executable without being readable.
    if (::access(encoded.constData(), R_OK) != 0)
        return failed(ErrorAccessDenied);
    target.kind = Kind::Document;
    return target;
}

} // namespace platform
