#pragma once

#include <QString>

#include <cstdint>

class QWindow;

namespace platform {

// Brings one of our own windows forward at a second start, with the token
// that start brought. Through Qt's Wayland plugin the token goes with the
// activation request (xdg_activation_v1); on X11 (and through Xwayland) the
// window manager is asked with _NET_ACTIVE_WINDOW and a fresh server time, as
// a taskbar does when it is clicked, so focus stealing prevention lets it in.
void activateWindow(QWindow &window, const QString &token);
// The X11 part on its own, for a window by its id (on the display of
// $DISPLAY): asked as a pager asks, and the token's startup notification
// ended.
void activateX11Window(uint32_t window, const QString &token);

} // namespace platform
