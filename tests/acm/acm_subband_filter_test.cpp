// The subband reconstruction, against worked values and a plain pair-by-pair version of it.
#include "acm/acm_subband_filter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/support/random.h"

namespace {

using block_values = std::vector<int32_t>;

int32_t wrapped(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// The reconstruction in its plainest form: each pass takes one column after the other, loads
// its carried pair, runs the pair step down the column two rows at a time and stores the pair.
// The pairs live in 3 * (columns / 2) - 2 words: one word of two 16-bit values per column of
// the first pass, then two words per column for each later pass.
class plain_filter {
public:
    explicit plain_filter(int levels_)
        : levels(levels_), columns(1 << levels_),
          state(levels_ == 0 ? 0 : 3 * static_cast<std::size_t>(columns / 2) - 2, 0) {}

    void reconstruct(block_values& block, int subblocks)
    {
        if (levels == 0)
            return;
        int width = columns / 2;
        int rows = 2 * subblocks;
        for (int c = 0; c < width; ++c) {
            uint32_t& word = state[static_cast<std::size_t>(c)];
            int32_t p0 = static_cast<int16_t>(static_cast<uint16_t>(word & 0xffff));
            int32_t p1 = static_cast<int16_t>(static_cast<uint16_t>(word >> 16));
            run_column(block, width, rows, c, p0, p1);
            word = (static_cast<uint32_t>(p0) & 0xffff) | (static_cast<uint32_t>(p1) & 0xffff) << 16;
        }
        for (int r = 0; r < rows; ++r) {
            int32_t& value = at(block, r * width);
            value = wrapped(static_cast<uint32_t>(value) + 1u);
        }
        std::size_t offset = static_cast<std::size_t>(width);
        for (width /= 2, rows *= 2; width >= 1; width /= 2, rows *= 2) {
            for (int c = 0; c < width; ++c) {
                uint32_t& first = state[offset + 2 * static_cast<std::size_t>(c)];
                uint32_t& second = state[offset + 2 * static_cast<std::size_t>(c) + 1];
                int32_t p0 = wrapped(first);
                int32_t p1 = wrapped(second);
                run_column(block, width, rows, c, p0, p1);
                first = static_cast<uint32_t>(p0);
                second = static_cast<uint32_t>(p1);
            }
            offset += 2 * static_cast<std::size_t>(width);
        }
    }

private:
    static int32_t& at(block_values& block, int64_t index) { return block[static_cast<std::size_t>(index)]; }

    static void run_column(block_values& block, int width, int rows, int c, int32_t& p0, int32_t& p1)
    {
        for (int j = 0; j < rows / 2; ++j) {
            int32_t& upper = at(block, int64_t{2 * j} * width + c);
            int32_t& lower = at(block, int64_t{2 * j + 1} * width + c);
            uint32_t x0 = static_cast<uint32_t>(upper);
            uint32_t x1 = static_cast<uint32_t>(lower);
            upper = wrapped(static_cast<uint32_t>(p0) + 2u * static_cast<uint32_t>(p1) + x0);
            lower = wrapped(2u * x0 - static_cast<uint32_t>(p1) - x1);
            p0 = wrapped(x0);
            p1 = wrapped(x1);
        }
    }

    int levels;
    int columns;
    std::vector<uint32_t> state;
};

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

TEST(acm_subband_filter, matches_the_plain_passes_over_consecutive_blocks)
{
    splitmix64 rng(0xf117e5);
    for (int levels = 1; levels <= 15; ++levels) {
        std::vector<int> row_counts = levels <= 8 ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}
                                                  : std::vector<int>{1, 2, 3, 5};
        for (int subblocks : row_counts) {
            SCOPED_TRACE(testing::Message() << "levels " << levels << " subblocks " << subblocks);
            filtering f(levels);
            plain_filter plain(levels);
            for (int b = 0; b < 3; ++b) {
                block_values block(static_cast<std::size_t>(subblocks) << levels);
                // Mostly 16-bit values, now and then the extremes, which make the passes wrap.
                for (int32_t& v : block) {
                    int kind = rng.between(0, 19);
                    v = kind == 0 ? -32768 : kind == 1 ? 32767 : rng.between(-32768, 32767);
                }
                block_values expected = block;
                plain.reconstruct(expected, subblocks);
                ASSERT_EQ(f.run(block, subblocks), expected) << "block " << b;
            }
        }
    }
}
