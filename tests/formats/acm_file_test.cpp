// The ACM file reader: header checks, block refills, the shift of every value, and failures.
#include "formats/acm_file.h"
#include "formats/open_sound_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "sound/diagnostics.h"
#include "tests/support/memory_source.h"
#include "sound/messages.h"
#include "tests/support/acm_stream.h"
#include "tests/support/acm_writer.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"
#include "tests/support/random.h"

namespace {

using samples = std::vector<int16_t>;
using block_values = std::vector<int32_t>;

// Puts a value of the reader's block buffer through the same conversion as a delivered sample, so
// that the buffer can be compared with expected samples.
int16_t sample_of(int32_t value, int levels)
{
    return acm_sample_of(value, levels);
}

// Reads count samples into an array that starts out full of a marker.
samples read_samples(sound_file& file, int count, int* delivered)
{
    // The marker is not zero, so the tests that compare the tail behind the delivered samples with
    // zeros prove that read cleared it, not that it was never touched.
    samples buffer(static_cast<std::size_t>(count), 0x5555);
    *delivered = file.read(buffer.data(), count);
    return buffer;
}

samples read_all(sound_file& file)
{
    // Only the delivered part of each buffer is kept, so the zeros that read puts behind a short
    // delivery never reach the result.
    samples out;
    while (file.remaining > 0) {
        int delivered = 0;
        samples part = read_samples(file, 4096, &delivered);
        // A read that delivers nothing while remaining is still above 0 would otherwise repeat for
        // ever. The tests then see the missing samples as a size or value mismatch.
        if (delivered == 0)
            break;
        out.insert(out.end(), part.begin(), part.begin() + delivered);
    }
    return out;
}

acm_file& as_acm(sound_file& file)
{
    // The cast to a reference throws std::bad_cast when the opener chose another reader, so a test
    // cannot go on with the wrong type.
    return dynamic_cast<acm_file&>(file);
}

} // namespace

TEST(acm_file, opens_header_and_reports_the_format)
{
    temp_dir dir;
    acm_stream stream(3, 5, 40, 2, 44100);
    std::string path = dir.write("a.acm", stream.writer.data());
    // Naming the type and letting the opener find it must lead to the same reader in the same
    // state.
    for (file_type type : {type_acm, type_auto}) {
        std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type);
        ASSERT_TRUE(file);
        EXPECT_STREQ(file->info().type, "ACM");
        acm_file& acm = as_acm(*file);
        EXPECT_EQ(acm.info().length, 40);
        EXPECT_EQ(acm.remaining, 40);
        EXPECT_EQ(acm.info().channels, 2);
        EXPECT_EQ(acm.info().sample_rate, 44100u);
        EXPECT_EQ(acm.levels, 3);
        EXPECT_EQ(acm.subblocks, 5);
        // A block holds subblocks << levels values: 5 << 3 is 40, here exactly the sample count.
        EXPECT_EQ(acm.block_size, 40);
        EXPECT_EQ(acm.block_available, 0);
        // Opening takes the header and nothing more. The first block is unpacked by the first read
        // that needs it, hence no values available and no bits consumed.
        EXPECT_EQ(acm.stream.position(), acm_header_size);
        EXPECT_EQ(acm.unpacker->bits.bits_consumed(), 0u);
    }
}

TEST(acm_file, count_0_delivers_nothing_and_unpacks_nothing)
{
    temp_dir dir;
    acm_stream stream(2, 3, 0);
    splitmix64 rng(1);
    // The stream does hold a block of 3 << 2 = 12 values, so a reader that ignored the count of 0
    // would have something to deliver.
    stream.add_random(rng, 1);
    std::unique_ptr<sound_file> file = open_sound_file(dir.write("a.acm", stream.writer.data()).c_str(), type_acm);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->info().length, 0);
    // Starting from -1 shows that the 0 checked below was returned by read.
    int delivered = -1;
    EXPECT_EQ(read_samples(*file, 8, &delivered), samples(8, 0));
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(as_acm(*file).unpacker->bits.bits_consumed(), 0u); // no block unpacked
}

