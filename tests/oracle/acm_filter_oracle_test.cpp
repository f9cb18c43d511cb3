// The fast subband reconstruction, on each copy of its vector loops, against the plain
// column-by-column passes: the same samples and the same carried pairs, block after block.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "acm/acm_subband_filter.h"
#include "tests/oracle/each_vector_code.h"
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

// band_rows 0 keeps the filter's own band of rows, strip_values -1 its own strips and tiles.
void expect_same_as_plain(int levels, int subblocks, int blocks, splitmix64& rng, int band_rows = 0, int strip_values = -1)
{
    SCOPED_TRACE(testing::Message() << "levels " << levels << " subblocks " << subblocks << " bands of " << band_rows
                                    << " strips of " << strip_values);
    acm_subband_filter fast(levels);
    plain_acm_subband_filter plain(levels);
    ASSERT_EQ(fast.allocate_state(), 1);
    if (band_rows > 0)
        fast.band_rows = band_rows;
    if (strip_values >= 0)
        fast.strip_values = strip_values;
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

// A band of rows goes through all passes before the next one: the pairs that each pass leaves
// at a band's last rows, at full 32-bit width (the wide blocks have inputs beyond 16 bits), are
// what the next band's same pass starts from.
TEST_P(acm_filter_oracle, bands_of_rows_match_the_plain_passes)
{
    splitmix64 rng(0xba4d5);
    for (int levels : {1, 2, 3, 4, 5, 8, 11}) {
        for (int subblocks : {2, 3, 5, 8, 13}) {
            for (int band_rows : {1, 2, 3, 5}) {
                if (band_rows < subblocks)
                    expect_same_as_plain(levels, subblocks, 4, rng, band_rows);
            }
        }
    }
}

// Within a band, the wide passes go through in strips of columns (one run of 16 columns every
// strip_values columns), the narrow ones in tiles of strip_values values; the first pass and its
// increment fall in either, and a band of rows can end inside a tile.
TEST_P(acm_filter_oracle, strips_and_tiles_match_the_plain_passes)
{
    splitmix64 rng(0x571b5);
    for (int levels : {1, 4, 5, 6, 8, 10}) {
        for (int strip_values : {16, 32, 128, 1024}) {
            for (auto [subblocks, band_rows] : {std::pair{1, 1}, std::pair{3, 3}, std::pair{7, 2}, std::pair{6, 5}}) {
                if ((subblocks << levels) >= strip_values)
                    expect_same_as_plain(levels, subblocks, 3, rng, band_rows, strip_values);
            }
        }
    }
}

// The bands, strips and tiles that the filter picks for itself, at shapes where they divide the
// block: bands of one row of 32768 values in strips and tiles (3 and 5 rows), 16 rows of 4096
// with a last band of 8, the first pass in tiles.
TEST_P(acm_filter_oracle, wide_blocks_go_through_in_bands_of_their_own_width)
{
    splitmix64 rng(0x3a1de);
    for (auto [levels, subblocks] : {std::pair{15, 3}, std::pair{15, 5}, std::pair{12, 40}}) {
        acm_subband_filter own(levels);
        ASSERT_LT(own.band_rows, subblocks);
        ASSERT_GT(own.strip_values, 0);
        ASSERT_LT(own.strip_values, own.band_rows << levels);
        expect_same_as_plain(levels, subblocks, 3, rng);
    }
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
