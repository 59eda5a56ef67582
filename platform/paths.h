#pragma once

#include <QString>

namespace platform {

// Directory of the running executable, always ending in "/".
QString executableDir();

// Where the settings file lives: $XDG_CONFIG_HOME, else ~/.config, ending in "/".
QString settingsDir();

// Where the user's own data lives: $XDG_DATA_HOME, else ~/.local/share,
// ending in "/".
QString dataDir();

// Whether this user may create files in the folder.
bool folderWritable(const QString &dir);

// Where state kept between runs lives: $XDG_STATE_HOME, else ~/.local/state,
// ending in "/".
QString stateDir();

} // namespace platform