TEST(acm_file, read_of_nothing_writes_and_unpacks_nothing)
{
    temp_dir dir;
    acm_stream stream(2, 3, 24);
    splitmix64 rng(2);
    stream.add_random(rng, 2);
    std::unique_ptr<sound_file> file = open_sound_file(dir.write("a.acm", stream.writer.data()).c_str(), type_acm);
    ASSERT_TRUE(file);
    int16_t marker = 0x5555;
    // A request for 0 samples must return before any refill, although 24 samples remain. The
    // marker stands where a write past the empty request would land.
    EXPECT_EQ(file->read(&marker, 0), 0);
    EXPECT_EQ(marker, 0x5555);
    EXPECT_EQ(file->remaining, 24);
    EXPECT_EQ(as_acm(*file).unpacker->bits.bits_consumed(), 0u); // no block unpacked
}

TEST(acm_file, block_larger_than_a_read_serves_two_reads)
{
    // One block of 8192 values, of which the count lets 5000 through.
    temp_dir dir;
    acm_stream stream(13, 1, 5000);
    splitmix64 rng(3);
    // A second block is there to be unpacked by mistake; the bits consumed, compared after the
    // second read, show that it was not.
    stream.add_random(rng, 2);
    std::unique_ptr<sound_file> file = open_sound_file(dir.write("a.acm", stream.writer.data()).c_str(), type_acm);
    ASSERT_TRUE(file);
    acm_file& acm = as_acm(*file);
    samples expected = stream.expected(5000);

    int delivered = 0;
    samples first = read_samples(acm, 4096, &delivered);
    EXPECT_EQ(delivered, 4096);
    EXPECT_EQ(first, samples(expected.begin(), expected.begin() + 4096));
    EXPECT_EQ(acm.remaining, 904);
    // The count limits what a block offers: 8192 - 4096 would leave 4096 values, but only 5000 -
    // 4096 = 904 of them are samples of the file.
    EXPECT_EQ(acm.block_available, 904);
    uint64_t consumed = acm.unpacker->bits.bits_consumed();
    EXPECT_GT(consumed, 0u);

    samples second = read_samples(acm, 4096, &delivered);
    EXPECT_EQ(delivered, 904);
    EXPECT_EQ(samples(second.begin(), second.begin() + 904), samples(expected.begin() + 4096, expected.end()));
    // The request goes beyond the end of the file, so the last 4096 - 904 = 3192 places must be
    // zeros.
    EXPECT_EQ(samples(second.begin() + 904, second.end()), samples(4096 - 904, 0));
    EXPECT_EQ(acm.remaining, 0);
    EXPECT_EQ(acm.unpacker->bits.bits_consumed(), consumed); // no second block

    // Reading on at the end is allowed, and gives zeros and a count of 0.
    EXPECT_EQ(read_samples(acm, 16, &delivered), samples(16, 0));
    EXPECT_EQ(delivered, 0);
}

TEST(acm_file, last_block_delivers_only_what_the_count_allows)
{
    // 10000 samples from blocks of 2048: five blocks, of the fifth its first 1808 values.
    temp_dir dir;
    acm_stream stream(9, 4, 10000);
    splitmix64 rng(4);
    stream.add_random(rng, 6);
    std::unique_ptr<sound_file> file = open_sound_file(dir.write("a.acm", stream.writer.data()).c_str(), type_acm);
    ASSERT_TRUE(file);
    // Expected values are made for six whole blocks, more than the count, because the check of the
    // buffer below also covers the part of the fifth block that is never delivered.
    samples expected = stream.expected(6 * 2048);
    EXPECT_EQ(read_all(*file), samples(expected.begin(), expected.begin() + 10000));
    acm_file& acm = as_acm(*file);
    // Four blocks give 8192 samples, and 10000 - 8192 = 1808 come from the fifth. The position
    // stops there, not at the block's end.
    EXPECT_EQ(acm.block_position, 1808);
    EXPECT_EQ(acm.samples_to_unpack, 0);
    // The buffer still holds the fifth block, all of it: the sixth was never unpacked.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(sample_of(acm.block[static_cast<std::size_t>(i)], 9), expected[static_cast<std::size_t>(4 * 2048 + i)]) << i;
}

