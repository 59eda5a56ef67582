#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace platform {

namespace {
QString withSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// An XDG base directory: the variable's value, else the default under home. A
// relative value is to be ignored.
QString baseDir(const char *variable, const QString &underHome)
{
    const QString xdg = qEnvironmentVariable(variable);
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return withSlash(xdg);
    return withSlash(QDir::homePath() + underHome);
}
} // namespace

QString executableDir()
{
    // /proc/self/exe names the binary even when no QCoreApplication exists yet.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    QString dir = exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath()
                               : QCoreApplication::applicationDirPath();
    return withSlash(dir);
}

QString settingsDir()
{
    return baseDir("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QString dataDir()
{
    return baseDir("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

bool folderWritable(const QString &dir)
{
    return ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
}

QString stateDir()
{
    return baseDir("XDG_STATE_HOME", QStringLiteral("/.local/state"));
}

} // namespace platform
