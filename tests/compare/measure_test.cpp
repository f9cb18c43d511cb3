// The block figures.
#include <gtest/gtest.h>

#include <vector>

#include "compare/measure.h"

namespace {

struct block_case {
    const char* name;
    std::vector<int16_t> first;
    std::vector<int16_t> second;
    int pair_count;
    int32_t max_abs_first, max_abs_second, max_error;
    double sum;
};

TEST(accumulate_block, figures_at_the_extremes)
{
    const block_case cases[] = {
        {"-32768 has magnitude 32768", {-32768}, {0}, 1, 32768, 0, 32768, 32768.0 * 32768.0},
        {"widest difference", {32767}, {-32768}, 1, 32767, 32768, 65535, 4294836225.0},
        {"widest difference reversed", {-32768}, {32767}, 1, 32768, 32767, 65535, 4294836225.0},
        {"identical", {5, -7, 0}, {5, -7, 0}, 3, 7, 7, 0, 0.0},
        {"mixed", {1, -2, 3}, {-1, 2, 0}, 3, 3, 2, 4, 4.0 + 16.0 + 9.0},
        {"pair_count 0 changes nothing", {30000}, {-30000}, 0, 0, 0, 0, 0.0},
        {"negative pair_count changes nothing", {30000}, {-30000}, -5, 0, 0, 0, 0.0},
        {"only the first pair_count positions", {1, 30000}, {0, 0}, 1, 1, 0, 1, 1.0},
    };
    for (const block_case& c : cases) {
        int32_t a = 0, b = 0, e = 0;
        double sum = accumulate_block(c.first.data(), c.second.data(), c.pair_count, a, b, e);
        EXPECT_EQ(sum, c.sum) << c.name;
        EXPECT_EQ(a, c.max_abs_first) << c.name;
        EXPECT_EQ(b, c.max_abs_second) << c.name;
        EXPECT_EQ(e, c.max_error) << c.name;
    }
}

TEST(accumulate_block, keeps_larger_maxima_from_earlier_blocks)
{
    const int16_t first[] = {3};
    const int16_t second[] = {1};
    int32_t a = 100, b = 200, e = 300;
    EXPECT_EQ(accumulate_block(first, second, 1, a, b, e), 4.0);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(e, 300);
}

TEST(accumulate_block, full_block_of_widest_differences_is_exact)
{
    std::vector<int16_t> first(block_samples, 32767);
    std::vector<int16_t> second(block_samples, -32768);
    int32_t a = 0, b = 0, e = 0;
    double sum = accumulate_block(first.data(), second.data(), block_samples, a, b, e);
    EXPECT_EQ(sum, 4096.0 * 4294836225.0);
}

} // namespace