TEST(acm_file, values_are_shifted_by_levels_and_cut_to_16_bits)
{
    // Each row follows one block through both stages: the filter turns unpacked into
    // reconstructed, and the shift by levels turns that into delivered. In the second row 31 >> 2
    // gives 7 and -1 >> 2 gives -1, where a division would give 0.
    struct shift_case {
        int levels;
        int subblocks;
        block_values unpacked;
        block_values reconstructed; // what the filter makes of them
        samples delivered;
    };
    const shift_case cases[] = {
        {0, 3, {-32768, 7, 32767}, {-32768, 7, 32767}, {-32768, 7, 32767}},
        // The shift is arithmetic: it rounds towards minus infinity.
        {2, 1, {-33, -63, -254, -567}, {-32, -1, 31, 0}, {-8, -1, 7, 0}},
        // 131071 >> 1 is 65535, whose low 16 bits read -1.
        {1, 2, {0, -32768, 32767, -32768}, {1, 32769, -32768, 131071}, {0, 16384, -16384, -1}},
    };
    temp_dir dir;
    for (const shift_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "levels " << c.levels);
        // The filter works in place, so it runs on a copy. Checking its result first proves the
        // middle column of the row, and a mismatch in the delivered samples then points at the
        // shift or the cut to 16 bits.
        block_values check = c.unpacked;
        acm_subband_filter filter(c.levels);
        ASSERT_EQ(filter.allocate_state(), 1);
        filter.reconstruct(check.data(), c.subblocks);
        ASSERT_EQ(check, c.reconstructed);

        // The count is the size of the one block, so the whole row is delivered and no second
        // block is needed.
        acm_stream stream(c.levels, c.subblocks, static_cast<int32_t>(c.delivered.size()));
        stream.add(c.unpacked);
        std::unique_ptr<sound_file> file = open_sound_file(dir.write("a.acm", stream.writer.data()).c_str(), type_acm);
        ASSERT_TRUE(file);
        EXPECT_EQ(read_all(*file), c.delivered);
    }
}

TEST(acm_file, channels_and_rate_change_nothing)
{
    temp_dir dir;
    splitmix64 rng(5);
    acm_stream mono(4, 3, 100, 1, 22050);
    mono.add_random(rng, 3);
    // The stereo stream takes over the mono stream's blocks, so the two files differ only in
    // channels and rate. The count is in samples, not frames: 100 stays 100 with two channels.
    acm_stream stereo(4, 3, 100, 2, 11025);
    for (const block_values& b : mono.blocks)
        stereo.add(b);
    std::unique_ptr<sound_file> a = open_sound_file(dir.write("mono.acm", mono.writer.data()).c_str(), type_acm);
    std::unique_ptr<sound_file> b = open_sound_file(dir.write("stereo.acm", stereo.writer.data()).c_str(), type_acm);
    ASSERT_TRUE(a && b);
    samples from_mono = read_all(*a);
    EXPECT_EQ(from_mono, mono.expected(100));
    EXPECT_EQ(read_all(*b), from_mono);
}

TEST(acm_file, wrong_signature_or_short_header_is_not_an_acm_file)
{
    temp_dir dir;
    acm_stream stream(2, 2, 8);
    bytes good = stream.writer.data();
    bytes wrong = good;
    wrong[3] = 0x02;
    // One wrong byte in the signature, a header that breaks off after 13 bytes, and an empty file
    // must all end in the same refusal.
    const bytes cases[] = {wrong, bytes(good.begin(), good.begin() + 13), bytes{}};
    for (const bytes& content : cases) {
        SCOPED_TRACE(testing::Message() << content.size() << " bytes");
        std::string path = dir.write("x.acm", content);
        {
            // The braces end this capture and its reader before the next pair is made, so each
            // opening is judged by its own output: open(0) fails silently, open(1) with one
            // message.
            diagnostics_capture diagnostics;
            acm_file quiet(path.c_str());
            EXPECT_EQ(quiet.open(0), 0);
            EXPECT_EQ(diagnostics.take(), "");
        }
        diagnostics_capture diagnostics;
        acm_file loud(path.c_str());
        EXPECT_EQ(loud.open(1), 0);
        EXPECT_EQ(diagnostics.take(), std::string("Error: ") + messages::not_acm + ": '" + path + "'\n");
    }
}

