// The offset search and the streams at an offset: the FFT size, ties and near-ties decided by exact
// sums, signals that have no offset, and a stream that serves
// its held prefix and then the rest of its file whatever is left out, wide samples at their own
// resolution, through the prefix that the search of a wide pair holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compare/aligned_file.h"
#include "compare/alignment.h"
#include "compare/offsets.h"
#include "compare/passes.h"
#include "tests/support/random.h"

namespace {

// True when n has no prime factor above 5.
bool is_smooth(int64_t n)
{
    for (int64_t p : {2, 3, 5})
        while (n % p == 0)
            n /= p;
    return n == 1;
}

TEST(smooth_size, is_the_least_smooth_multiple_of_4_from_n)
{
    const int64_t cases[][2] = {
        {0, 4}, {1, 4}, {4, 4}, {5, 8}, {9, 12}, {13, 16}, {21, 24}, {61, 64}, {97, 100},
        {529200, 540000}, {int64_t{1} << 62, int64_t{1} << 62}, {(int64_t{1} << 62) + 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(smooth_size(c[0]), c[1]) << c[0];
    // Against a plain search upwards.
    for (int64_t n = 1; n < 3000; n += 7) {
        int64_t m = std::max<int64_t>(n, 4);
        while (m % 4 != 0 || !is_smooth(m))
            ++m;
        ASSERT_EQ(smooth_size(n), m) << n;
    }
}

// A signal of length frames, zero but for the given (frame, value) pairs.
std::vector<int32_t> impulses(int64_t frames, std::vector<std::pair<int64_t, int32_t>> at)
{
    std::vector<int32_t> signal(static_cast<std::size_t>(frames), 0);
    for (auto [frame, value] : at)
        signal[static_cast<std::size_t>(frame)] = value;
    return signal;
}

TEST(wide_to_double, rounds_to_the_nearest_double_of_either_sign)
{
    constexpr uint64_t all = UINT64_MAX;
    struct wide_case {
        const char* name;
        int64_t high;
        uint64_t low;
        double value;
    };
    const wide_case cases[] = {
        {"0", 0, 0, 0.0},
        {"-1", -1, all, -1.0},
        {"-5", -1, all - 4, -5.0},
        {"2^64 - 1, one word", 0, all, 0x1p64},
        {"2^64", 1, 0, 0x1p64},
        {"-2^64", -1, 0, -0x1p64},
        {"-2^63", -1, uint64_t{1} << 63, -0x1p63},
        {"-(2^64 + 1)", -2, all, -0x1p64},
        {"2^127 - 1", INT64_MAX, all, 0x1p127},
        {"-(2^127 - 1)", INT64_MIN, 1, -0x1p127},
        {"-2^127", INT64_MIN, 0, -0x1p127},
        // At 2^64 a double steps by 2^12: half a step is a tie, which goes to the even one.
        {"2^64 + 2^11, a tie down", 1, 1 << 11, 0x1p64},
        {"2^64 + 2^11 + 1, above the tie", 1, (1 << 11) + 1, 0x1p64 + 0x1p12},
        {"2^64 + 3 * 2^11, a tie up", 1, 3 << 11, 0x1p64 + 0x1p13},
        {"-(2^64 + 2^11 + 1)", -2, all - (1 << 11), -(0x1p64 + 0x1p12)},
        // The bit that breaks the tie is one of those shifted out of the low word.
        {"2^65 + 2^12 + 1", 2, (1 << 12) + 1, 0x1p65 + 0x1p13},
        {"2^65 + 2^12, a tie down", 2, 1 << 12, 0x1p65},
        {"2^100 + 2^47 + 1", int64_t{1} << 36, (uint64_t{1} << 47) + 1, 0x1p100 + 0x1p48},
        {"-(2^100 + 2^47 + 1)", -(int64_t{1} << 36) - 1, all - (uint64_t{1} << 47), -(0x1p100 + 0x1p48)},
        {"2^100 + 2^47 - 1, below the tie", int64_t{1} << 36, (uint64_t{1} << 47) - 1, 0x1p100},
        {"2^126 + 2^73, a tie down", (int64_t{1} << 62) + (int64_t{1} << 9), 0, 0x1p126},
        {"2^126 + 2^73 + 1", (int64_t{1} << 62) + (int64_t{1} << 9), 1, 0x1p126 + 0x1p74},
    };
    for (const wide_case& c : cases)
        EXPECT_EQ(wide_to_double(c.high, c.low), c.value) << c.name;
}

TEST(wide_to_double, matches_the_compilers_conversion_of_128_bit_integers)
{
    __extension__ typedef __int128 wide;
    __extension__ typedef unsigned __int128 unsigned_wide;
    uint64_t state = 0x123456789abcdefULL;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    for (int i = 0; i < 100000; ++i) {
        // Values of every width, with long runs of ones and zeros where ties and carries lie.
        int bits = static_cast<int>(next() >> 58);
        uint64_t high = bits == 0 ? 0 : next() >> (64 - bits);
        uint64_t low = i % 3 == 0 ? next() : i % 3 == 1 ? next() & ~uint64_t{0x7ff} : next() | 0x7ff;
        if (next() & 1)
            high = ~high;
        wide value = static_cast<wide>((static_cast<unsigned_wide>(high) << 64) | low);
        ASSERT_EQ(wide_to_double(static_cast<int64_t>(high), low), static_cast<double>(value))
            << std::hex << high << " " << low;
    }
}

TEST(find_alignment, ties_go_to_the_smallest_magnitude_then_to_the_later_second_file)
{
    // Exact ties, and a difference of 1 in 2^60 that no FFT of doubles resolves, which the exact
    // sums decide against the order of ties.
    constexpr int32_t big = 1 << 30;
    struct tie_case {
        const char* name;
        std::vector<int32_t> first, second;
        int64_t range, offset;
        double correlation;
    };
    const tie_case cases[] = {
        {"-3 and +3 tie: +3", impulses(101, {{50, 1}}), impulses(101, {{47, 1}, {53, 1}}), 10, 3, std::sqrt(0.5)},
        {"-2 and +3 tie: -2", impulses(101, {{50, 1}}), impulses(101, {{48, 1}, {53, 1}}), 10, -2, std::sqrt(0.5)},
        {"+3 beyond the range: -2", impulses(101, {{50, 1}}), impulses(101, {{48, 1}, {53, 1}}), 2, -2,
         std::sqrt(0.5)},
        {"-3 larger by one", impulses(101, {{50, big}, {60, 1}}), impulses(101, {{47, big}, {53, big}, {57, 1}}),
         10, -3, 0.0},
        {"+7 larger by one than -2", impulses(101, {{50, big}, {60, 1}}),
         impulses(101, {{48, big}, {57, big}, {67, 1}}), 10, 7, 0.0},
        {"first shorter", impulses(20, {{5, 9}}), impulses(400, {{305, 9}}), 300, 300, 1.0},
        {"second shorter", impulses(400, {{305, -9}}), impulses(20, {{5, -9}}), 300, -300, 1.0},
    };
    for (const tie_case& c : cases) {
        alignment found;
        ASSERT_EQ(find_alignment(c.first.data(), static_cast<int64_t>(c.first.size()), c.second.data(),
                                 static_cast<int64_t>(c.second.size()), c.range, found), 1) << c.name;
        EXPECT_EQ(found.offset, c.offset) << c.name;
        if (c.correlation != 0.0) {
            EXPECT_NEAR(found.correlation, c.correlation, 1e-12) << c.name;
        }
        EXPECT_TRUE(found.reliable) << c.name;
    }
}

TEST(find_alignment, a_signal_against_its_negation_correlates_at_minus_one)
{
    // Energies whose roots are whole and exact in a double, so that the quotient is exact too: the
    // conversion of the negative sum (odd, below 2^64) alone decides whether it is -1. 45^2 frames
    // of +-65535, against their negation at the one offset of a range of 0.
    std::vector<int32_t> signal;
    uint32_t state = 99;
    for (int i = 0; i < 45 * 45; ++i) {
        state = state * 1103515245u + 12345u;
        signal.push_back(state >> 31 ? 65535 : -65535);
    }
    std::vector<int32_t> negated;
    for (int32_t v : signal)
        negated.push_back(-v);
    alignment found;
    ASSERT_EQ(find_alignment(signal.data(), 45 * 45, negated.data(), 45 * 45, 0, found), 1);
    EXPECT_EQ(found.offset, 0);
    EXPECT_EQ(found.correlation, -1.0);
    EXPECT_FALSE(found.reliable);
    // Constant signals of opposite signs correlate at -1 at every offset; the least negative sum
    // lies at the end of the range, where they overlap least: 50^2 frames of 1000 and -1000.
    std::vector<int32_t> up(3000, 1000);
    std::vector<int32_t> down(3000, -1000);
    ASSERT_EQ(find_alignment(up.data(), 3000, down.data(), 3000, 500, found), 1);
    EXPECT_EQ(found.offset, 500);
    EXPECT_EQ(found.correlation, -1.0);
    EXPECT_FALSE(found.reliable);
}

TEST(find_alignment, the_extremes_of_a_frame_sum_are_summed_exactly)
{
    // Sums of 65535 channels of -32768 and +32767 against themselves: each product is near 2^62,
    // so a 64-bit sum of a few thousand overflows. At its offset the correlation is 1.
    std::vector<int32_t> signal;
    for (int i = 0; i < 5000; ++i)
        signal.push_back(i % 3 == 0 ? -65535 * 32768 : i % 3 == 1 ? 65535 * 32767 : 0);
    std::vector<int32_t> delayed(17, 0);
    delayed.insert(delayed.end(), signal.begin(), signal.end());
    alignment found;
    ASSERT_EQ(find_alignment(signal.data(), 5000, delayed.data(), 5017, 40, found), 1);
    EXPECT_EQ(found.offset, 17);
    EXPECT_NEAR(found.correlation, 1.0, 1e-12);
    EXPECT_TRUE(found.reliable);
}

TEST(find_alignment, signals_without_an_offset_are_not_reliable)
{
    std::vector<int32_t> noise;
    uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<int32_t>(state >> 16) - 32768);
    }
    std::vector<int32_t> silence(3000, 0);
    std::vector<int32_t> inverted;
    for (int32_t v : noise)
        inverted.push_back(-v);
    std::vector<int32_t> constant(3000, 100);
    struct flat_case {
        const char* name;
        const std::vector<int32_t>& first;
        const std::vector<int32_t>& second;
    };
    const flat_case cases[] = {
        {"noise against silence", noise, silence},
        {"silence against noise", silence, noise},
        {"silence against silence", silence, silence},
        {"noise against its inverse", noise, inverted},
    };
    for (const flat_case& c : cases) {
        alignment found;
        ASSERT_EQ(find_alignment(c.first.data(), 3000, c.second.data(), 3000, 500, found), 1) << c.name;
        EXPECT_FALSE(found.reliable) << c.name;
        EXPECT_LT(found.correlation, least_reliable_correlation) << c.name;
    }
    // A constant correlates best at 0, where the overlap is longest, and fully.
    alignment found;
    ASSERT_EQ(find_alignment(constant.data(), 3000, constant.data(), 3000, 500, found), 1);
    EXPECT_EQ(found.offset, 0);
    EXPECT_NEAR(found.correlation, 1.0, 1e-12);
    // An empty signal overlaps nowhere.
    ASSERT_EQ(find_alignment(noise.data(), 3000, silence.data(), 0, 500, found), 1);
    EXPECT_EQ(found.offset, 0);
    EXPECT_EQ(found.correlation, 0.0);
    EXPECT_FALSE(found.reliable);
}

// A file of samples in memory that lends its own memory, as the readers that lend theirs do.
class samples_file : public sound_file {
public:
    explicit samples_file(std::vector<int16_t> given) : sound_file("memory"), samples(std::move(given))
    {
        declared.type = "MEMORY";
        declared.length = remaining = static_cast<int64_t>(samples.size());
    }
    int open(int) override { return 1; }

protected:
    int read_samples(int16_t* buffer, int count) override
    {
        const int16_t* view = nullptr;
        int delivered = view_samples(buffer, count, view);
        std::memcpy(buffer, view, static_cast<std::size_t>(count) * sizeof *buffer);
        return delivered;
    }
    int view_samples(int16_t*, int count, const int16_t*& view) override
    {
        int n = static_cast<int>(std::min<int64_t>(count, remaining));
        std::size_t at = samples.size() - static_cast<std::size_t>(remaining);
        lent.assign(static_cast<std::size_t>(count), 0);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), n, lent.begin());
        view = lent.data();
        remaining -= n;
        return n;
    }

