#pragma once

#include <cstdint>

namespace platform {

// The original shell's show commands, as a launch passes them on.
constexpr int16_t SW_SHOW = 5;
constexpr int16_t SW_SHOWMINIMIZED = 2;
constexpr int16_t SW_SHOWMAXIMIZED = 3;

} // namespace platform