TEST(acm_file, unsupported_headers_are_refused)
{
    // A negative count, and a count above 0 with blocks of no values.
    struct refused_case {
        int subblocks;
        int32_t count;
    };
    // With subblocks 0 a block has 0 << 1 = 0 values, so no number of refills could ever supply
    // the one sample that the count promises.
    const refused_case cases[] = {{2, -1}, {2, INT32_MIN}, {0, 1}};
    temp_dir dir;
    for (const refused_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "subblocks " << c.subblocks << " count " << c.count);
        acm_stream stream(1, c.subblocks, c.count);
        std::string path = dir.write("u.acm", stream.writer.data());
        {
            diagnostics_capture diagnostics;
            // A type asked for by name has no fallback: the opener returns nothing and reports one
            // error.
            EXPECT_FALSE(open_sound_file(path.c_str(), type_acm));
            EXPECT_EQ(diagnostics.take(), std::string("Error: ") + messages::unsupported_acm + ": '" + path + "'\n");
        }
        diagnostics_capture diagnostics;
        // With type_auto the same file falls back to raw 16-bit samples, and the warning is due to
        // the .acm extension of the path.
        std::unique_ptr<sound_file> raw = open_sound_file(path.c_str(), type_auto);
        ASSERT_TRUE(raw);
        EXPECT_STREQ(raw->info().type, "RAW16");
        EXPECT_EQ(diagnostics.take(), "Warning: The name says ACM, but the file is read as raw samples: '" + path + "'\n");
    }
}

TEST(acm_file, no_rows_and_no_samples_is_an_empty_file)
{
    temp_dir dir;
    // Blocks of no values are accepted here, unlike in the refused headers, because a count of 0
    // never asks for a refill.
    acm_stream stream(3, 0, 0);
    std::unique_ptr<sound_file> file = open_sound_file(dir.write("e.acm", stream.writer.data()).c_str(), type_acm);
    ASSERT_TRUE(file);
    int delivered = -1;
    EXPECT_EQ(read_samples(*file, 4, &delivered), samples(4, 0));
    EXPECT_EQ(delivered, 0);
}

TEST(acm_file, invalid_fill_code_stops_the_read_and_the_next_read_goes_on_behind_it)
{
    temp_dir dir;
    splitmix64 rng(6);
    acm_stream stream(1, 2, 12);
    stream.add_random(rng, 1);
    // This block goes straight to the writer and not through the stream's own add, so the expected
    // samples leave it out. With levels 1 a row has two columns, so column 1 is the last, and the
    // good blocks begin where the failed decode stops.
    stream.writer.block(15, 1, {1, 2, 3, 4}, {16, 28}); // fails in column 1
    stream.add_random(rng, 2);
    std::unique_ptr<sound_file> file = open_sound_file(dir.write("f.acm", stream.writer.data()).c_str(), type_acm);
    ASSERT_TRUE(file);
    samples expected = stream.expected(12);

    int delivered = 0;
    samples first = read_samples(*file, 10, &delivered);
    // The read asks for 10 and gets the 4 values of the first block. The failed block costs no
    // samples, so remaining is 12 - 4 = 8 and the last two blocks can still fill the count.
    EXPECT_EQ(delivered, 4);
    EXPECT_EQ(samples(first.begin(), first.begin() + 4), samples(expected.begin(), expected.begin() + 4));
    EXPECT_EQ(samples(first.begin() + 4, first.end()), samples(6, 0));
    EXPECT_EQ(file->remaining, 8);

    samples second = read_samples(*file, 10, &delivered);
    EXPECT_EQ(delivered, 8);
    EXPECT_EQ(samples(second.begin(), second.begin() + 8), samples(expected.begin() + 4, expected.end()));
    EXPECT_EQ(file->remaining, 0);
}

TEST(acm_file, stream_ending_early_goes_on_with_zero_blocks)
{
    temp_dir dir;
    splitmix64 rng(7);
    acm_stream stream(2, 3, 50);
    // One block of 12 values for a count of 50: the other 38 samples must come from blocks that
    // the reader takes as zeros when the data runs out.
    stream.add_random(rng, 1);
    std::unique_ptr<sound_file> file = open_sound_file(dir.write("s.acm", stream.writer.data()).c_str(), type_acm);
    ASSERT_TRUE(file);
    samples all = read_all(*file);
    EXPECT_EQ(all, stream.expected(50));
    // Zero blocks still pass through the filter, which carries values over from the block before.
    // Without this check the test could not tell such blocks from plain silence.
    EXPECT_NE(samples(all.begin() + 12, all.begin() + 24), samples(12, 0)); // the carried pairs show
    EXPECT_EQ(file->remaining, 0);
}