private:
    std::vector<int16_t> samples;
    std::vector<int16_t> lent;
};

TEST(aligned_file, serves_the_held_prefix_and_then_the_rest_less_what_is_left_out)
{
    constexpr int64_t total = 3 * block_samples + 5;
    std::vector<int16_t> samples;
    for (int64_t i = 0; i < total; ++i)
        samples.push_back(static_cast<int16_t>(i * 37));
    struct stream_case {
        int64_t held;      // samples asked for the prefix
        int64_t left_out;
        int piece;         // samples asked of the stream a read
    };
    const stream_case cases[] = {
        {0, 0, block_samples},
        {0, 30, block_samples},
        {block_samples + 1, 0, block_samples},
        {block_samples + 1, 1, 1000},
        {block_samples + 1, block_samples, block_samples},
        {block_samples + 1, block_samples + 1, block_samples},
        {100, 5000, 333},
        {2 * block_samples, 2 * block_samples - 7, block_samples},
        {total + 10, 3, block_samples},
        {50, total - 1, block_samples},
        {50, total, block_samples},
        {total, total + 1000, block_samples},
        {0, INT64_MAX, block_samples},
    };
    for (const stream_case& c : cases) {
        std::string name = std::to_string(c.held) + " held, " + std::to_string(c.left_out) + " left out, reads of "
                         + std::to_string(c.piece);
        samples_file file(samples);
        aligned_file stream(file);
        ASSERT_EQ(stream.hold_prefix(c.held), 1) << name;
        EXPECT_EQ(stream.prefix_length(), std::min(c.held, total)) << name;
        EXPECT_EQ(stream.remaining, total) << name;
        stream.leave_out(c.left_out);
        int64_t expected = c.left_out < total ? total - c.left_out : 0;
        EXPECT_EQ(stream.info().length, expected) << name;
        EXPECT_EQ(stream.remaining, expected) << name;
        std::vector<int16_t> served;
        int16_t buffer[block_samples];
        for (int reads = 0; stream.remaining > 0 && reads < 100; ++reads) {
            const int16_t* view = nullptr;
            int delivered = stream.read_view(buffer, c.piece, view);
            ASSERT_EQ(delivered, std::min<int64_t>(c.piece, expected - static_cast<int64_t>(served.size()))) << name;
            served.insert(served.end(), view, view + delivered);
            // Zeros behind what was delivered.
            EXPECT_TRUE(std::all_of(view + delivered, view + c.piece, [](int16_t v) { return v == 0; })) << name;
        }
        std::vector<int16_t> rest(samples.begin() + static_cast<std::ptrdiff_t>(total - expected), samples.end());
        EXPECT_EQ(served, rest) << name;
        EXPECT_EQ(stream.read(buffer, block_samples), 0) << name;
    }
}

