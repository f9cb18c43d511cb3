// The saturated difference of --diff on each copy of the vector loops against the plain loop, one
// position at a time: every lane of a vector and the tail behind it, the extremes, the counts
// of saturated lanes past what a 16-bit lane holds, and a difference written over its input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "compare/difference_lanes.h"
#include "tests/oracle/each_vector_code.h"

namespace {

// The oracle: each difference widened, clamped and counted.
int plain_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, std::vector<int16_t>& d)
{
    int clipped = 0;
    d.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        int32_t exact = int32_t{a[i]} - int32_t{b[i]};
        int32_t held = std::clamp(exact, -32768, 32767);
        clipped += held != exact;
        d[i] = static_cast<int16_t>(held);
    }
    return clipped;
}

class difference_oracle : public on_each_vector_code {};

TEST_P(difference_oracle, matches_the_plain_loop)
{
    std::mt19937 rng(20261222);
    const int16_t extremes[] = {-32768, -32767, -16385, -16384, -1, 0, 1, 16383, 16384, 32766, 32767};
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(extremes)) - 1);
    // Every length up to a few vectors of 16 lanes, so that each lane and each tail length holds
    // each kind of value; then the largest block, and one past it.
    std::vector<int> lengths;
    for (int n = 0; n <= 70; ++n)
        lengths.push_back(n);
    lengths.push_back(4096);
    lengths.push_back(4097);
    for (int n : lengths) {
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(testing::Message() << n << " positions, kind " << kind);
            std::vector<int16_t> a(static_cast<std::size_t>(n));
            std::vector<int16_t> b(a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                // Extremes against extremes, noise against noise, and the two mixed.
                a[i] = static_cast<int16_t>(kind == 1 ? any(rng) : extremes[pick(rng)]);
                b[i] = static_cast<int16_t>(kind == 0 ? extremes[pick(rng)] : any(rng));
            }
            std::vector<int16_t> expected;
            int expected_clipped = plain_difference(a, b, expected);
            std::vector<int16_t> got(a.size() + 1, 0x5a5a);
            EXPECT_EQ(subtract_saturated(a.data(), b.data(), n, got.data()), expected_clipped);
            EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + n), expected);
            EXPECT_EQ(got[a.size()], 0x5a5a) << "written past the end";
            // Over either input.
            std::vector<int16_t> over_first = a;
            EXPECT_EQ(subtract_saturated(over_first.data(), b.data(), n, over_first.data()), expected_clipped);
            EXPECT_EQ(over_first, expected);
            std::vector<int16_t> over_second = b;
            EXPECT_EQ(subtract_saturated(a.data(), over_second.data(), n, over_second.data()), expected_clipped);
            EXPECT_EQ(over_second, expected);
        }
    }
}

TEST_P(difference_oracle, the_two_ends_saturate_and_are_counted)
{
    struct extreme_case {
        int16_t a, b, difference;
        int clipped;
    };
    const extreme_case cases[] = {
        {32767, -32768, 32767, 1}, {-32768, 32767, -32768, 1}, {-32768, 1, -32768, 1}, {32767, -1, 32767, 1},
        {-32768, 0, -32768, 0},    {32767, 0, 32767, 0},       {0, -32767, 32767, 0},  {-1, 32767, -32768, 0},
        {0, -32768, 32767, 1},     {-2, 32767, -32768, 1},
    };
    for (const extreme_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " - " << c.b);
        // In every lane of two vectors of 16 and in the tail.
        for (int at = 0; at < 37; ++at) {
            std::vector<int16_t> a(37, 5);
            std::vector<int16_t> b(37, 5);
            a[static_cast<std::size_t>(at)] = c.a;
            b[static_cast<std::size_t>(at)] = c.b;
            std::vector<int16_t> d(37);
            EXPECT_EQ(subtract_saturated(a.data(), b.data(), 37, d.data()), c.clipped) << "at " << at;
            EXPECT_EQ(d[static_cast<std::size_t>(at)], c.difference) << "at " << at;
        }
    }
}

// More saturated positions in one call than the 16-bit count of a lane holds.
TEST_P(difference_oracle, long_runs_of_saturated_positions_are_counted_whole)
{
    const int n = 16 * 65536 + 21;
    std::vector<int16_t> a(static_cast<std::size_t>(n), 32767);
    std::vector<int16_t> b(a.size(), -32768);
    std::vector<int16_t> d(a.size());
    EXPECT_EQ(subtract_saturated(a.data(), b.data(), n, d.data()), n);
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](int16_t v) { return v == 32767; }));
}

INSTANTIATE_TEST_SUITE_P(each_code, difference_oracle, every_vector_code, vector_code_param_name);

} // namespace