TEST(acm_file, read_error_delivers_the_blocks_before_it_then_ends_the_file_with_one_report)
{
    // Blocks of about 2.5 KB, over more than one read-ahead of the input stream. The stream
    // reads up to read_size bytes at a time, so a read that fails shows in the block that the
    // unpacker holds when it needs that read: the first block for an error inside the first
    // read-ahead, else the block across the first read-ahead's end, which the error lies in.
    constexpr int levels = 3;
    constexpr int subblocks = 256;
    // 256 << 3 is 2048 values a block, so 130 blocks make 266240 samples.
    constexpr int block_size = subblocks << levels;
    constexpr int block_count = 130;
    splitmix64 rng(21);
    acm_stream stream(levels, subblocks, block_count * block_size);
    std::vector<int64_t> block_end; // bit offset behind each block
    for (int b = 0; b < block_count; ++b) {
        stream.add_random(rng, 1);
        block_end.push_back(stream.writer.bits.bit_count());
    }
    const bytes data = stream.writer.data();
    const auto read_size = static_cast<int64_t>(input_stream::read_size);
    // The error of the last case lies 10 bytes behind the first read-ahead, so the file must reach
    // well beyond it.
    ASSERT_GT(static_cast<int64_t>(data.size()), read_size + 10000);
    int across = 0; // the block across the first read-ahead's end
    // The loop passes over the blocks that end within the first read-ahead. The index where it
    // stops is therefore also the number of whole blocks before the error, which the last case
    // expects to be delivered.
    while (block_end[static_cast<std::size_t>(across)] <= 8 * read_size)
        ++across;
    ASSERT_GT(across, 0);
    // The block must start at least 64 bytes before the boundary and end more than 64 bytes behind
    // it, so that the error at read_size + 10 falls inside this block and not in a neighbour.
    ASSERT_LT(block_end[static_cast<std::size_t>(across) - 1], 8 * (read_size - 64));
    ASSERT_GT(block_end[static_cast<std::size_t>(across)], 8 * (read_size + 64));
    const samples expected = stream.expected(block_count * block_size);

    struct error_case {
        const char* name;
        int64_t error_at;
        int blocks_delivered;
    };
    const error_case cases[] = {
        {"right behind the header", acm_header_size, 0},
        {"inside the first block", acm_header_size + 100, 0},
        {"inside a later block of the first read-ahead", 20000, 0},
        {"in the block across the first read-ahead's end", read_size + 10, across},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        const memory_file failing = memory_file_of("failing.acm", data, c.error_at);
        diagnostics_capture diagnostics;
        std::unique_ptr<sound_file> file;
        {
            // The guard covers only the opening. The reads below use the file already opened and
            // still meet its error.
            memory_files_guard seam(failing);
            file = open_sound_file(failing.path, type_acm);
        }
        ASSERT_TRUE(file);
        // The header lies before each error position, so opening succeeds and reports nothing,
        // even when the error is right behind it.
        EXPECT_EQ(diagnostics.take(), "");

        samples all = read_all(*file);
        auto wanted = static_cast<std::size_t>(c.blocks_delivered) * block_size;
        ASSERT_EQ(all.size(), wanted);
        EXPECT_TRUE(std::equal(all.begin(), all.end(), expected.begin()));
        // After the error remaining drops to 0 although most of the count is undelivered, which
        // ends loops such as read_all. The end alone looks like a normal one; read_error tells
        // them apart.
        EXPECT_EQ(file->remaining, 0);
        EXPECT_EQ(file->read_error, EIO);
        int delivered = -1;
        EXPECT_EQ(read_samples(*file, 10, &delivered), samples(10, 0));
        EXPECT_EQ(delivered, 0);
        // The capture is taken after the extra read as well, so a second report from reading on
        // after the failure would show here.
        EXPECT_EQ(diagnostics.take(), "Error: Input/output error: 'failing.acm'\n");
    }
}
