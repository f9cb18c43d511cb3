// The fast block figures, on each copy of their vector loops, against the plain loop: the same
// double, bit for bit, and the same maxima.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "compare/measure.h"
#include "tests/oracle/each_vector_code.h"
#include "tests/oracle/plain_accumulate_block.h"

namespace {

enum class signal { full_range, small_noise, extremes, zeros, one_sided, widest_apart };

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
            a = any(random) / 2;
            b = a + noise(random);
            break;
        case signal::extremes: // -32768 and 32767 in every combination
            a = coin(random) ? 32767 : -32768;
            b = coin(random) ? 32767 : -32768;
            break;
        case signal::zeros:
            break;
        case signal::widest_apart: // a difference of 65535 at every position, either way round
            a = coin(random) ? 32767 : -32768;
            b = a == 32767 ? -32768 : 32767;
            break;
        case signal::one_sided: // only negative samples: the maxima come from the minima
            a = -(any(random) & 0x7fff) - 1;
            b = -(any(random) & 0x3fff);
            break;
        }
        out.first[i] = static_cast<int16_t>(a);
        out.second[i] = static_cast<int16_t>(b);
    }
    return out;
}

struct figures {
    int32_t max_abs_first;
    int32_t max_abs_second;
    int32_t max_error;
};

// Runs the fast and the plain loop over the same positions from the same figures, and checks
// that they agree.
void expect_same(const int16_t* first, const int16_t* second, int pair_count, figures start)
{
    figures plain = start;
    double plain_sum = plain_accumulate_block(first, second, pair_count, plain.max_abs_first,
                                              plain.max_abs_second, plain.max_error);
    figures fast = start;
    double fast_sum = accumulate_block(first, second, pair_count, fast.max_abs_first, fast.max_abs_second,
                                       fast.max_error);
    ASSERT_EQ(std::bit_cast<uint64_t>(fast_sum), std::bit_cast<uint64_t>(plain_sum))
        << "pair_count " << pair_count << ": " << fast_sum << " against " << plain_sum;
    ASSERT_EQ(fast.max_abs_first, plain.max_abs_first) << "pair_count " << pair_count;
    ASSERT_EQ(fast.max_abs_second, plain.max_abs_second) << "pair_count " << pair_count;
    ASSERT_EQ(fast.max_error, plain.max_error) << "pair_count " << pair_count;
}

const signal all_signals[] = {signal::full_range, signal::small_noise, signal::extremes, signal::zeros,
                              signal::one_sided, signal::widest_apart};

// Figures that the block starts from: none yet, already above anything a block holds, and below 0.
const figures starts[] = {{0, 0, 0}, {40000, 40000, 70000}, {-5, -1, -7}, {100, 32768, 65535}};

class accumulate_block_oracle : public on_each_vector_code {};
INSTANTIATE_TEST_SUITE_P(each_code, accumulate_block_oracle, every_vector_code, vector_code_param_name);

TEST_P(accumulate_block_oracle, matches_plain_loop_for_every_count_up_to_a_block_and_beyond)
{
    std::vector<int> counts;
    for (int n = -2; n <= 80; ++n)
        counts.push_back(n);
    for (int n : {1000, 4080, 4088, 4095, 4096, 4097, 8191, 8192, 8200, 9000})
        counts.push_back(n);
    for (signal kind : all_signals) {
        sample_pair samples = make_samples(kind, 9000, static_cast<uint32_t>(kind) + 1);
        for (figures start : starts)
            for (int n : counts) {
                // Misaligned starts as well: the driver's arrays are aligned, other callers' need not be.
                for (int shift : {0, 1, 3})
                    if (n + shift <= 9000)
                        expect_same(samples.first.data() + shift, samples.second.data() + shift, n, start);
            }
    }
}

TEST_P(accumulate_block_oracle, running_total_of_the_largest_calls_matches_plain_loop_past_2_to_the_53)
{
    // Calls of the most positions that one may take (2^21 - 1) and a rest, all extreme: the first
    // call's sum stays exact, the total passes 2^53 with the second and starts to round.
    constexpr int most = (1 << 21) - 1;
    constexpr int count = (1 << 21) + 5000;
    sample_pair samples = make_samples(signal::widest_apart, count, 99);
    for (int rest : {count - most, 100}) {
        figures fast{0, 0, 0};
        figures plain{0, 0, 0};
        double fast_total = 0.0;
        double plain_total = 0.0;
        for (int at : {0, most}) {
            int n = at == 0 ? most : rest;
            fast_total += accumulate_block(samples.first.data() + at, samples.second.data() + at, n,
                                           fast.max_abs_first, fast.max_abs_second, fast.max_error);
            plain_total += plain_accumulate_block(samples.first.data() + at, samples.second.data() + at, n,
                                                  plain.max_abs_first, plain.max_abs_second, plain.max_error);
        }
        EXPECT_GT(plain_total, 9007199254740992.0) << rest;
        EXPECT_EQ(std::bit_cast<uint64_t>(fast_total), std::bit_cast<uint64_t>(plain_total)) << rest;
        EXPECT_EQ(fast.max_error, plain.max_error) << rest;
    }
}

TEST_P(accumulate_block_oracle, running_total_of_blocks_matches_plain_loop_past_2_to_the_53)
{
    // Blocks of extreme differences: the total passes 2^53 after about 500 blocks, where the
    // grouping (within the block, then into the total) decides the rounding.
    for (signal kind : {signal::extremes, signal::full_range}) {
        sample_pair samples = make_samples(kind, 1 << 20, 7);
        double fast_total = 0.0;
        double plain_total = 0.0;
        figures fast{0, 0, 0};
        figures plain{0, 0, 0};
        for (int round = 0; round < 16; ++round)
            for (std::size_t at = 0; at + block_samples <= samples.first.size(); at += block_samples) {
                fast_total += accumulate_block(samples.first.data() + at, samples.second.data() + at,
                                               block_samples, fast.max_abs_first, fast.max_abs_second,
                                               fast.max_error);
                plain_total += plain_accumulate_block(samples.first.data() + at, samples.second.data() + at,
                                                      block_samples, plain.max_abs_first,
                                                      plain.max_abs_second, plain.max_error);
            }
        EXPECT_GT(plain_total, 9007199254740992.0);
        EXPECT_EQ(std::bit_cast<uint64_t>(fast_total), std::bit_cast<uint64_t>(plain_total));
        EXPECT_EQ(fast.max_error, plain.max_error);
    }
}

} // namespace
