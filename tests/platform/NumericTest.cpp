/*
 * Pins down two rounding rules. RoundHalfEven sends exact halves to the even neighbour (2.5 → 2,
 * -1.5 → -2), and MulDiv rounds a*b/c with halves away from zero (3/2 → 2, -3/2 → -2). MulDiv
 * gives -1 for a zero divisor or a result that overflows.
 */
#include <gtest/gtest.h>

#include "platform/Numeric.h"

TEST(Numeric, RoundHalvesToEven) {
    const struct {
        double in;
        int64_t out;
    } cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {-0.5, 0},     {-1.5, -2},
                 {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {1411.2, 1411}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::RoundHalfEven(c.in), c.out) << c.in;
}

TEST(Numeric, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(platform::MulDiv(30000, 176400, 1000), 5292000);
    EXPECT_EQ(platform::MulDiv(3, 1, 2), 2);
    EXPECT_EQ(platform::MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(platform::MulDiv(5, 1, 4), 1);
    EXPECT_EQ(platform::MulDiv(1, 1, 0), -1);
    EXPECT_EQ(platform::MulDiv(INT32_MAX, INT32_MAX, 1), -1); // overflow
}
