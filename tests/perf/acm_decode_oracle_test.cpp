// The fast ACM unpacker and reader against the plain unpacker that they replaced: the same
// return values, blocks, amplitude tables and samples on random streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "acm/acm_file.h"
#include "acm/acm_subband_filter.h"
#include "acm/acm_unpacker.h"
#include "sound/sound_file.h"
#include "tests/support/acm_writer.h"
#include "tests/support/memory_stream.h"
#include "tests/support/fixtures.h"
#include "tests/support/plain_acm_unpacker.h"
#include "tests/support/random.h"

namespace {

// Both output blocks start out filled with this, so a position that only one unpacker writes shows
// up as a difference, even if the value written is 0.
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
    // Together the two lists hold each number from 0 to 31 once. The draw from invalid uses the
    // fixed bounds 0 to 5, so they must change with that list's length.
    static const int valid[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 29};
    static const int invalid[] = {1, 2, 25, 28, 30, 31};
    acm_stream_writer writer(levels, subblocks);
    for (int b = 0; b < blocks; ++b) {
        std::vector<int> codes(static_cast<std::size_t>(writer.columns));
        for (int& code : codes)
            code = valid[rng.between(0, static_cast<int>(std::size(valid)) - 1)];
        if (allow_invalid && rng.between(0, 3) == 0)
            codes[static_cast<std::size_t>(rng.between(0, writer.columns - 1))] = invalid[rng.between(0, 5)];
        // The indices lie row by row, one row per subblock, so i modulo the column count is the
        // column: with 4 columns, index 6 is row 1, column 2.
        std::vector<int> indices(static_cast<std::size_t>(subblocks) * static_cast<std::size_t>(writer.columns));
        for (std::size_t i = 0; i < indices.size(); ++i) {
            int code = codes[i % static_cast<std::size_t>(writer.columns)];
            // The order matters: acm_code_range is asked only about valid codes other than 0. Of
            // the rest, about four in ten keep index 0.
            if (!acm_fill_code_is_valid(code) || code == 0 || rng.between(0, 9) < 4)
                continue; // 0 fits every code; invalid codes write nothing
            acm_index_range range = acm_code_range(code);
            indices[i] = rng.between(range.low, range.high);
        }
        writer.block(rng.between(0, 15), static_cast<uint32_t>(rng.next() & 0xffff), indices, codes);
        // The junk shifts where the next block's bits begin, so what follows may unpack as
        // nonsense. That is fine here, since only agreement between the two unpackers counts.
        if (allow_invalid && rng.between(0, 4) == 0)
            writer.bits.put_bits(static_cast<uint32_t>(rng.next()), rng.between(1, 32)); // junk behind
    }
    // No header is written, so the result can go straight to an unpacker; the read test puts a
    // header from a second writer in front of it.
    return writer.data();
}

// Unpacks `calls` blocks of stream with both unpackers and compares everything after each.
void expect_same_unpacking(const bytes& stream, int levels, int subblocks, int calls)
{
    // Each unpacker gets its own input, so how far one reads ahead cannot move the other. The copy
    // is declared before plain_file and therefore outlives it.
    bytes plain_copy = stream;
    memory_stream fast_input(stream);
    auto plain_file = stream_of(plain_copy);
    ASSERT_TRUE(fast_input.opened && plain_file);
    acm_unpacker fast(fast_input.stream, levels, subblocks);
    plain_acm_unpacker plain(plain_file.get(), levels, subblocks);
    ASSERT_EQ(fast.allocate_table(), 1);
    ASSERT_EQ(plain.allocate_table(), 1);
    std::size_t size = static_cast<std::size_t>(subblocks) << levels;
    std::vector<int32_t> fast_block(size, untouched);
    std::vector<int32_t> plain_block(size, untouched);
    // The loop goes on after a failed unpack, and the blocks are not refilled between calls, so
    // partial writes and calls past the end of the stream are compared too.
    for (int call = 0; call < calls; ++call) {
        SCOPED_TRACE(testing::Message() << "call " << call);
        ASSERT_EQ(fast.unpack_block(fast_block.data()), plain.unpack_block(plain_block.data()));
        ASSERT_EQ(fast_block, plain_block);
        // Checking all 65536 entries catches a wrong table entry at the call that made it, even if
        // no index has yet brought it into a sample.
        ASSERT_TRUE(std::equal(fast.amplitude_table.get(), fast.amplitude_table.get() + 65536, plain.amplitude_table.get()));
    }
}

} // namespace

