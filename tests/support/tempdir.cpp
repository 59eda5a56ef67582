#include "tempdir.h"

#include <QDir>
#include <cstdlib>

namespace testsupport {

void isolateSettingsDir()
{
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    // The history too: no test writes to the user's.
    static QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    // The launcher's lock, too: its folder comes from the user id, under this root.
    static QTemporaryDir lockRoot;
    QDir(lockRoot.path()).mkpath(QStringLiteral("tmp"));
    qputenv("QMLAUNCH_TEST_LOCK_ROOT", QFile::encodeName(lockRoot.path()));
    // Qt wants a private runtime folder; CI and root shells often have none.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
}

TempDir::TempDir() = default;

} // namespace testsupport
