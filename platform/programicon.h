#pragma once

#include <QString>

namespace platform {

// The icon a notice about a program shows: the icon of the desktop entry
// that starts it (a program path or name, or a .desktop file itself), else
// the theme's generic error icon.
QString programIcon(const QString &program);

} // namespace platform
