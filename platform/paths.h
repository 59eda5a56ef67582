#pragma once

#include <QString>

namespace platform {

// Directory of the running executable, always ending in "/".
QString executableDir();

// Where the settings file lives: $XDG_CONFIG_HOME, else ~/.config, ending in "/".
QString settingsDir();

} // namespace platform
