// The fast ACM unpacker and reader against the plain unpacker, their oracle: the same
// return values, blocks, amplitude tables and samples on random streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/acm_file.h"
#include "acm/acm_subband_filter.h"
#include "acm/acm_unpacker.h"
#include "formats/open_sound_file.h"
#include "tests/support/acm_writer.h"
#include "tests/support/capture.h"
#include "tests/support/memory_stream.h"
#include "tests/support/fixtures.h"
#include "tests/support/plain_acm_unpacker.h"
#include "tests/support/random.h"

namespace {

constexpr int32_t untouched = 0x5a5a5a5a;

// A stream of random bytes: every fill code comes up, the invalid ones too, with any data.
bytes random_bytes(splitmix64& rng, std::size_t size)
{
    bytes out(size);
    for (unsigned char& b : out)
        b = static_cast<unsigned char>(rng.next() & 0xff);
    return out;
}

// A stream of valid blocks whose columns take every code of codes in turn, with invalid codes
// now and then when allow_invalid is set.
bytes written_stream(splitmix64& rng, int levels, int subblocks, int blocks, bool allow_invalid)
{
    static const int valid[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 29};
    static const int invalid[] = {1, 2, 25, 28, 30, 31};
    acm_stream_writer writer(levels, subblocks);
    for (int b = 0; b < blocks; ++b) {
        std::vector<int> codes(static_cast<std::size_t>(writer.columns));
        for (int& code : codes)
            code = valid[rng.between(0, static_cast<int>(std::size(valid)) - 1)];
        if (allow_invalid && rng.between(0, 3) == 0)
            codes[static_cast<std::size_t>(rng.between(0, writer.columns - 1))] = invalid[rng.between(0, 5)];
        std::vector<int> indices(static_cast<std::size_t>(subblocks) * static_cast<std::size_t>(writer.columns));
        for (std::size_t i = 0; i < indices.size(); ++i) {
            int code = codes[i % static_cast<std::size_t>(writer.columns)];
            if (!acm_fill_code_is_valid(code) || code == 0 || rng.between(0, 9) < 4)
                continue; // 0 fits every code; invalid codes write nothing
            acm_index_range range = acm_code_range(code);
            indices[i] = rng.between(range.low, range.high);
        }
        writer.block(rng.between(0, 15), static_cast<uint32_t>(rng.next() & 0xffff), indices, codes);
        if (allow_invalid && rng.between(0, 4) == 0)
            writer.bits.put_bits(static_cast<uint32_t>(rng.next()), rng.between(1, 32)); // junk behind
    }
    return writer.data();
}

// Unpacks `calls` blocks of stream with both unpackers and compares everything after each;
// group_columns from 0 on replaces the unpacker's own choice of scratch columns.
void expect_same_unpacking(const bytes& stream, int levels, int subblocks, int calls, int group_columns = -1)
{
    bytes plain_copy = stream;
    memory_stream fast_input(stream);
    auto plain_file = stream_of(plain_copy);
    ASSERT_TRUE(fast_input.opened && plain_file);
    acm_unpacker fast(fast_input.stream, levels, subblocks);
    plain_acm_unpacker plain(plain_file.get(), levels, subblocks);
    if (group_columns >= 0)
        fast.group_columns = group_columns;
    ASSERT_EQ(fast.allocate_table(), 1);
    ASSERT_EQ(plain.allocate_table(), 1);
    std::size_t size = static_cast<std::size_t>(subblocks) << levels;
    std::vector<int32_t> fast_block(size, untouched);
    std::vector<int32_t> plain_block(size, untouched);
    for (int call = 0; call < calls; ++call) {
        SCOPED_TRACE(testing::Message() << "call " << call);
        ASSERT_EQ(fast.unpack_block(fast_block.data()), plain.unpack_block(plain_block.data()));
        ASSERT_EQ(fast_block, plain_block);
        ASSERT_TRUE(std::equal(fast.amplitude_table.get(), fast.amplitude_table.get() + 65536, plain.amplitude_table.get()));
    }
}

} // namespace

TEST(acm_unpack_oracle, random_bytes_at_every_level_with_odd_and_even_rows)
{
    splitmix64 rng(0xacf00d);
    for (int levels = 0; levels <= 15; ++levels) {
        for (int subblocks : {0, 1, 2, 3, 4, 5, 7, 8, 13, 64}) {
            if ((static_cast<int64_t>(subblocks) << levels) > (1 << 17))
                continue;
            SCOPED_TRACE(testing::Message() << "levels " << levels << " subblocks " << subblocks);
            std::size_t bytes_wanted = static_cast<std::size_t>(rng.between(0, 3000));
            expect_same_unpacking(random_bytes(rng, bytes_wanted), levels, subblocks, 12);
        }
    }
}

