// The logarithmic scale of the picture's error lane.
#include <gtest/gtest.h>

#include "report/plot_svg.h"

namespace {

TEST(plot_error_scale, rises_with_the_error_and_shows_a_difference_of_one)
{
    for (int height : {2, 17, 116, 1000}) {
        EXPECT_EQ(error_bar_height(0, height), 0);
        EXPECT_GE(error_bar_height(1, height), height >= 18 ? 1 : 0) << height;
        EXPECT_LE(error_bar_height(65535, height), height - 1) << height;
        int previous = 0;
        for (uint32_t e = 0; e <= 65535; ++e) {
            int bar = error_bar_height(e, height);
            ASSERT_GE(bar, previous) << "error " << e << ", height " << height;
            previous = bar;
        }
        // A power of two 2^k stands at k + 1 of 17 steps.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(error_bar_height(uint32_t{1} << k, height), (k + 1) * (height - 1) / 17) << k;
    }
    // The lane of the picture: 1 is 6 rows high, 10 stands at about a fifth of the lane.
    EXPECT_EQ(error_bar_height(1, 116), 6);
    EXPECT_EQ(error_bar_height(10, 116), 28);
}

} // namespace
