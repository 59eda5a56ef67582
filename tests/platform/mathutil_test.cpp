/*
 * Pins down two rounding rules that part ways on exact halves: MulDiv takes 2.5 to 3, away from
 * zero, while roundHalfEven takes it to 2.
 */
#include "platform/mathutil.h"

#include <gtest/gtest.h>

using platform::MulDiv;
using platform::roundHalfEven;

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct Case { int32_t x, y, z, expected; };
    const Case cases[] = {
        {1, 10, 4, 3},    // 2.5
        {-1, 10, 4, -3},  // -2.5
        {1, -10, 4, -3},
        {3, 10, 4, 8},    // 7.5
        {1, 10, 3, 3},    // 3.33
        {2, 10, 3, 7},    // 6.67
        {63, 253, 255, 63}, // 62.50... -> 63
        {0, 5, 7, 0},
        {100000, 100000, 100000, 100000}, // product beyond 32 bits
    };
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.x, c.y, c.z), c.expected) << c.x << "*" << c.y << "/" << c.z;
}

TEST(MulDiv, DivisionByZeroGivesMinusOne)
{
    // The same value can be a true quotient, as for -1 * 4 / 4, so the result alone does not tell
    // a caller that the divisor was zero.
    EXPECT_EQ(MulDiv(5, 5, 0), -1);
}

TEST(RoundHalfEven, TakesHalvesToTheEvenNeighbour)
{
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(5.5), 6);
    EXPECT_EQ(roundHalfEven(8.5), 8);
    EXPECT_EQ(roundHalfEven(10.5), 10);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.6), 3);
}