TEST(acm_unpack_oracle, written_streams_with_every_code_cut_at_random_lengths)
{
    splitmix64 rng(0x5eed);
    for (int round = 0; round < 60; ++round) {
        int levels = rng.between(0, 9);
        int subblocks = rng.between(0, 40);
        bool invalid = round % 2 == 1;
        bytes stream = written_stream(rng, levels, subblocks, rng.between(1, 6), invalid);
        // Whole, and cut anywhere: the bits behind the end read as 0.
        std::size_t cut = static_cast<std::size_t>(rng.between(0, static_cast<int>(stream.size())));
        SCOPED_TRACE(testing::Message() << "round " << round << " levels " << levels << " subblocks " << subblocks);
        expect_same_unpacking(stream, levels, subblocks, 10);
        expect_same_unpacking(bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)), levels, subblocks, 10);
    }
}

TEST(acm_unpack_oracle, long_stream_across_many_read_ahead_refills)
{
    splitmix64 rng(77);
    bytes stream = written_stream(rng, 7, 64, 48, false); // a few hundred KiB
    ASSERT_GT(stream.size(), 200000u);
    expect_same_unpacking(stream, 7, 64, 52);
}

// Through scratch columns, groups of 1 to all columns: an invalid code inside a group leaves the
// group's earlier columns filled, it and the later ones untouched, as the direct writes do.
TEST(acm_unpack_oracle, scratch_columns_of_every_group_width)
{
    splitmix64 rng(0x6e0c);
    for (int round = 0; round < 40; ++round) {
        int levels = rng.between(0, 7);
        int subblocks = rng.between(0, 24);
        int group = 1 << rng.between(0, levels);
        bytes stream = round % 4 == 3 ? random_bytes(rng, static_cast<std::size_t>(rng.between(0, 2000)))
                                      : written_stream(rng, levels, subblocks, rng.between(1, 6), round % 2 == 1);
        SCOPED_TRACE(testing::Message() << "round " << round << " levels " << levels << " subblocks " << subblocks << " groups of " << group);
        expect_same_unpacking(stream, levels, subblocks, 10, group);
    }
}

// A block of more values than the cache holds goes through scratch columns of the unpacker's
// own width.
TEST(acm_unpack_oracle, a_wide_block_goes_through_scratch_columns_of_its_own_width)
{
    splitmix64 rng(0x71de);
    for (auto [levels, subblocks] : {std::pair{10, 130}, std::pair{15, 5}}) {
        memory_stream none(bytes{});
        ASSERT_GT(acm_unpacker(none.stream, levels, subblocks).group_columns, 0);
        SCOPED_TRACE(testing::Message() << "levels " << levels << " subblocks " << subblocks);
        expect_same_unpacking(written_stream(rng, levels, subblocks, 2, true), levels, subblocks, 4);
    }
}

// unpack_block_rows, for a reader of the first rows rows: the same return values, amplitude
// tables and stream positions as the plain unpacker, and the same first rows rows of every block
// that unpacks; a block that fails may hold anything.
TEST(acm_unpack_oracle, the_first_rows_of_each_block_match_whatever_is_left_out)
{
    splitmix64 rng(0x40f5);
    for (int round = 0; round < 40; ++round) {
        const bool wide = round % 8 == 7;
        int levels = wide ? 15 : rng.between(0, 8);
        int subblocks = wide ? 5 : rng.between(1, 30);
        int rows = rng.between(1, subblocks);
        bytes stream = round % 4 == 3 ? random_bytes(rng, static_cast<std::size_t>(rng.between(0, 3000)))
                                      : written_stream(rng, levels, subblocks, rng.between(1, wide ? 2 : 6), round % 2 == 1);
        SCOPED_TRACE(testing::Message() << "round " << round << " levels " << levels << " subblocks " << subblocks << " rows " << rows);
        bytes plain_copy = stream;
        memory_stream fast_input(stream);
        auto plain_file = stream_of(plain_copy);
        ASSERT_TRUE(fast_input.opened && plain_file);
        acm_unpacker fast(fast_input.stream, levels, subblocks);
        plain_acm_unpacker plain(plain_file.get(), levels, subblocks);
        if (!wide && round % 3 == 0)
            fast.group_columns = 1 << rng.between(0, levels);
        ASSERT_EQ(fast.allocate_table(), 1);
        ASSERT_EQ(plain.allocate_table(), 1);
        std::size_t size = static_cast<std::size_t>(subblocks) << levels;
        std::size_t kept = static_cast<std::size_t>(rows) << levels;
        std::vector<int32_t> fast_block(size, untouched);
        std::vector<int32_t> plain_block(size, untouched);
        for (int call = 0; call < 8; ++call) {
            SCOPED_TRACE(testing::Message() << "call " << call);
            int unpacked = fast.unpack_block_rows(fast_block.data(), rows);
            ASSERT_EQ(unpacked, plain.unpack_block(plain_block.data()));
            if (unpacked) {
                ASSERT_TRUE(std::equal(fast_block.begin(), fast_block.begin() + static_cast<std::ptrdiff_t>(kept), plain_block.begin()));
            }
            ASSERT_TRUE(std::equal(fast.amplitude_table.get(), fast.amplitude_table.get() + 65536, plain.amplitude_table.get()));
        }
    }
}