TEST(acm_unpack_oracle, random_bytes_at_every_level_with_odd_and_even_rows)
{
    splitmix64 rng(0xacf00d);
    for (int levels = 0; levels <= 15; ++levels) {
        for (int subblocks : {0, 1, 2, 3, 4, 5, 7, 8, 13, 64}) {
            // Caps a block at 131072 values: at level 15, 4 subblocks just fit and 5 are skipped.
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
        // At most 6 blocks are written but 10 calls are made, so even the uncut stream is unpacked
        // past its end.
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
    // A block holds 64 << 7 = 8192 values; the 52 calls below go 4 past the 48 blocks written.
    bytes stream = written_stream(rng, 7, 64, 48, false); // a few hundred KiB
    ASSERT_GT(stream.size(), 200000u);
    expect_same_unpacking(stream, 7, 64, 52);
}

TEST(acm_read_oracle, reads_of_every_count_match_the_plain_decode)
{
    splitmix64 rng(0xdec0de);
    temp_dir dir;
    for (int round = 0; round < 6; ++round) {
        int levels = round == 0 ? 0 : rng.between(1, 8);
        int subblocks = rng.between(1, 9);
        int block_size = subblocks << levels;
        int blocks = rng.between(1, 4);
        // The count always ends inside the last block or at its end: 3 blocks of 8 give 17 to 24.
        // Round 5 adds 300, which can claim more samples than the blocks hold.
        auto count = static_cast<int32_t>(block_size * blocks - rng.between(0, block_size - 1) + (round == 5 ? 300 : 0));
        acm_stream_writer writer(levels, subblocks);
        writer.header(count);
        bytes body = written_stream(rng, levels, subblocks, blocks, round == 4);
        bytes file_bytes = writer.data();
        file_bytes.insert(file_bytes.end(), body.begin(), body.end());
        char name[32];
        std::snprintf(name, sizeof name, "r%d.acm", round);
        std::string path = dir.write(name, file_bytes);

        // The plain decode: plain unpacker, the filter, shift and low 16 bits, as the reader
        // refills: a failed unpack ends the samples.
        std::vector<int16_t> expected;
        {
            // The plain unpacker starts at the first block, so it reads body alone, without the
            // file's header.
            std::unique_ptr<std::FILE, stream_close> f = stream_of(body);
            ASSERT_TRUE(f);
            plain_acm_unpacker plain(f.get(), levels, subblocks);
            acm_subband_filter filter(levels);
            ASSERT_EQ(plain.allocate_table(), 1);
            ASSERT_EQ(filter.allocate_state(), 1);
            std::vector<int32_t> block(static_cast<std::size_t>(block_size));
            for (int64_t left = count; left > 0;) {
                if (!plain.unpack_block(block.data()))
                    break;
                filter.reconstruct(block.data(), subblocks);
                // The filter always gets the whole block, but only the samples still owed are
                // kept: a count of 17 with blocks of 8 takes 8, 8 and 1.
                int n = left < block_size ? static_cast<int>(left) : block_size;
                // The low 16 bits wrap instead of clamping: 320000 at level 3 shifts to 40000 and
                // is stored as -25536.
                for (int i = 0; i < n; ++i)
                    expected.push_back(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(block[static_cast<std::size_t>(i)] >> levels) & 0xffff)));
                left -= n;
            }
        }

        // The file is opened anew for each read size, from single samples to 3 more than a block,
        // so reads end at every place within a block and also span two.
        for (int step = 1; step <= block_size + 3; ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << " reads of " << step);
            std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_acm);
            ASSERT_TRUE(file);
            std::vector<int16_t> got;
            std::vector<int16_t> buffer(static_cast<std::size_t>(step));
            // The bound only stops a reader that never ends: the largest count is 9 * 256 * 4 +
            // 300 = 9516, which single-sample reads finish well within it.
            for (int guard = 0; guard < 100000; ++guard) {
                // A nonzero fill proves that the zeros behind the delivered samples were written
                // by read.
                std::fill(buffer.begin(), buffer.end(), int16_t{0x1234});
                int delivered = file->read(buffer.data(), step);
                ASSERT_GE(delivered, 0);
                ASSERT_LE(delivered, step);
                for (int i = delivered; i < step; ++i)
                    ASSERT_EQ(buffer[static_cast<std::size_t>(i)], 0) << "padding " << i;
                got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
                // A short read marks the end. If the samples divide evenly by step, it is one more
                // read that delivers 0.
                if (delivered < step)
                    break;
            }
            ASSERT_EQ(got, expected);
        }
    }
}
