#pragma once

#include <cstdint>

class QWindow;

namespace platform {

// Brings a window of ours to the front on X11 and gives it the focus, as a
// pager or task bar does. A second start reaches the launcher over the bus,
// with no input event of its own: Qt's request carries the launcher's last
// user time, older than that of the window in front, and a window manager
// with focus-stealing prevention (openbox, KWin, xfwm4) refuses it. Sent
// instead as a request from the user's side (source indication 2) with a
// fresh server timestamp, on a connection of its own.
class X11Activation
{
public:
    // False when the window is not on X11, or no window manager takes
    // _NET_ACTIVE_WINDOW.
    static bool activate(uint32_t window);
    // The same for a Qt window; nothing unless Qt runs on xcb.
    static bool activate(QWindow *window);
};

} // namespace platform
