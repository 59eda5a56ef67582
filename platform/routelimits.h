#pragma once

#include <QtGlobal>
#include <chrono>

namespace platform {

// What the launcher grants a desktop server (the X server, a Wayland
// compositor, sway's IPC) before it stops waiting: a frozen or hostile one
// must not hold the launcher's thread, nor fill its memory.
namespace routelimits {

// For one whole request, from asking to the last byte of its answer.
constexpr std::chrono::milliseconds Request {2000};
// The largest reply taken; a header announcing more drops the route at once.
constexpr qint64 ReplyBytes = 16 * 1024 * 1024;
// A route dropped for not answering is tried again no sooner than this.
constexpr std::chrono::seconds Retry {30};

} // namespace routelimits

} // namespace platform