namespace {

// The plain decode of an ACM body: plain unpacker, the filter, shift and low 16 bits, as the
// reader refills: a failed unpack ends the samples.
std::vector<int16_t> plain_samples(bytes body, int levels, int subblocks, int32_t count)
{
    std::vector<int16_t> samples;
    std::unique_ptr<std::FILE, stream_close> f = stream_of(body);
    EXPECT_TRUE(f);
    if (!f)
        return samples;
    plain_acm_unpacker plain(f.get(), levels, subblocks);
    acm_subband_filter filter(levels);
    EXPECT_EQ(plain.allocate_table(), 1);
    EXPECT_EQ(filter.allocate_state(), 1);
    const int block_size = subblocks << levels;
    std::vector<int32_t> block(static_cast<std::size_t>(block_size));
    for (int64_t left = count; left > 0;) {
        if (!plain.unpack_block(block.data()))
            break;
        filter.reconstruct(block.data(), subblocks);
        int n = left < block_size ? static_cast<int>(left) : block_size;
        for (int i = 0; i < n; ++i)
            samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(block[static_cast<std::size_t>(i)] >> levels) & 0xffff)));
        left -= n;
    }
    return samples;
}

// The samples of the ACM file at path, read in reads of step until one delivers fewer; each
// read's padding is checked.
void expect_reads_deliver(const std::string& path, int step, const std::vector<int16_t>& expected)
{
    SCOPED_TRACE(testing::Message() << "reads of " << step);
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_acm);
    ASSERT_TRUE(file);
    std::vector<int16_t> got;
    std::vector<int16_t> buffer(static_cast<std::size_t>(step));
    for (int guard = 0; guard < 100000; ++guard) {
        std::fill(buffer.begin(), buffer.end(), int16_t{0x1234});
        int delivered = file->read(buffer.data(), step);
        ASSERT_GE(delivered, 0);
        ASSERT_LE(delivered, step);
        for (int i = delivered; i < step; ++i)
            ASSERT_EQ(buffer[static_cast<std::size_t>(i)], 0) << "padding " << i;
        got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
        if (delivered < step)
            break;
    }
    ASSERT_EQ(got, expected);
    EXPECT_EQ(file->remaining, static_cast<int32_t>(file->info().length - static_cast<int32_t>(got.size())));
}

} // namespace

TEST(acm_read_oracle, reads_of_every_count_match_the_plain_decode)
{
    splitmix64 rng(0xdec0de);
    temp_dir dir;
    for (int round = 0; round < 6; ++round) {
        int levels = round == 0 ? 0 : rng.between(1, 8);
        int subblocks = rng.between(1, 9);
        int block_size = subblocks << levels;
        int blocks = rng.between(1, 4);
        auto count = static_cast<int32_t>(block_size * blocks - rng.between(0, block_size - 1) + (round == 5 ? 300 : 0));
        acm_stream_writer writer(levels, subblocks);
        writer.header(count);
        bytes body = written_stream(rng, levels, subblocks, blocks, round == 4);
        bytes file_bytes = writer.data();
        file_bytes.insert(file_bytes.end(), body.begin(), body.end());
        char name[32];
        std::snprintf(name, sizeof name, "r%d.acm", round);
        std::string path = dir.write(name, file_bytes);
        std::vector<int16_t> expected = plain_samples(body, levels, subblocks, count);
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int step = 1; step <= block_size + 3; ++step)
            expect_reads_deliver(path, step, expected);
    }
}

