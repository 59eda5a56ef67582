#pragma once

#include <QString>

namespace platform {

// What a second start hands the running launcher so that the desktop lets
// its window come forward: the token this start was given
// (XDG_ACTIVATION_TOKEN from a Wayland launcher, DESKTOP_STARTUP_ID from an
// X11 one), else a new one asked of the Wayland compositor
// (xdg_activation_v1, with no surface of ours); empty when there is none.
QString activationTokenForRaise();

} // namespace platform