// A file of wide samples in memory, of the given kind (bits, is_float, channels, rate), that
// serves the exact values given (multiples of 2^-fraction_bits for integer samples) through
// read_units and read_reals. Its 16-bit reads give a value of no sample, so that a stream that
// served them for exact ones shows.
class wide_file : public sound_file {
public:
    wide_file(const sound_info& kind, std::vector<double> given) : sound_file("wide"), values(std::move(given))
    {
        declared = kind;
        declared.type = "MEMORY";
        declared.length = remaining = static_cast<int64_t>(values.size());
    }
    int open(int) override { return 1; }
    static constexpr int16_t no_sample = 12345;

protected:
    int read_samples(int16_t* buffer, int count) override
    {
        return deliver(buffer, count, [](double) { return no_sample; });
    }
    int unit_samples(int32_t* buffer, int count) override
    {
        double units = std::ldexp(1.0, fraction_bits(declared));
        return deliver(buffer, count, [&](double v) { return static_cast<int32_t>(v * units); });
    }
    int real_samples(double* buffer, int count) override
    {
        return deliver(buffer, count, [](double v) { return v; });
    }

private:
    template <typename T, typename convert>
    int deliver(T* buffer, int count, convert as)
    {
        int n = static_cast<int>(std::min<int64_t>(count, remaining));
        std::size_t at = values.size() - static_cast<std::size_t>(remaining);
        for (int i = 0; i < count; ++i)
            buffer[i] = i < n ? as(values[at + static_cast<std::size_t>(i)]) : T{};
        remaining -= n;
        return n;
    }

