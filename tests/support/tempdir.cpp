/*
 * Gives the test process a throwaway home by pointing environment variables at folders under one
 * temporary root, which it creates first. It has to run before anything looks up those folders.
 */
#include "tempdir.h"

#include <QDir>
#include <cstdlib>

namespace testsupport {

void isolateUserFolders()
{
    // Static, so the folder lasts until the process ends; a local one would be removed on return,
    // with the variables still pointing into it.
    static QTemporaryDir home;
    const QString root = home.path();
    const std::pair<const char *, QString> folders[] = {
        {"HOME", root},
        {"XDG_CONFIG_HOME", root + QStringLiteral("/.config")},
        {"XDG_STATE_HOME", root + QStringLiteral("/.local/state")},
        {"XDG_CACHE_HOME", root + QStringLiteral("/.cache")},
        {"XDG_DATA_HOME", root + QStringLiteral("/.local/share")},
        // Private, as Qt wants it.
        {"XDG_RUNTIME_DIR", root + QStringLiteral("/runtime")},
        // The launcher's lock: its folder comes from the user id, under this root.
        {"QMLAUNCH_TEST_LOCK_ROOT", root + QStringLiteral("/lockroot")},
    };
    QDir().mkpath(root + QStringLiteral("/lockroot/tmp"));
    for (const auto &[variable, folder] : folders) {
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TempDir::TempDir() = default;

} // namespace testsupport
