#pragma once

#include <cstdint>
#include <random>

namespace platform {

// The program's one pseudo-random generator. The credits strip seeds it from
// the time of day; the strip and the main window's mood face draw from it.
class Random
{
public:
    static void seed(uint32_t value);
    static void seedFromTimeOfDay();
    // Uniform integer from 0 to range - 1; 0 when range <= 0.
    static int next(int range);

private:
    static std::mt19937 &engine();
};

} // namespace platform