    std::vector<double> values;
};

sound_info wide_kind(int bits, bool is_float)
{
    sound_info kind;
    kind.has_format = true;
    kind.channels = 1;
    kind.sample_rate = 8000;
    kind.bits = bits;
    kind.is_float = is_float;
    return kind;
}

// Exact values of count samples of a kind: integers in units of 2^-fraction_bits running over
// the whole range and reaching both ends, or floats beyond +-1.0 and below the 16-bit step.
std::vector<double> wide_values(const sound_info& kind, int64_t count)
{
    splitmix64 random(0x77696465);
    std::vector<double> values;
    for (int64_t i = 0; i < count; ++i) {
        if (kind.is_float) {
            auto f = static_cast<float>(random.between(-3000000, 3000000)) / 1048576.0f; // to about +-2.9
            if (i % 5 == 1)
                f = static_cast<float>(random.between(-1000, 1000)) * 0x1p-30f;
            values.push_back(static_cast<double>(f) * 32768.0);
        } else {
            int bits = kind.bits;
            int64_t low = -(int64_t{1} << (bits - 1));
            int64_t high = (int64_t{1} << (bits - 1)) - 1;
            int64_t unit = i % 7 == 3 ? low : i % 7 == 4 ? high
                : low + static_cast<int64_t>(random.next() % static_cast<uint64_t>(high - low + 1));
            values.push_back(std::ldexp(static_cast<double>(unit), -fraction_bits(kind)));
        }
    }
    return values;
}

