#include "tempdir.h"

#include <QDir>
#include <cstdlib>

namespace testsupport {

void isolateSettingsDir()
{
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
}

TempDir::TempDir() = default;

} // namespace testsupport
