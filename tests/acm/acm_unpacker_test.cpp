// The ACM bit reader and block unpacker, fed from memory streams.
#include "acm/acm_unpacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "sound/sound_file.h"
#include "tests/support/acm_writer.h"
#include "tests/support/memory_stream.h"
#include "tests/support/random.h"

namespace {

constexpr int32_t untouched = 0x7777;

// An unpacker reading a copy of the given bytes through a memory stream.
struct unpacking {
    memory_stream input;
    acm_unpacker unpacker;
    std::vector<int32_t> block;

    unpacking(const bytes& stream, int levels, int subblocks)
        : input(stream),
          unpacker(input.stream, levels, subblocks),
          block(static_cast<std::size_t>(subblocks) << levels, untouched)
    {
        EXPECT_TRUE(input.opened);
        EXPECT_EQ(unpacker.allocate_table(), 1);
    }

    int unpack() { return unpacker.unpack_block(block.data()); }
    int32_t amplitude(int index) const { return unpacker.amplitude_centre[index]; }
};

const int valid_codes[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                           17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 29};
const int invalid_codes[] = {1, 2, 25, 28, 30, 31};

// Indices for a column under code: zeros often, so that zero pairs and their edges come up.
int random_index(splitmix64& rng, int code)
{
    acm_index_range range = acm_code_range(code);
    if (range.high == 0 || rng.between(0, 9) < 4)
        return 0;
    return rng.between(range.low, range.high);
}

void put_block_header(acm_bit_writer& bits, int power, uint32_t step)
{
    bits.put_bits(static_cast<uint32_t>(power), 4);
    bits.put_bits(step, 16);
}

} // namespace

TEST(acm_unpacker, block_header_is_read_least_significant_bit_first)
{
    // 35 12 00: power 5 and step 0x123 = 291, then four 0 bits; one more byte completes the code.
    unpacking u({0x35, 0x12, 0x00, 0x00}, 0, 0);
    ASSERT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.amplitude(0), 0);
    EXPECT_EQ(u.amplitude(1), 291);
    EXPECT_EQ(u.amplitude(31), 9021);
    EXPECT_EQ(u.amplitude(-1), -291);
    EXPECT_EQ(u.amplitude(-32), -9312);
    EXPECT_EQ(u.amplitude(32), 0);  // outside the header's range
    EXPECT_EQ(u.amplitude(-33), 0);
    EXPECT_EQ(u.unpacker.bits.bits_consumed(), 25u);
    EXPECT_FALSE(u.unpacker.bits.past_end());
}

TEST(acm_unpacker, fields_run_across_byte_boundaries)
{
    // The four bits left in byte 2 (0011) and bit 0 of byte 3 give code 3; bits 1 to 3 of
    // byte 3 (111) give the linear value 7, that is A[3].
    unpacking u({0x35, 0x12, 0x30, 0x0e}, 0, 1);
    ASSERT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.block[0], 3 * 291);
}

TEST(acm_unpacker, amplitude_table_wraps_in_16_bits)
{
    struct table_case {
        int power;
        uint32_t step;
        std::vector<std::pair<int, int32_t>> entries;
    };
    const table_case cases[] = {
        {2, 32768, {{1, -32768}, {-1, -32768}, {3, -32768}, {-3, -32768}, {2, 0}, {-2, 0}, {-4, 0}, {4, 0}}},
        {0, 65535, {{0, 0}, {-1, 1}, {1, 0}}},
        {1, 65535, {{1, -1}, {-1, 1}, {-2, 2}}},
        {15, 1, {{32767, 32767}, {-32768, -32768}, {-1, -1}}},
        {15, 3, {{32767, 32765}, {-32768, -32768}, {10923, -32767}}},
    };
    for (const table_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "power " << c.power << " step " << c.step);
        acm_bit_writer bits;
        put_block_header(bits, c.power, c.step);
        bits.put_bits(0, 5);
        unpacking u(bits.data(), 0, 1);
        ASSERT_EQ(u.unpack(), 1);
        for (auto [index, value] : c.entries)
            EXPECT_EQ(u.amplitude(index), value) << "index " << index;
    }
}

TEST(acm_unpacker, block_header_rewrites_only_its_range)
{
    // Power 0 rewrites A[0] and A[-1]; A[+1] and A[-2] keep what the block before wrote.
    acm_stream_writer w(0, 4);
    w.block(1, 100, {1, -1, -2, 0}, {21});
    w.block(0, 7, {1, -1, -2, 0}, {21});
    unpacking u(w.data(), 0, 4);
    ASSERT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.block, (std::vector<int32_t>{100, -100, -200, 0}));
    ASSERT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.block, (std::vector<int32_t>{100, -7, -200, 0}));
}

