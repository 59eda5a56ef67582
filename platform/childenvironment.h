#pragma once

#include <QByteArray>
#include <vector>

namespace platform {

// The environment a launched program gets: the launcher's own, without what
// is the launcher's alone. An activation token (XDG_ACTIVATION_TOKEN on
// Wayland, DESKTOP_STARTUP_ID on X11) is good for one window of whoever was
// handed it; a program that inherited one would take the launcher's focus
// grant or end its startup notice, long after either meant anything.
class ChildEnvironment
{
public:
    // The variables kept from launched programs.
    static const std::vector<QByteArray> &privateNames();
    // "NAME=value" entries of this process's environment, the private ones
    // left out, for posix_spawn's envp.
    static std::vector<QByteArray> entries();
};

} // namespace platform
