// The lanes of the detailed figures of one and two channels, on each copy of their vector loops,
// against a plain computation one position at a time, over runs of every length that their loops
// split differently; and the searches for a difference's position against plain scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "compare/detail_lanes.h"
#include "tests/oracle/each_vector_code.h"

namespace {

enum class signal {
    full_range,      // unrelated samples: differences of any size
    small_noise,     // a loud signal and differences below 4
    late_large,      // small differences, and of 2048 at the ends of the first look and block
    threshold,       // differences of 2047 and 2048 (the largest small one and the first too large)
    widest_apart,    // 32767 against -32768, either way round: 65535 everywhere
    lowest_equal,    // -32768 in both files
    lowest_first,    // -32768 against 0: a difference of 32768, negative
    lowest_second,   // 0 against -32768: a difference of 32768, positive
    one_channel,     // equal in the even positions, apart in the odd ones
};

struct sample_pair {
    std::vector<int16_t> first;
    std::vector<int16_t> second;
};

sample_pair make_samples(signal kind, std::size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> noise(-3, 3);
    std::uniform_int_distribution<int> coin(0, 1);
    sample_pair out{std::vector<int16_t>(count), std::vector<int16_t>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        int a = 0;
        int b = 0;
        switch (kind) {
        case signal::full_range:
            a = any(random);
            b = any(random);
            break;
        case signal::small_noise:
        case signal::late_large:
            a = any(random) / 2;
            b = a + noise(random);
            if (kind == signal::late_large && (i == 255 || i == 4090 || i == 12330))
                b = a + 2048;
            break;
        case signal::threshold:
            a = any(random) / 4;
            b = a + (coin(random) ? 2047 : -2047) + (i % 97 == 96 ? 1 : 0);
            break;
        case signal::widest_apart:
            a = coin(random) ? 32767 : -32768;
            b = a == 32767 ? -32768 : 32767;
            break;
        case signal::lowest_equal:
            a = b = -32768;
            break;
        case signal::lowest_first:
            a = -32768;
            break;
        case signal::lowest_second:
            b = -32768;
            break;
        case signal::one_channel:
            a = any(random);
            b = i % 2 == 0 ? a : a / 2;
            break;
        }
        out.first[i] = static_cast<int16_t>(a);
        out.second[i] = static_cast<int16_t>(b);
    }
    return out;
}

void add_plain(const int16_t* first, const int16_t* second, int count, int channels, lane_figures* figures)
{
    for (int i = 0; i < count; ++i) {
        lane_figures& f = figures[i % channels];
        int64_t a = first[i];
        int64_t b = second[i];
        int64_t d = a > b ? a - b : b - a;
        f.max_abs_first = std::max(f.max_abs_first, static_cast<int32_t>(a < 0 ? -a : a));
        f.max_abs_second = std::max(f.max_abs_second, static_cast<int32_t>(b < 0 ? -b : b));
        f.max_error = std::max(f.max_error, static_cast<int32_t>(d));
        f.sum_squares += d * d;
        f.sum_first_squares += a * a;
        f.differing += d != 0 ? 1 : 0;
    }
}

// The lanes add to figures that hold something already, as from an earlier run.
lane_figures earlier()
{
    lane_figures f;
    f.max_abs_first = 3;
    f.max_abs_second = 40000;
    f.max_error = 7;
    f.sum_squares = 11;
    f.sum_first_squares = 13;
    f.differing = 17;
    return f;
}

void expect_same(const int16_t* first, const int16_t* second, int count, int channels, const std::string& label)
{
    lane_figures plain[2] = {earlier(), earlier()};
    lane_figures fast[2] = {earlier(), earlier()};
    add_plain(first, second, count, channels, plain);
    add_detail_lanes(first, second, count, channels, fast);
    for (int k = 0; k < channels; ++k) {
        std::string where = label + ", count " + std::to_string(count) + ", channel " + std::to_string(k + 1);
        ASSERT_EQ(fast[k].max_abs_first, plain[k].max_abs_first) << where;
        ASSERT_EQ(fast[k].max_abs_second, plain[k].max_abs_second) << where;
        ASSERT_EQ(fast[k].max_error, plain[k].max_error) << where;
        ASSERT_EQ(fast[k].sum_squares, plain[k].sum_squares) << where;
        ASSERT_EQ(fast[k].sum_first_squares, plain[k].sum_first_squares) << where;
        ASSERT_EQ(fast[k].differing, plain[k].differing) << where;
    }
}

const signal all_signals[] = {signal::full_range,   signal::small_noise,  signal::late_large,
                              signal::threshold,    signal::widest_apart, signal::lowest_equal,
                              signal::lowest_first, signal::lowest_second, signal::one_channel};

class detail_lanes_oracle : public on_each_vector_code {};
INSTANTIATE_TEST_SUITE_P(each_code, detail_lanes_oracle, every_vector_code, vector_code_param_name);

TEST_P(detail_lanes_oracle, matches_plain_figures_for_runs_of_every_split)
{
    // Pairs of vectors of 32 and 16 positions, the looks at the largest difference every 8 pairs,
    // the flushes every 128 pairs and what is left after each.
    std::vector<int> counts;
    for (int n = 0; n <= 70; ++n)
        counts.push_back(n);
    for (int n : {255, 256, 257, 511, 512, 2047, 2048, 2049, 4064, 4095, 4096, 4097, 4127, 8192, 12333})
        counts.push_back(n);
    for (signal kind : all_signals) {
        sample_pair samples = make_samples(kind, 12336, static_cast<uint32_t>(kind) + 1);
        for (int channels : {1, 2})
            for (int n : counts)
                // A run need not start on an aligned address.
                for (int shift : {0, 1, 3})
                    expect_same(samples.first.data() + shift, samples.second.data() + shift, n, channels,
                                "signal " + std::to_string(static_cast<int>(kind)) + ", shift " +
                                    std::to_string(shift));
    }
}

TEST_P(detail_lanes_oracle, matches_plain_figures_for_the_longest_run)
{
    // Fewer than 2^21 positions: sums of many flushes, the extremes' squares in every lane.
    constexpr int count = (1 << 21) - 1;
    for (signal kind : {signal::widest_apart, signal::lowest_first, signal::small_noise}) {
        sample_pair samples = make_samples(kind, count, 3);
        for (int channels : {1, 2})
            expect_same(samples.first.data(), samples.second.data(), count, channels,
                        "signal " + std::to_string(static_cast<int>(kind)));
    }
}

int plain_first_differing(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<int>(i);
    return -1;
}

int plain_last_differing(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    for (std::size_t i = a.size(); i > 0; --i)
        if (a[i - 1] != b[i - 1])
            return static_cast<int>(i - 1);
    return -1;
}

int plain_first_with_error(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int32_t error,
                           int channels, int channel)
{
    for (std::size_t i = static_cast<std::size_t>(channel); i < a.size(); i += static_cast<std::size_t>(channels))
        if (std::abs(int32_t{a[i]} - int32_t{b[i]}) == error)
            return static_cast<int>(i);
    return -1;
}

TEST(difference_search, finds_the_same_positions_as_plain_scans)
{
    struct change {
        int at;     // counted from the end when negative
        int delta;
    };
    struct search_case {
        const char* name;
        std::vector<change> changes;
    };
    const search_case cases[] = {
        {"none", {}},
        {"the first position", {{0, 5}}},
        {"the last position", {{-1, -5}}},
        {"both sides of a vector boundary", {{7, 2}, {8, 2}}},
        {"the same error in both channels, the second channel first", {{9, 40}, {12, -40}}},
        {"the widest difference", {{5, 65535}, {6, 3}}},
        {"a larger error after a smaller one", {{1, 1}, {15, 300}}},
    };
    for (const search_case& c : cases)
        for (int count : {0, 1, 2, 7, 8, 9, 15, 16, 17, 40, 4096}) {
            std::vector<int16_t> a(static_cast<std::size_t>(count), 1000);
            std::vector<int16_t> b = a;
            for (change ch : c.changes) {
                int at = ch.at < 0 ? count + ch.at : ch.at;
                if (at < 0 || at >= count)
                    continue;
                if (ch.delta == 65535) {
                    a[static_cast<std::size_t>(at)] = -32768;
                    b[static_cast<std::size_t>(at)] = 32767;
                } else {
                    b[static_cast<std::size_t>(at)] = static_cast<int16_t>(a[static_cast<std::size_t>(at)] + ch.delta);
                }
            }
            std::string label = std::string(c.name) + ", count " + std::to_string(count);
            EXPECT_EQ(first_differing(a.data(), b.data(), count), plain_first_differing(a, b)) << label;
            EXPECT_EQ(last_differing(a.data(), b.data(), count), plain_last_differing(a, b)) << label;
            for (int32_t error : {1, 2, 3, 5, 40, 300, 65535})
                for (int channels : {1, 2})
                    for (int channel = 0; channel < channels; ++channel)
                        EXPECT_EQ(first_with_error(a.data(), b.data(), count, error, channels, channel),
                                  plain_first_with_error(a, b, error, channels, channel))
                            << label << ", error " << error << ", channel " << channel << " of " << channels;
        }
}

} // namespace
