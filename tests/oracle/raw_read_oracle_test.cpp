// The raw reader with its read-ahead buffer against a plain reader, its oracle: the same
// samples, zeros, counts and remaining for every pattern of read calls.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/raw_file.h"
#include "formats/wav_file.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"
#include "tests/support/new_object.h"

namespace {

// The plain reader: one fread per read, straight into the caller's array, 8-bit bytes widened
// in place from the last one down; behind the first short read only zeros follow, up to the
// length.
struct plain_reader {
    std::FILE* file;
    bool is_16bit;
    int64_t remaining;
    bool ended = false;

    int read(int16_t* buffer, int count)
    {
        int wanted = remaining < count ? static_cast<int>(remaining) : count;
        if (wanted < 0)
            wanted = 0;
        int got = 0;
        if (wanted > 0 && !ended) {
            got = static_cast<int>(std::fread(buffer, is_16bit ? 2 : 1, static_cast<std::size_t>(wanted), file));
            if (is_16bit && std::endian::native == std::endian::big) {
                for (int i = 0; i < got; ++i) {
                    auto word = static_cast<uint16_t>(buffer[i]);
                    buffer[i] = static_cast<int16_t>(static_cast<uint16_t>(word << 8 | word >> 8));
                }
            }
            if (!is_16bit) {
                const unsigned char* raw = reinterpret_cast<const unsigned char*>(buffer);
                for (int i = got - 1; i >= 0; --i)
                    buffer[i] = static_cast<int16_t>(static_cast<uint16_t>((raw[i] ^ 0x80) << 8));
            }
        }
        if (got < count)
            std::memset(buffer + got, 0, static_cast<std::size_t>(count - got) * sizeof(int16_t));
        if (got < wanted)
            ended = true;
        remaining -= wanted;
        return wanted;
    }
};

bytes random_bytes(std::size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    bytes out(count);
    for (unsigned char& c : out)
        c = static_cast<unsigned char>(random());
    return out;
}

// What a case's file is: raw 16-bit, raw 8-bit, or WAV with 16- or 8-bit data behind a header.
enum class kind { raw16, raw8, wav16, wav8 };

struct file_case {
    const char* name;
    kind type;
    std::size_t data_bytes;         // bytes of samples written
    uint32_t fmt_size = 16;         // WAV: fmt body size (17 puts the data at an odd offset)
    int64_t declared_extra = 0;     // WAV: the data chunk claims this many bytes more than written
    std::size_t trailing_bytes = 0; // WAV: bytes after the data that are never samples
    std::size_t cut_to = SIZE_MAX;  // file size after open, before the first read (cut short)
};

// Larger than one refill, with odd remainders, so that words straddle refills.
const std::size_t big = 2 * input_stream::read_size + 4097;

const file_case cases[] = {
    {"raw16 empty", kind::raw16, 0},
    {"raw16 one byte", kind::raw16, 1},
    {"raw16 five bytes", kind::raw16, 5},
    {"raw16 odd size", kind::raw16, 2001},
    {"raw16 several refills, odd", kind::raw16, big},
    {"raw16 exactly one refill", kind::raw16, input_stream::read_size},
    {"raw8 empty", kind::raw8, 0},
    {"raw8 odd size", kind::raw8, 2001},
    {"raw8 several refills", kind::raw8, big},
    {"raw16 cut short after open", kind::raw16, 40000, 16, 0, 0, 15001},
    {"raw16 cut to nothing after open", kind::raw16, 40000, 16, 0, 0, 0},
    {"raw8 cut short after open", kind::raw8, 40000, 16, 0, 0, 20777},
    {"wav16 cut short after open", kind::wav16, big, 17, 0, 0, 9001},
    {"wav16 at offset 44", kind::wav16, big},
    {"wav16 at odd offset 45", kind::wav16, big, 17},
    {"wav16 odd data size at odd offset", kind::wav16, 3001, 17},
    {"wav16 with bytes after the data", kind::wav16, 2000, 16, 0, 333},
    {"wav16 claims more than it holds", kind::wav16, 2001, 16, 1000},
    {"wav16 claims more, several refills", kind::wav16, big, 18, 5000},
    {"wav8 at odd offset", kind::wav8, 3001, 17},
    {"wav8 claims more than it holds", kind::wav8, 3001, 16, 77},
};

// Writes the case's file; returns its path and the offset of its first sample.
std::string write_case(const temp_dir& dir, const file_case& c, long& data_offset)
{
    bytes data = random_bytes(c.data_bytes, static_cast<uint32_t>(c.data_bytes + c.fmt_size));
    if (c.type == kind::raw16 || c.type == kind::raw8) {
        data_offset = 0;
        return dir.write("input.raw", data);
    }
    wav_layout layout;
    layout.fmt_size = c.fmt_size;
    layout.bits_per_sample = c.type == kind::wav16 ? 16 : 8;
    layout.data_size = static_cast<int64_t>(c.data_bytes) + c.declared_extra;
    bytes file = wav_bytes(data, layout);
    data_offset = static_cast<long>(file.size() - data.size());
    bytes trailer = random_bytes(c.trailing_bytes, 5);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return dir.write("input.wav", file);
}

std::unique_ptr<raw_file> open_fast(const std::string& path, kind type)
{
    std::unique_ptr<raw_file> reader;
    if (type == kind::raw16 || type == kind::raw8)
        reader = new_object<raw_file>(path.c_str(), type == kind::raw16 ? 16 : 8);
    else
        reader = new_object<wav_file>(path.c_str());
    if (!reader->open(1))
        reader.reset();
    return reader;
}

// How the fast reader is called: read alone, read_view alone, or the two in turn.
enum class call_kind { read, view, both };

// Reads the case's file with both readers, each call with the next count of the pattern (the
// pattern repeats), until both are exhausted, and compares every result. A view must show what
// read delivers, and one lent from the reader's memory leaves the caller's array untouched.
// Adds the number of samples lent to *lent_total when it is given.
void expect_same_reads(const file_case& c, const std::vector<int>& pattern, call_kind how = call_kind::read,
                       int64_t* lent_total = nullptr)
{
    temp_dir dir;
    long data_offset = 0;
    std::string path = write_case(dir, c, data_offset);
    std::unique_ptr<raw_file> fast = open_fast(path, c.type);
    ASSERT_TRUE(fast) << c.name;
    // The plain reader reads its own stream from the first sample on: the fast reader's open has
    // read no further than the header.
    EXPECT_EQ(fast->stream.position(), data_offset) << c.name;
    std::unique_ptr<std::FILE, stream_close> plain_file(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(plain_file) << c.name;
    ASSERT_EQ(std::fseek(plain_file.get(), data_offset, SEEK_SET), 0) << c.name;
    plain_reader plain{plain_file.get(), fast->info().bits != 8, fast->remaining};
    if (c.cut_to != SIZE_MAX)
        std::filesystem::resize_file(path, c.cut_to);

    constexpr int16_t untouched = 0x5a5a;
    constexpr int guard = 8;
    int max_count = 0;
    for (int n : pattern)
        max_count = std::max(max_count, n);
    std::vector<int16_t> fast_buffer(static_cast<std::size_t>(max_count + guard));
    std::vector<int16_t> plain_buffer(fast_buffer.size());
    int calls = 0;
    int empty_reads = 0;
    int64_t lent = 0;
    for (std::size_t at = 0; empty_reads < 2; ++at, ++calls) {
        int count = pattern[at % pattern.size()];
        std::fill(fast_buffer.begin(), fast_buffer.end(), untouched);
        std::fill(plain_buffer.begin(), plain_buffer.end(), untouched);
        bool view = how == call_kind::view || (how == call_kind::both && at % 2 == 1);
        const int16_t* samples = fast_buffer.data();
        int fast_got = view ? fast->read_view(fast_buffer.data(), count, samples)
                            : fast->read(fast_buffer.data(), count);
        int plain_got = plain.read(plain_buffer.data(), count);
        ASSERT_EQ(fast_got, plain_got) << c.name << ", call " << calls << ", count " << count;
        ASSERT_EQ(fast->remaining, plain.remaining) << c.name << ", call " << calls;
        if (samples != fast_buffer.data()) {
            lent += fast_got;
            for (int16_t entry : fast_buffer)
                ASSERT_EQ(entry, untouched) << c.name << ": a lent view wrote into the array";
            std::copy(samples, samples + count, fast_buffer.begin());
        }
        ASSERT_EQ(fast_buffer, plain_buffer) << c.name << ", call " << calls << ", count " << count;
        for (int i = std::max(count, 0); i < max_count + guard; ++i)
            ASSERT_EQ(fast_buffer[static_cast<std::size_t>(i)], untouched) << c.name << ": wrote past count";
        if (plain.remaining == 0 && count > 0)
            ++empty_reads;
        ASSERT_LT(calls, 10'000'000) << c.name << ": the reader never ends";
    }
    if (lent_total)
        *lent_total += lent;
}

TEST(raw_read_oracle, matches_plain_reader_for_fixed_counts)
{
    for (const file_case& c : cases)
        for (int count : {1, 2, 3, 7, 64, 1000, 4095, 4096, 4097, 100000, 300000})
            expect_same_reads(c, {count});
}

TEST(raw_read_oracle, matches_plain_reader_for_mixed_counts_with_zero_and_negative)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> small(-2, 40);
    std::uniform_int_distribution<int> large(0, 70000);
    std::vector<int> pattern;
    for (int i = 0; i < 200; ++i)
        pattern.push_back(i % 5 == 0 ? large(random) : small(random));
    for (const file_case& c : cases)
        expect_same_reads(c, pattern);
}

TEST(raw_read_oracle, matches_plain_reader_for_every_count_on_a_small_file)
{
    const file_case small_cases[] = {
        {"raw16 odd", kind::raw16, 601},
        {"raw8", kind::raw8, 300},
        {"wav16 odd offset, claims more", kind::wav16, 601, 17, 41},
        {"raw16 cut short", kind::raw16, 6000, 16, 0, 0, 4333},
    };
    for (const file_case& c : small_cases)
        for (int count = 0; count <= 310; ++count)
            expect_same_reads(c, {count, count + 1});
}

TEST(raw_read_oracle, views_match_plain_reader_alone_and_between_reads)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> any(-2, 9000);
    std::vector<int> mixed;
    for (int i = 0; i < 100; ++i)
        mixed.push_back(any(random));
    for (const file_case& c : cases) {
        for (int count : {1, 7, 4095, 4096, 4097, 100000})
            expect_same_reads(c, {count}, call_kind::view);
        expect_same_reads(c, mixed, call_kind::view);
        expect_same_reads(c, mixed, call_kind::both);
        expect_same_reads(c, {4096}, call_kind::both);
    }
}

TEST(raw_read_oracle, views_are_lent_only_for_16_bit_words_at_even_addresses)
{
    struct lending_case {
        file_case file;
        bool lends;
    };
    const lending_case lending_cases[] = {
        {{"raw16", kind::raw16, big}, true},
        {{"wav16 at offset 44", kind::wav16, big}, true},
        {{"wav16 at odd offset 45", kind::wav16, big, 17}, false},
        {{"raw8", kind::raw8, big}, false},
        {{"wav8", kind::wav8, big}, false},
    };
    for (const lending_case& c : lending_cases) {
        int64_t lent = 0;
        expect_same_reads(c.file, {4096}, call_kind::view, &lent);
        if (c.lends && std::endian::native == std::endian::little) {
            // All but the passes that straddle a refill and the last, short one.
            EXPECT_GT(lent, static_cast<int64_t>(big / 2) - 4 * 4096) << c.file.name;
        } else {
            EXPECT_EQ(lent, 0) << c.file.name;
        }
    }
}

} // namespace
