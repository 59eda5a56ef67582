#pragma once

#include <QString>

namespace platform {

// Why the window cannot be shown here: no DISPLAY or WAYLAND_DISPLAY, or an X
// display that does not answer. Empty when it can, and when Qt is told to use
// a platform without a display (offscreen, vnc, ...). Asked before the
// application object exists, which would otherwise abort.
QString missingGraphicalSession();

} // namespace platform
