// The raw reader: widening, zero-filling, remaining, and files that end early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/messages.h"
#include "formats/raw_file.h"
#include "formats/open_sound_file.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace {

// The reads checked here expect other values, so an entry that read skips shows up as 21845
// instead of a sample or a zero.
constexpr int16_t filler = 0x5555; // marks entries that read must overwrite

// Returns the count entries that read left in the array and puts its return value in delivered.
// The array has one entry more than read is told of; that guard must still hold the filler
// afterwards and is dropped before the return.
std::vector<int16_t> read_block(sound_file& file, int count, int& delivered)
{
    // With count 0 the guard still gives read a valid pointer to one entry.
    std::vector<int16_t> buffer(static_cast<std::size_t>(count) + 1, filler);
    delivered = file.read(buffer.data(), count);
    EXPECT_EQ(buffer.back(), filler) << "read wrote past count";
    buffer.pop_back();
    return buffer;
}

// One file's bytes, the type it is opened as, and the type name and samples expected of it. The
// length of samples is also the expected length of the file.
struct raw_case {
    const char* name;
    bytes content;
    file_type type;
    const char* type_name;
    std::vector<int16_t> samples;
};

TEST(raw_file, delivers_samples_and_zero_fills_the_rest)
{
    // An 8-bit byte b becomes (b - 128) * 256, so 127 gives -256 and 255 gives 32512. The 16-bit
    // bytes 34 12 make 0x1234, which is 4660, and 00 80 make -32768.
    const raw_case cases[] = {
        {"8-bit widening", {0, 127, 128, 255}, type_raw8, "RAW8", {-32768, -256, 0, 32512}},
        {"16-bit little-endian", {0x34, 0x12, 0x00, 0x80}, type_raw16, "RAW16", {4660, -32768}},
        {"odd last byte is no sample", {1, 0, 2, 0, 3}, type_raw16, "RAW16", {1, 2}},
        {"empty 16-bit", {}, type_raw16, "RAW16", {}},
        {"empty 8-bit", {}, type_raw8, "RAW8", {}},
    };
    temp_dir dir;
    for (const raw_case& c : cases) {
        // Each case reuses the one name; the previous reader is gone by then, as it lives only for
        // one pass of the loop.
        std::string path = dir.write("case.raw", c.content);
        std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), c.type);
        ASSERT_TRUE(file) << c.name;
        EXPECT_STREQ(file->info().type, c.type_name) << c.name;
        EXPECT_EQ(file->info().length, static_cast<int64_t>(c.samples.size())) << c.name;
        EXPECT_EQ(file->remaining, file->info().length) << c.name;
        int delivered = -1;
        std::vector<int16_t> got = read_block(*file, 4096, delivered);
        EXPECT_EQ(delivered, static_cast<int>(c.samples.size())) << c.name;
        std::vector<int16_t> expected = c.samples;
        // The expected block is the samples followed by zeros up to the 4096 asked for.
        expected.resize(4096, 0);
        EXPECT_EQ(got, expected) << c.name;
        EXPECT_EQ(file->remaining, 0) << c.name;
        // An exhausted file delivers nothing and still writes the whole array.
        got = read_block(*file, 4096, delivered);
        EXPECT_EQ(delivered, 0) << c.name;
        EXPECT_EQ(got, std::vector<int16_t>(4096, 0)) << c.name;
        EXPECT_EQ(read_block(*file, 1, delivered), std::vector<int16_t>{0}) << c.name;
        EXPECT_EQ(file->remaining, 0) << c.name;
    }
}

TEST(raw_file, reads_in_steps_and_counts_remaining)
{
    temp_dir dir;
    bytes content;
    for (int i = 0; i < 10; ++i)
        put_le16(content, static_cast<uint32_t>(i + 1));
    std::string path = dir.write("ten.raw", content);
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_raw16);
    ASSERT_TRUE(file);
    int delivered = -1;
    EXPECT_EQ(read_block(*file, 0, delivered), std::vector<int16_t>{});
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(file->remaining, 10);
    EXPECT_EQ(read_block(*file, 3, delivered), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(file->remaining, 7);
    EXPECT_EQ(read_block(*file, 1, delivered), std::vector<int16_t>{4});
    EXPECT_EQ(file->remaining, 6);
    // Eight are asked for and six are left, so the count is 6 and the last two entries are zeros.
    std::vector<int16_t> rest = read_block(*file, 8, delivered);
    EXPECT_EQ(delivered, 6);
    EXPECT_EQ(rest, (std::vector<int16_t>{5, 6, 7, 8, 9, 10, 0, 0}));
    EXPECT_EQ(file->remaining, 0);
}

TEST(raw_file, a_full_8bit_block_is_widened_whole)
{
    temp_dir dir;
    bytes content(4096);
    // Since 7 is odd, each run of 256 entries holds every byte value once, so the block covers the
    // whole 8-bit range 16 times.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<unsigned char>(i * 7 + 3);
    std::string path = dir.write("full.raw", content);
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_raw8);
    ASSERT_TRUE(file);
    int delivered = -1;
    std::vector<int16_t> got = read_block(*file, 4096, delivered);
    ASSERT_EQ(delivered, 4096);
    for (std::size_t i = 0; i < content.size(); ++i)
        ASSERT_EQ(got[i], static_cast<int16_t>((content[i] - 128) * 256)) << "entry " << i;
}

TEST(raw_file, a_file_cut_short_after_open_delivers_zeros_up_to_its_length)
{
    temp_dir dir;
    // It must be in place before the reads, since the final check compares all the text captured
    // from here on.
    diagnostics_capture capture;
    std::string path = dir.write("cut.raw", bytes(1 << 20, 1));
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_raw16);
    ASSERT_TRUE(file);
    // 1048576 bytes make 524288 samples, and this length stands although the file shrinks below.
    ASSERT_EQ(file->info().length, 1 << 19);
    write_file(path, bytes(100001, 1)); // 50000 whole samples and half of one remain
    // Every read delivers all it is asked for: the samples still there, then zeros.
    std::vector<int16_t> all;
    int delivered = 0;
    // That takes 128 reads of 4096. The first twelve give 49152 samples, and the thirteenth holds
    // the last 848 followed by 3248 zeros.
    while (file->remaining > 0) {
        int64_t before = file->remaining;
        std::vector<int16_t> got = read_block(*file, 4096, delivered);
        // A wrong count ends the test here, before it is used to copy from got.
        ASSERT_EQ(delivered, std::min<int64_t>(4096, before));
        all.insert(all.end(), got.begin(), got.begin() + delivered);
    }
    ASSERT_EQ(all.size(), std::size_t{1} << 19);
    // Two bytes of 1 make 0x0101, and index 49999 is the last whole sample.
    EXPECT_EQ(all[49999], 0x0101);
    EXPECT_EQ(all[50000], 0) << "a partial element is no sample";
    EXPECT_TRUE(std::all_of(all.begin() + 50000, all.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(read_block(*file, 4096, delivered), std::vector<int16_t>(4096, 0));
    EXPECT_EQ(delivered, 0);
    // Once, at the early end, and not again.
    EXPECT_EQ(capture.take(), "Warning: " + std::string(messages::ends_early) + ": '" + path + "'\n");
}

} // namespace
