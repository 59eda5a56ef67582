#pragma once

#include <QString>

namespace platform {

// Directory of the running executable, always ending in "/".
QString executableDir();

// Where the settings file lives: $XDG_CONFIG_HOME, else ~/.config, ending in "/".
QString settingsDir();

// Where state kept between runs lives: $XDG_STATE_HOME, else ~/.local/state,
// ending in "/".
QString stateDir();

} // namespace platform
