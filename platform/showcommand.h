#pragma once

#include <cstdint>

namespace platform {

// The show commands a launch passes on (the SW_ values the event file's views
// map to).
constexpr int16_t SW_SHOW = 5;
constexpr int16_t SW_SHOWMINIMIZED = 2;
constexpr int16_t SW_SHOWMAXIMIZED = 3;

} // namespace platform
