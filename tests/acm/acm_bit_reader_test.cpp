// The ACM bit reader alone, over memory streams: the stream's bits lowest bit first at every
// offset, across the read-ahead's refills, zeros behind the end, the counts, and a read error.
#include "acm/acm_bit_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/memory_stream.h"
#include "tests/support/random.h"

namespace {

constexpr int64_t read_size = static_cast<int64_t>(input_stream::read_size);

// n (0..64) bits of data from bit at on, lowest bit of each byte first; only the first
// `readable` bytes count, the bits behind them are 0.
uint64_t reference_bits(const bytes& data, uint64_t readable, uint64_t at, int n)
{
    uint64_t value = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t bit = at + static_cast<uint64_t>(i);
        if (bit / 8 < readable)
            value |= static_cast<uint64_t>(data[bit / 8] >> (bit % 8) & 1) << i;
    }
    return value;
}

bytes random_bytes(std::size_t size, uint64_t seed)
{
    splitmix64 rng(seed);
    bytes out(size);
    for (unsigned char& b : out)
        b = static_cast<unsigned char>(rng.next());
    return out;
}

struct bit_case {
    const char* name;
    int64_t size;      // bytes in the stream
    int64_t skipped;   // bytes read from the stream before the reader starts, as a header would be
    int64_t error_at;  // offset at which a read fails; -1 for none
    int64_t fine_from; // a byte offset around which the walk goes one bit at a time, looking at
                       // the window before each; -1 for none
};

// 64 bytes on either side of fine_from.
constexpr int64_t fine_reach = 64;

const bit_case bit_cases[] = {
    {"empty stream", 0, 0, -1, -1},
    {"one byte", 1, 0, -1, 0},
    {"seven bytes, never a whole word ahead", 7, 0, -1, 0},
    {"a few hundred bytes", 301, 0, -1, 150},
    {"behind a 14-byte header", 300, 14, -1, 14},
    {"across two refills of the read-ahead", 2 * read_size + 77, 0, -1, read_size},
    {"behind a header, across a refill", read_size + 1000, 14, -1, read_size},
    {"read error at offset 0", 100, 0, 0, 0},
    {"read error inside the first read-ahead", 5000, 0, 3001, 3001},
    {"read error behind a header", 5000, 14, 14, 14},
    {"read error where the second read-ahead starts", 2 * read_size, 0, read_size, read_size},
    {"read error inside the second read-ahead", read_size + 5000, 14, read_size + 123, read_size + 123},
    {"read error behind the last byte", 100, 0, 100, 100},
};

// Walks the whole stream and 700 bits behind its end in random steps: takes of 1..16 bits, and
// looks at the window after a refill of 1..56 followed by consuming part or all of it.
void walk(const bit_case& c)
{
    const bytes data = random_bytes(static_cast<std::size_t>(c.size), static_cast<uint64_t>(c.size) * 31 + 7);
    memory_stream input(data, c.error_at);
    ASSERT_TRUE(input.opened);
    input_stream& stream = input.stream;
    std::vector<unsigned char> header(static_cast<std::size_t>(c.skipped));
    ASSERT_EQ(stream.read(header.data(), header.size()), header.size());

    // A read that reaches error_at fails, also one that asks for bytes behind the last one.
    const bool fails = c.error_at >= 0 && c.error_at <= c.size;
    const auto readable = static_cast<uint64_t>(fails ? c.error_at : c.size);
    const uint64_t first = 8 * static_cast<uint64_t>(c.skipped); // stream bit of the reader's bit 0
    const uint64_t last_bit = 8 * readable;                       // stream bits below it are the file's
    const uint64_t fine_low = c.fine_from < 0 ? 0 : 8 * static_cast<uint64_t>(c.fine_from > fine_reach ? c.fine_from - fine_reach : 0);
    const uint64_t fine_high = c.fine_from < 0 ? 0 : 8 * static_cast<uint64_t>(c.fine_from + fine_reach);

    acm_bit_reader bits(stream);
    splitmix64 rng(static_cast<uint64_t>(c.size) + 99);
    uint64_t at = first; // the stream bit that comes next
    auto expect_window = [&](int need, std::size_t ahead) {
        ASSERT_GE(bits.count, need);
        ASSERT_LE(bits.count, 64);
        if (ahead >= 8) {
            ASSERT_GE(bits.count, 56);
        }
        uint64_t valid = bits.count < 64 ? (uint64_t{1} << bits.count) - 1 : ~uint64_t{0};
        ASSERT_EQ(bits.window & valid, reference_bits(data, readable, at, bits.count)) << "at bit " << at;
        // Above count: 0, or the stream's own next bits.
        if (bits.count < 64) {
            uint64_t above = bits.window >> bits.count;
            ASSERT_EQ(above & ~reference_bits(data, readable, at + static_cast<uint64_t>(bits.count), 64 - bits.count), 0u)
                << "at bit " << at;
        }
    };
    while (at < last_bit + 700) {
        if (at >= fine_low && at < fine_high) {
            std::size_t ahead = stream.available();
            bits.refill(56);
            ASSERT_NO_FATAL_FAILURE(expect_window(56, ahead));
            ASSERT_EQ(bits.take_bits(1), reference_bits(data, readable, at, 1)) << "at bit " << at;
            at += 1;
        } else if (int step = rng.between(0, 3); step <= 1) {
            int n = rng.between(1, 16);
            ASSERT_EQ(bits.take_bits(n), reference_bits(data, readable, at, n)) << "at bit " << at << ", " << n << " bits";
            at += static_cast<uint64_t>(n);
        } else {
            int need = rng.between(1, 56);
            std::size_t ahead = stream.available();
            bits.refill(need);
            ASSERT_NO_FATAL_FAILURE(expect_window(need, ahead));
            int n = 0;
            if (step == 2) {
                n = rng.between(0, bits.count < 63 ? bits.count : 63);
                bits.consume(n);
            } else {
                n = bits.count;
                bits.consume(n, n < 64 ? bits.window >> n : 0);
            }
            at += static_cast<uint64_t>(n);
        }
        ASSERT_EQ(bits.bits_consumed(), at - first);
        ASSERT_EQ(bits.past_end(), at > last_bit) << "at bit " << at;
        if (at > last_bit && fails) {
            ASSERT_EQ(stream.error(), EIO) << "zero bits came before the error was seen, at bit " << at;
        }
    }
    EXPECT_EQ(stream.error(), fails ? EIO : 0);
    EXPECT_EQ(stream.ended(), !fails);
}

} // namespace

TEST(acm_bit_reader, gives_the_stream_bits_lowest_first_then_zeros)
{
    for (const bit_case& c : bit_cases) {
        SCOPED_TRACE(c.name);
        walk(c);
    }
}