TEST(acm_unpacker, zero_pair_bit_on_the_last_row_writes_that_row_only)
{
    for (int code : {17, 20, 23, 26}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        // Column 0: rows 0 and 1 from one 0 bit, row 2 from a second one. Column 1's code
        // must follow at once.
        acm_bit_writer bits;
        put_block_header(bits, 4, 10);
        bits.put_bits(static_cast<uint32_t>(code), 5);
        bits.put_bits(0, 1);
        bits.put_bits(0, 1);
        bits.put_bits(5, 5);
        write_acm_column(bits, 5, {-16, 15, 7});
        unpacking u(bits.data(), 1, 3);
        ASSERT_EQ(u.unpack(), 1);
        EXPECT_EQ(u.block, (std::vector<int32_t>{0, -160, 0, 150, 0, 70}));
    }
}

TEST(acm_unpacker, prefix_patterns_of_every_code)
{
    // Each value that a prefix code can write, in one column, in a stream written bit by bit.
    struct pattern_case {
        int code;
        std::vector<std::pair<uint32_t, int>> patterns; // bits (first read = bit 0), count
        std::vector<int32_t> values;                    // with power 3, step 10
    };
    const pattern_case cases[] = {
        {17, {{1, 2}, {3, 3}, {7, 3}}, {0, -10, 10}},
        {18, {{0, 1}, {1, 2}, {3, 2}}, {0, -10, 10}},
        {20, {{1, 2}, {3, 4}, {7, 4}, {11, 4}, {15, 4}}, {0, -20, -10, 10, 20}},
        {21, {{0, 1}, {1, 3}, {3, 3}, {5, 3}, {7, 3}}, {0, -20, -10, 10, 20}},
        {23, {{1, 2}, {3, 4}, {11, 4}, {7, 5}, {15, 5}, {23, 5}, {31, 5}}, {0, -10, 10, -30, -20, 20, 30}},
        {24, {{0, 1}, {1, 3}, {5, 3}, {3, 4}, {7, 4}, {11, 4}, {15, 4}}, {0, -10, 10, -30, -20, 20, 30}},
        {26, {{1, 2}, {3, 5}, {7, 5}, {11, 5}, {15, 5}, {19, 5}, {23, 5}, {27, 5}, {31, 5}},
         {0, -40, -30, -20, -10, 10, 20, 30, 40}},
        {27, {{0, 1}, {1, 4}, {3, 4}, {5, 4}, {7, 4}, {9, 4}, {11, 4}, {13, 4}, {15, 4}},
         {0, -40, -30, -20, -10, 10, 20, 30, 40}},
    };
    for (const pattern_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        acm_bit_writer bits;
        put_block_header(bits, 3, 10);
        bits.put_bits(static_cast<uint32_t>(c.code), 5);
        for (auto [pattern, count] : c.patterns)
            bits.put_bits(pattern, count);
        // A second column of A[7] shows that each pattern took exactly its own bits.
        std::size_t rows = c.values.size();
        bits.put_bits(4, 5);
        write_acm_column(bits, 4, std::vector<int>(rows, 7));
        unpacking u(bits.data(), 1, static_cast<int>(rows));
        ASSERT_EQ(u.unpack(), 1);
        for (std::size_t r = 0; r < rows; ++r) {
            EXPECT_EQ(u.block[2 * r], c.values[r]) << "row " << r;
            EXPECT_EQ(u.block[2 * r + 1], 70) << "row " << r;
        }
    }
}

TEST(acm_unpacker, groups_cut_short_by_the_end_of_the_column)
{
    // Code 19 over 4 rows: the second group code gives only its lowest digit. Code 29 over 3
    // rows likewise. The sentinel column behind shows that each group code took its full width.
    struct group_case {
        int code;
        int rows;
        std::vector<std::pair<uint32_t, int>> groups;
        std::vector<int> column;
    };
    const group_case cases[] = {
        {19, 4, {{2 + 0 * 3 + 1 * 9, 5}, {0 + 2 * 3 + 2 * 9, 5}}, {1, -1, 0, -1}},
        {22, 4, {{4 + 0 * 5 + 3 * 25, 7}, {1 + 4 * 5 + 4 * 25, 7}}, {2, -2, 1, -1}},
        {22, 5, {{4 + 0 * 5 + 3 * 25, 7}, {1 + 3 * 5 + 4 * 25, 7}}, {2, -2, 1, -1, 1}},
        {29, 3, {{10 + 0 * 11, 7}, {3 + 10 * 11, 7}}, {5, -5, -2}},
    };
    for (const group_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.rows << " rows");
        acm_bit_writer bits;
        put_block_header(bits, 3, 10);
        bits.put_bits(static_cast<uint32_t>(c.code), 5);
        for (auto [group, width] : c.groups)
            bits.put_bits(group, width);
        std::vector<int> sentinel(static_cast<std::size_t>(c.rows), 7);
        bits.put_bits(4, 5);
        write_acm_column(bits, 4, sentinel);
        unpacking u(bits.data(), 1, c.rows);
        ASSERT_EQ(u.unpack(), 1);
        for (int r = 0; r < c.rows; ++r) {
            EXPECT_EQ(u.block[static_cast<std::size_t>(2 * r)], 10 * c.column[static_cast<std::size_t>(r)]) << "row " << r;
            EXPECT_EQ(u.block[static_cast<std::size_t>(2 * r + 1)], 70) << "row " << r;
        }
    }
}