// Every kind of samples at every place of what is held and left out: the exact values that
// read_reals serves (and read_units, for integer samples) are those of the file from the first
// one not left out on, the held prefix's and the file's alike; a 16-bit file in a wide pair
// serves its samples so too.
TEST(aligned_file, serves_exact_wide_samples_through_the_prefix_and_after_it)
{
    constexpr int64_t total = 2 * block_samples + 5;
    struct kind_case {
        const char* name;
        int bits;
        bool is_float;
    };
    const kind_case kinds[] = {
        {"24-bit", 24, false},
        {"32-bit", 32, false},
        {"32-bit float", 32, true},
        {"64-bit float", 64, true},
        {"16-bit", 16, false},
    };
    struct stream_case {
        int64_t held;
        int64_t left_out;
        int piece;
    };
    const stream_case cases[] = {
        {0, 0, block_samples},
        {block_samples + 1, 0, 1000},
        {block_samples + 1, 7, block_samples},
        {100, 5000, 333},
        {total + 10, 3, block_samples},
        {50, total, block_samples},
    };
    for (const kind_case& k : kinds) {
        sound_info kind = wide_kind(k.bits, k.is_float);
        std::vector<double> values = wide_values(kind, total);
        for (const stream_case& c : cases) {
            for (bool as_units : {false, true}) {
                if (as_units && k.is_float)
                    continue;
                std::string name = std::string(k.name) + (as_units ? " units, " : " reals, ") + std::to_string(c.held)
                                 + " held, " + std::to_string(c.left_out) + " left out, reads of "
                                 + std::to_string(c.piece);
                std::vector<int16_t> samples16(values.begin(), values.end());
                samples_file narrow(samples16);
                wide_file wide(kind, values);
                sound_file& file = k.bits == 16 ? static_cast<sound_file&>(narrow) : wide;
                aligned_file stream(file);
                ASSERT_EQ(stream.hold_prefix(c.held), 1) << name;
                stream.leave_out(c.left_out);
                int64_t expected = c.left_out < total ? total - c.left_out : 0;
                EXPECT_EQ(stream.remaining, expected) << name;
                const double unit = std::ldexp(1.0, -fraction_bits(kind));
                std::vector<double> served;
                std::vector<double> reals(static_cast<std::size_t>(c.piece));
                std::vector<int32_t> units(static_cast<std::size_t>(c.piece));
                for (int reads = 0; stream.remaining > 0 && reads < 100; ++reads) {
                    int delivered = as_units ? stream.read_units(units.data(), c.piece)
                                             : stream.read_reals(reals.data(), c.piece);
                    ASSERT_EQ(delivered, std::min<int64_t>(c.piece, expected - static_cast<int64_t>(served.size())))
                        << name;
                    for (int i = 0; i < delivered; ++i)
                        served.push_back(as_units ? units[static_cast<std::size_t>(i)] * unit
                                                  : reals[static_cast<std::size_t>(i)]);
                }
                std::vector<double> rest(values.begin() + static_cast<std::ptrdiff_t>(total - expected), values.end());
                EXPECT_EQ(served, rest) << name;
                EXPECT_EQ(stream.read_error, 0) << name;
            }
        }
    }
}

