// The fast subband reconstruction, in its widest and in its portable vector code, against the
// plain column-by-column passes: the same samples and the same carried pairs, block after block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "acm/acm_subband_filter.h"
#include "tests/support/plain_acm_subband_filter.h"
#include "tests/support/random.h"

namespace {

// Runs the filter with the given code while it lives, then goes back to the widest.
struct filter_code_choice {
    explicit filter_code_choice(acm_filter_code code) { select_acm_filter_code(code); }
    ~filter_code_choice() { select_acm_filter_code(acm_filter_code::widest); }
    filter_code_choice(const filter_code_choice&) = delete;
    filter_code_choice& operator=(const filter_code_choice&) = delete;
};

const char* code_name(acm_filter_code code)
{
    return code == acm_filter_code::widest ? "widest" : "portable";
}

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

void expect_same_as_plain(acm_filter_code code, int levels, int subblocks, int blocks, splitmix64& rng)
{
    SCOPED_TRACE(testing::Message() << code_name(code) << " levels " << levels << " subblocks " << subblocks);
    filter_code_choice choice(code);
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

const acm_filter_code both_codes[] = {acm_filter_code::widest, acm_filter_code::portable};

} // namespace

TEST(acm_filter_oracle, both_codes_match_the_plain_passes_at_every_level_and_row_count)
{
    splitmix64 rng(0xf1a7);
    for (acm_filter_code code : both_codes) {
        for (int levels = 0; levels <= 15; ++levels) {
            for (int subblocks : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 64}) {
                if ((static_cast<int64_t>(subblocks) << levels) > (1 << 17))
                    continue;
                expect_same_as_plain(code, levels, subblocks, 5, rng);
            }
        }
    }
}

TEST(acm_filter_oracle, both_codes_match_the_plain_passes_on_a_long_run_of_blocks)
{
    splitmix64 rng(0x10e7);
    for (acm_filter_code code : both_codes)
        expect_same_as_plain(code, 7, 64, 40, rng);
}

TEST(acm_filter_oracle, switching_codes_between_blocks_carries_the_same_pairs)
{
    splitmix64 rng(0x5b17c4);
    for (int levels : {1, 2, 3, 4, 7}) {
        for (int subblocks : {1, 3, 64}) {
            SCOPED_TRACE(testing::Message() << "levels " << levels << " subblocks " << subblocks);
            acm_subband_filter fast(levels);
            plain_acm_subband_filter plain(levels);
            ASSERT_EQ(fast.allocate_state(), 1);
            std::vector<int32_t> block(static_cast<std::size_t>(subblocks) << levels);
            for (int b = 0; b < 8; ++b) {
                filter_code_choice choice(both_codes[b % 2]);
                fill_random(block, rng, false);
                std::vector<int32_t> expected = block;
                plain.reconstruct(expected.data(), subblocks);
                fast.reconstruct(block.data(), subblocks);
                ASSERT_EQ(block, expected) << "block " << b;
            }
        }
    }
}