TEST(acm_unpacker, group_codes_past_the_valid_range_give_the_lowest_index)
{
    struct range_case {
        int code;
        int group_bits;
        int rows;
        uint32_t first_past;
        int32_t value; // with power 3, step 10
    };
    const range_case cases[] = {
        {19, 5, 3, 27, -10},
        {22, 7, 3, 125, -20},
        {29, 7, 2, 121, -50},
    };
    for (const range_case& c : cases) {
        for (uint32_t group = c.first_past; group < (1u << c.group_bits); ++group) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << " group " << group);
            acm_bit_writer bits;
            put_block_header(bits, 3, 10);
            bits.put_bits(static_cast<uint32_t>(c.code), 5);
            bits.put_bits(group, c.group_bits);
            unpacking u(bits.data(), 0, c.rows);
            ASSERT_EQ(u.unpack(), 1);
            EXPECT_EQ(u.block, std::vector<int32_t>(static_cast<std::size_t>(c.rows), c.value));
        }
    }
}

TEST(acm_unpacker, code_16_reaches_both_ends_of_the_table)
{
    acm_bit_writer bits;
    put_block_header(bits, 15, 1);
    bits.put_bits(16, 5);
    for (uint32_t v : {0u, 65535u, 32768u, 32767u})
        bits.put_bits(v, 16);
    unpacking u(bits.data(), 0, 4);
    ASSERT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.block, (std::vector<int32_t>{-32768, 32767, 0, -1}));
}

TEST(acm_unpacker, invalid_code_stops_the_block_right_behind_it)
{
    for (int bad : invalid_codes) {
        for (int failing_column : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "code " << bad << " in column " << failing_column);
            acm_stream_writer w(2, 2);
            std::vector<int> codes = {5, 17, 29, 16};
            codes[static_cast<std::size_t>(failing_column)] = bad;
            std::vector<int32_t> written = w.block(4, 3, {1, -1, 2, 3, -4, 0, 5, 15}, codes);
            std::vector<int32_t> next = w.block(2, 9, {-4, 0, 1, 3, 2, 1, 0, -1});
            unpacking u(w.data(), 2, 2);
            ASSERT_EQ(u.unpack(), 0);
            for (std::size_t i = 0; i < u.block.size(); ++i) {
                bool filled = static_cast<int>(i % 4) < failing_column;
                EXPECT_EQ(u.block[i], filled ? written[i] : untouched) << "value " << i;
            }
            EXPECT_EQ(u.amplitude(15), 45); // the failed block's header is in place
            ASSERT_EQ(u.unpack(), 1);
            EXPECT_EQ(u.block, next);
        }
    }
}

TEST(acm_unpacker, no_rows_takes_only_the_fill_codes)
{
    // Codes that would read data if there were rows; then blocks that fail or succeed only
    // when every block took exactly its header and four codes.
    acm_bit_writer bits;
    const std::vector<uint32_t> blocks[] = {
        {16, 19, 29, 17}, {0, 16, 3, 30}, {0, 0, 0, 0}, {22, 1}, {27, 0, 18, 3}};
    for (const std::vector<uint32_t>& codes : blocks) {
        put_block_header(bits, 2, 5);
        for (uint32_t code : codes)
            bits.put_bits(code, 5);
    }
    unpacking u(bits.data(), 2, 0);
    EXPECT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.unpack(), 0);
    EXPECT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.unpack(), 0);
    EXPECT_EQ(u.unpack(), 1);
}

TEST(acm_unpacker, single_column_blocks_have_one_code_each)
{
    acm_stream_writer w(0, 5);
    std::vector<int32_t> first = w.block(3, 11, {1, 0, -1, 0, 1}, {18});
    std::vector<int32_t> second = w.block(3, 12, {-5, 4, 3, -2, 0}, {29});
    unpacking u(w.data(), 0, 5);
    ASSERT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.block, first);
    ASSERT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.block, second);
    EXPECT_EQ(second, (std::vector<int32_t>{-60, 48, 36, -24, 0}));
}