// --align over a wide pair, a 24-bit file and a float file that holds the same values with
// frames of its own before them: the search finds the offset from the held prefixes, and the
// streams then serve the exact values of both, the same at every position.
TEST(aligned_file, a_wide_pair_at_the_offset_that_the_search_finds_serves_its_exact_values)
{
    constexpr int64_t frames = 12000;
    constexpr int64_t ahead = 37; // frames of the second file before the first one's
    sound_info pcm24 = wide_kind(24, false);
    sound_info float32 = wide_kind(32, true);
    std::vector<double> first_values = wide_values(pcm24, frames);
    // A 24-bit sample is a float exactly.
    std::vector<double> second_values = wide_values(float32, ahead);
    second_values.insert(second_values.end(), first_values.begin(), first_values.end());
    wide_file first_file(pcm24, first_values);
    wide_file second_file(float32, second_values);
    aligned_file first(first_file);
    aligned_file second(second_file);
    offset_request command;
    command.align_seconds = 0.5;
    stream_offset taken;
    ASSERT_EQ(set_offset(command, first, second, taken), 1);
    EXPECT_TRUE(taken.found);
    EXPECT_EQ(taken.frames, ahead);
    ASSERT_EQ(first.remaining, frames);
    ASSERT_EQ(second.remaining, frames);
    std::vector<double> a(block_samples);
    std::vector<double> b(block_samples);
    std::vector<double> first_served;
    std::vector<double> second_served;
    while (first.remaining > 0 || second.remaining > 0) {
        int n = first.read_reals(a.data(), block_samples);
        ASSERT_EQ(second.read_reals(b.data(), block_samples), n);
        first_served.insert(first_served.end(), a.begin(), a.begin() + n);
        second_served.insert(second_served.end(), b.begin(), b.begin() + n);
    }
    EXPECT_EQ(first_served, first_values);
    EXPECT_EQ(second_served, first_values);
}

