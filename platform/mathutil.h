#pragma once

#include <cstdint>

namespace platform {

// x * y / z with a 64-bit intermediate, rounded to the nearest integer with
// halves away from zero. Returns -1 when z is 0.
int32_t MulDiv(int32_t x, int32_t y, int32_t z);

// Nearest integer, exact halves to the even neighbour (3.5 -> 4, 2.5 -> 2).
int roundHalfEven(double value);

} // namespace platform