TEST(acm_unpacker, stream_ending_inside_a_block_reads_zero_bits)
{
    // Column 1 under code 18 has its first row; the rest of the stream is missing.
    acm_bit_writer bits;
    put_block_header(bits, 4, 1000);
    bits.put_bits(16, 5);
    write_acm_column(bits, 16, {-7, 8, 9});
    bits.put_bits(18, 5);
    bits.put_bits(3, 2);
    unpacking u(bits.data(), 1, 3);
    ASSERT_EQ(u.unpack(), 1);
    EXPECT_EQ(u.block, (std::vector<int32_t>{-7000, 1000, 8000, 0, 9000, 0}));
    // Behind the end: power 0, step 0, every column code 0.
    for (int i = 0; i < 3; ++i) {
        std::fill(u.block.begin(), u.block.end(), untouched);
        ASSERT_EQ(u.unpack(), 1);
        EXPECT_EQ(u.block, std::vector<int32_t>(6, 0));
        EXPECT_EQ(u.amplitude(-1), 0);
    }
    EXPECT_EQ(u.amplitude(1), 1000); // power 0 leaves A[+1]
}

TEST(acm_unpacker, round_trip_with_every_fill_code)
{
    // Streams of several blocks whose columns go through all valid codes, for odd and even
    // row counts, so that groups and zero pairs end at every position within a column.
    const int code_count = static_cast<int>(std::size(valid_codes));
    splitmix64 rng(0x5eed);
    for (int levels : {0, 1, 2, 3, 5}) {
        for (int subblocks : {1, 2, 3, 4, 5, 6, 7, 10, 17}) {
            SCOPED_TRACE(testing::Message() << "levels " << levels << " subblocks " << subblocks);
            acm_stream_writer w(levels, subblocks);
            std::vector<std::vector<int32_t>> expected;
            int next_code = rng.between(0, code_count - 1);
            int blocks = levels == 0 ? 2 * code_count : 4;
            for (int b = 0; b < blocks; ++b) {
                std::vector<int> codes(static_cast<std::size_t>(w.columns));
                for (int& code : codes)
                    code = valid_codes[next_code++ % code_count];
                std::vector<int> indices(static_cast<std::size_t>(subblocks * w.columns));
                for (std::size_t i = 0; i < indices.size(); ++i)
                    indices[i] = random_index(rng, codes[i % codes.size()]);
                expected.push_back(w.block(rng.between(0, 15), static_cast<uint32_t>(rng.between(0, 65535)),
                                           indices, codes));
            }
            unpacking u(w.data(), levels, subblocks);
            for (std::size_t b = 0; b < expected.size(); ++b) {
                ASSERT_EQ(u.unpack(), 1) << "block " << b;
                ASSERT_EQ(u.block, expected[b]) << "block " << b;
            }
        }
    }
}

TEST(acm_unpacker, round_trip_with_columns_ending_in_zeros_and_partial_groups)
{
    // Zero-pair codes whose column ends in one 0 after a value, or in a run of zeros of either
    // parity; grouped codes over row counts that leave one or two rows of the last group.
    struct tail_case {
        std::vector<int> column;
    };
    const tail_case cases[] = {
        {{1, 0}}, {{0}}, {{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{-1, 0, 0, 0, 0}},
        {{1, -1, 0, 1}}, {{0, 0, 1, 0, 0, 0, 0}},
    };
    const int codes[] = {17, 20, 23, 26, 19, 22, 29, 18, 21, 24, 27};
    for (const tail_case& c : cases) {
        for (int code : codes) {
            SCOPED_TRACE(testing::Message() << "code " << code << ", " << c.column.size() << " rows");
            int rows = static_cast<int>(c.column.size());
            acm_stream_writer w(1, rows);
            std::vector<int> indices;
            for (int index : c.column) {
                indices.push_back(index);
                indices.push_back(-index);
            }
            std::vector<int32_t> first = w.block(2, 5, indices, {code, code});
            std::vector<int32_t> second = w.block(1, 3, indices, {code, acm_auto_code});
            unpacking u(w.data(), 1, rows);
            ASSERT_EQ(u.unpack(), 1);
            EXPECT_EQ(u.block, first);
            ASSERT_EQ(u.unpack(), 1);
            EXPECT_EQ(u.block, second);
        }
    }
}

// The scratch columns of a wide block are allocated with the table; when they cannot be had,
// allocate_table fails as for the table itself.
TEST(acm_unpacker, scratch_columns_that_cannot_be_allocated_fail_allocate_table)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reports an allocation this large instead of failing it";
#endif
    memory_stream input(bytes{});
    acm_unpacker unpacker(input.stream, 15, 4095);
    EXPECT_GT(unpacker.group_columns, 0); // a block this wide goes through scratch columns
    unpacker.group_columns = 1 << 30;      // scratch of 4095 << 30 values, beyond any memory
    EXPECT_EQ(unpacker.allocate_table(), 0);
    EXPECT_EQ(unpacker.scratch, nullptr);
}
