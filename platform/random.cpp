/*
 * Keeps one generator, created on first use with seed 0, so draws repeat identically from run to
 * run until a seeding call changes it.
 */
#include "random.h"

#include "clock.h"

namespace platform {

std::mt19937 &Random::engine()
{
    static std::mt19937 generator(0);
    return generator;
}

void Random::seed(uint32_t value)
{
    engine().seed(value);
}

void Random::seedFromTimeOfDay()
{
    seed(uint32_t(Clock::now().time().msecsSinceStartOfDay()));
}

int Random::next(int range)
{
    if (range <= 0)
        return 0;
    std::uniform_int_distribution<int> dist(0, range - 1);
    return dist(engine());
}

} // namespace platform