// Wide blocks, which go through scratch columns, of which a count that ends inside a block
// takes the first rows only; with invalid codes that drop blocks, some before the last.
TEST(acm_read_oracle, a_last_block_in_part_matches_the_plain_decode)
{
    splitmix64 rng(0x1a57);
    temp_dir dir;
    for (auto [levels, subblocks] : {std::pair{15, 5}, std::pair{10, 130}, std::pair{4, 4095}}) {
        const int block_size = subblocks << levels;
        bytes body = written_stream(rng, levels, subblocks, 3, true);
        for (int32_t count : {1, 2, (1 << levels) - 1, (1 << levels) + 1, block_size - 1, block_size + 3 * (1 << levels) + 5}) {
            acm_stream_writer writer(levels, subblocks);
            writer.header(count);
            bytes file_bytes = writer.data();
            file_bytes.insert(file_bytes.end(), body.begin(), body.end());
            std::string path = dir.write("part.acm", file_bytes);
            SCOPED_TRACE(testing::Message() << "levels " << levels << " subblocks " << subblocks << " count " << count);
            diagnostics_capture warnings;
            expect_reads_deliver(path, 4096, plain_samples(body, levels, subblocks, count));
        }
    }
}

// Blocks of one value (levels 0, one row) are unpacked straight into the read's buffer: every
// code, invalid ones that end a read, streams that end early and counts beyond the stream.
TEST(acm_read_oracle, blocks_of_one_value_match_the_plain_decode)
{
    splitmix64 rng(0x1b10c);
    temp_dir dir;
    for (int round = 0; round < 12; ++round) {
        int blocks = rng.between(1, 400);
        bytes body = round % 3 == 2 ? random_bytes(rng, static_cast<std::size_t>(rng.between(0, 600)))
                                    : written_stream(rng, 0, 1, blocks, round % 3 == 1);
        body.resize(static_cast<std::size_t>(rng.between(0, static_cast<int>(body.size()))));
        auto count = static_cast<int32_t>(blocks + rng.between(-5, 40));
        acm_stream_writer writer(0, 1);
        writer.header(count < 0 ? 0 : count);
        bytes file_bytes = writer.data();
        file_bytes.insert(file_bytes.end(), body.begin(), body.end());
        std::string path = dir.write("one_value.acm", file_bytes);
        std::vector<int16_t> expected = plain_samples(body, 0, 1, count < 0 ? 0 : count);
        SCOPED_TRACE(testing::Message() << "round " << round << " count " << count);
        diagnostics_capture warnings;
        for (int step : {1, 2, 3, 7, 64, 4096})
            expect_reads_deliver(path, step, expected);
    }
}

// A read error in a stream of one-value blocks ends the samples at the block that met it, as
// a refill of each block would: that is the block whose unpacking the error came in.
TEST(acm_read_oracle, a_read_error_ends_blocks_of_one_value_where_a_refill_each_would)
{
    splitmix64 rng(0xe770);
    acm_stream_writer writer(0, 1);
    constexpr int blocks = 100000;
    writer.header(blocks);
    bytes body = written_stream(rng, 0, 1, blocks, false);
    bytes data = writer.data();
    data.insert(data.end(), body.begin(), body.end());
    ASSERT_GT(data.size(), 300000u + 10000u);
    for (int64_t error_at : {int64_t{acm_header_size}, int64_t{acm_header_size + 100}, int64_t{70000}, int64_t{300000}}) {
        SCOPED_TRACE(testing::Message() << "error at " << error_at);
        const memory_file failing = memory_file_of("failing.acm", data, error_at);
        memory_files_guard seam(failing);
        diagnostics_capture diagnostics;

        // The refill of each block: unpack it, and stop at a failed read.
        std::unique_ptr<sound_file> by_block = open_sound_file(failing.path, type_acm);
        ASSERT_TRUE(by_block);
        auto& acm = dynamic_cast<acm_file&>(*by_block);
        std::vector<int16_t> expected;
        while (expected.size() < static_cast<std::size_t>(blocks)) {
            int unpacked = acm.unpacker->unpack_block(acm.block.get());
            if (acm.stream.error() != 0 || !unpacked)
                break;
            expected.push_back(static_cast<int16_t>(acm.block[0]));
        }
        ASSERT_LT(expected.size(), static_cast<std::size_t>(blocks));
        if (error_at > static_cast<int64_t>(input_stream::read_size)) { // behind a whole read-ahead
            ASSERT_GT(expected.size(), 0u);
        }

        std::unique_ptr<sound_file> file = open_sound_file(failing.path, type_acm);
        ASSERT_TRUE(file);
        std::vector<int16_t> got;
        std::vector<int16_t> buffer(4096);
        for (int delivered = 4096; delivered == 4096;) {
            delivered = file->read(buffer.data(), 4096);
            got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
        }
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(file->remaining, 0);
        EXPECT_EQ(file->read_error, EIO);
        EXPECT_EQ(diagnostics.take(), "Error: Input/output error: 'failing.acm'\n");
    }
}
