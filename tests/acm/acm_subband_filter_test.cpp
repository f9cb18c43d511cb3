// The subband reconstruction against worked values; tests/oracle/acm_filter_oracle_test.cpp holds
// each copy of its vector loops against the plain passes.
#include "acm/acm_subband_filter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>


namespace {

using block_values = std::vector<int32_t>;

int32_t wrapped(uint32_t value)
{
    return static_cast<int32_t>(value);
}

struct filtering {
    acm_subband_filter filter;
    explicit filtering(int levels) : filter(levels) { EXPECT_EQ(filter.allocate_state(), 1); }

    block_values run(block_values block, int subblocks)
    {
        filter.reconstruct(block.data(), subblocks);
        return block;
    }
};

} // namespace

TEST(acm_subband_filter, worked_example_of_two_blocks)
{
    filtering f(2);
    EXPECT_EQ(f.run({10, -3, 4, 7, -2, 5, 0, 1}, 2), (block_values{11, 25, 22, 50, 8, 31, 42, -32}));
    // Carried: first pass (-2, 0) and (5, 1) as 16-bit halves, later pass (-7, 2).
    EXPECT_EQ(f.filter.state[0], 0x0000fffeu);
    EXPECT_EQ(f.filter.state[1], 0x00010005u);
    EXPECT_EQ(wrapped(f.filter.state[2]), -7);
    EXPECT_EQ(wrapped(f.filter.state[3]), 2);
    EXPECT_EQ(f.run({6, 1, -4, 2, 3, 0, -1, 8}, 2), (block_values{2, 0, 38, 27, 17, 0, 24, 29}));

    // The second block on a fresh filter meets pairs of (0, 0) instead.
    filtering fresh(2);
    block_values alone = fresh.run({6, 1, -4, 2, 3, 0, -1, 8}, 2);
    EXPECT_NE(alone, (block_values{2, 0, 38, 27, 17, 0, 24, 29}));
    EXPECT_EQ(alone, (block_values{7, 13, 26, 33, 19, -1, 24, 29}));
}

TEST(acm_subband_filter, no_levels_leave_the_block_as_it_is)
{
    filtering f(0);
    EXPECT_EQ(f.filter.state, nullptr);
    EXPECT_EQ(f.run({5, -32768, 32767}, 3), (block_values{5, -32768, 32767}));
}

TEST(acm_subband_filter, one_level_runs_down_the_whole_block_and_adds_1_everywhere)
{
    filtering f(1);
    // Pairs (3, 5) then (-7, 2): 3, 2*3 - 5, 3 + 2*5 - 7, 2*(-7) - 5 - 2, each plus 1.
    EXPECT_EQ(f.run({3, 5, -7, 2}, 2), (block_values{4, 2, 7, -20}));
    EXPECT_EQ(f.filter.state[0], 0x0002fff9u);
    // The carried (-7, 2) meets zeros: -7 + 2*2 and 0 - 2, each plus 1.
    EXPECT_EQ(f.run({0, 0, 0, 0}, 2), (block_values{-2, -1, 1, 1}));
}

TEST(acm_subband_filter, first_pass_carries_only_16_bits)
{
    filtering f(1);
    EXPECT_EQ(f.run({0, 40000}, 1), (block_values{1, -39999}));
    // 40000 comes back as -25536: 2 * -25536 and 0 - (-25536), each plus 1.
    EXPECT_EQ(f.run({0, 0}, 1), (block_values{-51071, 25537}));
}

TEST(acm_subband_filter, arithmetic_wraps_at_32_bits)
{
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    filtering one(1);
    EXPECT_EQ(one.run({max, 0}, 1), (block_values{std::numeric_limits<int32_t>::min(), wrapped(2u * max + 1u)}));
    // 2^31 in the first pass, then 2 * (2^30 + 1) and 2 * (-2^31 + 1) in the later one.
    filtering two(2);
    EXPECT_EQ(two.run({1 << 30, 0, 0, 0}, 1), (block_values{1073741825, -2147483646, -1073741822, 2}));
}