TEST(search_sample, rounds_an_exact_value_to_the_nearest_16_bit_sample_within_the_range)
{
    const std::pair<double, int16_t> cases[] = {
        {0.0, 0}, {0.49609375, 0}, {0.5, 1}, {-0.5, -1}, {-0.50390625, -1}, {1234.75, 1235},
        {32766.5, 32767}, {32767.25, 32767}, {98303.0, 32767}, {-32768.0, -32768}, {-32768.5, -32768}, {-1e30, -32768},
    };
    for (auto [value, sample] : cases)
        EXPECT_EQ(search_sample(value), sample) << value;
}

// A file of samples 1, 2, 3, ... whose format drops the samples from drop_from to drop_to, as an
// ACM file drops a block at an invalid fill code: the read that reaches them stops before them,
// the next one goes on behind them, and remaining still counts them, served as zeros at the end.
class dropping_file : public sound_file {
public:
    dropping_file(int64_t length, int64_t from, int64_t to) : sound_file("dropping"), drop_from(from), drop_to(to)
    {
        declared.length = remaining = length;
    }
    int open(int) override { return 1; }

protected:
    int read_samples(int16_t* buffer, int count) override
    {
        int n = static_cast<int>(std::min<int64_t>(count, remaining));
        if (next < drop_from && next + n > drop_from) {
            n = static_cast<int>(drop_from - next);
            dropped_samples = true;
        }
        for (int i = 0; i < count; ++i) {
            int64_t value = next + i >= declared.length ? 0 : next + i + 1;
            buffer[i] = static_cast<int16_t>(i < n ? value : 0);
        }
        next += n;
        if (next == drop_from)
            next = drop_to;
        remaining -= n;
        return n;
    }

private:
    int64_t drop_from;
    int64_t drop_to;
    int64_t next = 0; // the next sample
};

// A stream over a file that drops samples drops them too, with no read error: read, read_view and
// read_reals serve what the file serves, whatever the prefix.
TEST(aligned_file, samples_that_the_format_drops_are_dropped_and_no_error)
{
    constexpr int64_t total = 20000;
    constexpr int64_t drop_from = 5500;
    constexpr int64_t drop_to = 9596;
    std::vector<double> expected;
    for (int64_t i = 0; i < total; ++i)
        if (i < drop_from || i >= drop_to)
            expected.push_back(static_cast<double>(static_cast<int16_t>(i + 1)));
    expected.resize(total, 0.0);
    for (int64_t held : {int64_t{0}, int64_t{100}}) {
        for (int way = 0; way < 3; ++way) {
            std::string name = std::to_string(held) + " held, " + (way == 0 ? "read" : way == 1 ? "read_view" : "read_reals");
            dropping_file file(total, drop_from, drop_to);
            aligned_file stream(file);
            ASSERT_EQ(stream.hold_prefix(held), 1);
            std::vector<double> served;
            int16_t samples[1000];
            double reals[1000];
            for (int reads = 0; stream.remaining > 0 && reads < 100; ++reads) {
                const int16_t* view = samples;
                int delivered = way == 0 ? stream.read(samples, 1000)
                              : way == 1 ? stream.read_view(samples, 1000, view)
                                         : stream.read_reals(reals, 1000);
                for (int i = 0; i < delivered; ++i)
                    served.push_back(way == 2 ? reals[i] : view[i]);
            }
            EXPECT_EQ(stream.read_error, 0) << name;
            // What was dropped is counted still: zeros at the end, up to the declared length.
            served.resize(total, 0.0);
            EXPECT_EQ(served, expected) << name;
        }
    }
}

} // namespace
