// The fast subband reconstruction, on each copy of its vector loops, against the plain
// column-by-column passes: the same samples and the same carried pairs, block after block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "acm/acm_subband_filter.h"
#include "tests/perf/each_vector_code.h"
#include "tests/support/plain_acm_subband_filter.h"
#include "tests/support/random.h"

namespace {

// Mostly 16-bit values, now and then the extremes, which make the passes wrap; with wide set,
// any 32-bit value (the first pass then carries only the low 16 bits).
void fill_random(std::vector<int32_t>& block, splitmix64& rng, bool wide)
{
    for (int32_t& v : block) {
        int kind = rng.between(0, 19);
        if (wide)
            v = static_cast<int32_t>(static_cast<uint32_t>(rng.next()));
        else
            v = kind == 0 ? -32768 : kind == 1 ? 32767 : rng.between(-32768, 32767);
    }
}

void expect_same_as_plain(int levels, int subblocks, int blocks, splitmix64& rng)
{
    SCOPED_TRACE(testing::Message() << "levels " << levels << " subblocks " << subblocks);
    acm_subband_filter fast(levels);
    plain_acm_subband_filter plain(levels);
    ASSERT_EQ(fast.allocate_state(), 1);
    std::vector<int32_t> block(static_cast<std::size_t>(subblocks) << levels);
    for (int b = 0; b < blocks; ++b) {
        fill_random(block, rng, b % 3 == 2);
        std::vector<int32_t> expected = block;
        plain.reconstruct(expected.data(), subblocks);
        fast.reconstruct(block.data(), subblocks);
        ASSERT_EQ(block, expected) << "block " << b;
    }
}

} // namespace

class acm_filter_oracle : public on_each_vector_code {};
INSTANTIATE_TEST_SUITE_P(each_code, acm_filter_oracle, every_vector_code, vector_code_param_name);

TEST_P(acm_filter_oracle, matches_the_plain_passes_at_every_level_and_row_count)
{
    splitmix64 rng(0xf1a7);
    for (int levels = 0; levels <= 15; ++levels) {
        for (int subblocks : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 64}) {
            if ((static_cast<int64_t>(subblocks) << levels) > (1 << 17))
                continue;
            expect_same_as_plain(levels, subblocks, 5, rng);
        }
    }
}

TEST_P(acm_filter_oracle, matches_the_plain_passes_on_a_long_run_of_blocks)
{
    splitmix64 rng(0x10e7);
    expect_same_as_plain(7, 64, 40, rng);
}

// Blocks on the AVX2 and the portable copy in turn, so that each takes over the other's pairs.
class acm_filter_switching : public testing::Test {
protected:
    void TearDown() override { force_portable_vector_code(false); }
};

TEST_F(acm_filter_switching, switching_copies_between_blocks_carries_the_same_pairs)
{
    if (running_vector_code() != vector_code::avx2)
        GTEST_SKIP() << "no AVX2 copy of the vector loops runs here (build or processor)";
    splitmix64 rng(0x5b17c4);
    for (int levels : {1, 2, 3, 4, 7}) {
        for (int subblocks : {1, 3, 64}) {
            SCOPED_TRACE(testing::Message() << "levels " << levels << " subblocks " << subblocks);
            acm_subband_filter fast(levels);
            plain_acm_subband_filter plain(levels);
            ASSERT_EQ(fast.allocate_state(), 1);
            std::vector<int32_t> block(static_cast<std::size_t>(subblocks) << levels);
            for (int b = 0; b < 8; ++b) {
                force_portable_vector_code(b % 2 == 1);
                fill_random(block, rng, false);
                std::vector<int32_t> expected = block;
                plain.reconstruct(expected.data(), subblocks);
                fast.reconstruct(block.data(), subblocks);
                ASSERT_EQ(block, expected) << "block " << b;
            }
        }
    }
}
