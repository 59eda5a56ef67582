#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {
QString withSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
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
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    // XDG base directories: a relative value is to be ignored.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg)))
        return withSlash(QString::fromLocal8Bit(xdg));
    return withSlash(QDir::homePath() + QStringLiteral("/.config"));
}

} // namespace platform
