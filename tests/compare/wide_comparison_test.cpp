// The comparison of wide pairs on the samples' exact values: the five figures and the detailed
// ones of 24- and 32-bit, float32 and float64 files, alone and beside 16-bit ones, set against a
// plain computation of each figure from the values (exact integers in units of 2^-16 for integer
// pairs, long double for pairs with floats).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compare/comparison.h"
#include "tests/support/exact_reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/random.h"

namespace {

// A single square can reach (2^32 - 1)², which nearly fills 64 bits, so a sum of several needs the
// wider type. __extension__ keeps pedantic builds from warning about __int128.
__extension__ typedef unsigned __int128 wide_count;

// The kinds of samples of the test files, each with its step and range on the 16-bit scale.
enum class kind { pcm16, pcm24, pcm32, float32, float64 };

// The arguments passed on are the bits, whether the samples are floats, and the channels. float64
// leaves the switch for the last return, so every path returns a value.
sound_info info_of(kind k, int channels)
{
    switch (k) {
    case kind::pcm16:
        return exact_reader::info_of(16, false, channels);
    case kind::pcm24:
        return exact_reader::info_of(24, false, channels);
    case kind::pcm32:
        return exact_reader::info_of(32, false, channels);
    case kind::float32:
        return exact_reader::info_of(32, true, channels);
    case kind::float64:
        break;
    }
    return exact_reader::info_of(64, true, channels);
}

bool is_float(kind k)
{
    return k == kind::float32 || k == kind::float64;
}

// The nearest value that a file of kind k holds to v: integers rounded to their step and held
// to their range, floats rounded to their precision.
double held_as(kind k, double v)
{
    // The width of one step on the 16-bit scale: 1 for 16 bits, 1/256 for 24 and 1/65536 for 32.
    auto step_of = [](int bits) { return std::ldexp(1.0, 16 - bits); };
    auto integer = [&](int bits) {
        double step = step_of(bits);
        double held = std::round(v / step) * step;
        // The range is lopsided: -32768 can be held, but the top is one step below 32768. A 24-bit
        // value of 32768 becomes 32768 - 1/256.
        return std::clamp(held, -32768.0, 32768.0 - step);
    };
    switch (k) {
    case kind::pcm16:
        return integer(16);
    case kind::pcm24:
        return integer(24);
    case kind::pcm32:
        return integer(32);
    case kind::float32:
        // A float file has full scale at 1.0, so the rounding to float is done on that scale.
        // Dividing and multiplying by 32768 are exact here, which leaves the cast as the one
        // rounding. There is no clamp, since floats may pass full scale.
        return static_cast<double>(static_cast<float>(v / 32768.0)) * 32768.0;
    case kind::float64:
        break;
    }
    return v;
}

// The figures of one channel as the plain computation gives them.
struct plain_channel {
    double max_abs_first = 0, max_abs_second = 0, max_error = 0;
    // The frame stays 0 in a channel without differences, unlike the position for the whole pair,
    // which starts at -1.
    int64_t max_error_frame = 0, differing = 0;
    long double sum_squares = 0, sum_first_squares = 0;
    wide_count exact_squares = 0, exact_first_squares = 0;
};

// Every figure of a pair, one position at a time; the shorter file padded with zeros.
struct plain_figures {
    double max_abs_first = 0, max_abs_second = 0, max_error = 0;
    // -1 marks a position not found, as the comparison does for a pair without differences.
    int64_t differing = 0, first_difference = -1, last_difference = -1, max_error_at = -1;
    double at_first = 0, at_second = 0;
    long double sum_squares = 0, sum_first_squares = 0; // of pairs with floats
    wide_count exact_squares = 0, exact_first_squares = 0; // of integer pairs, in units of 2^-32
    std::vector<plain_channel> channels;
};

// A value of an integer file in units of 2^-16: a whole number.
int64_t units_of(double v)
{
    // Integer samples are multiples of 2^-16, so scaling them makes whole numbers and the cast
    // drops nothing. Finer float values are cut here, but expect_sum ignores the exact sums of
    // pairs with floats.
    return static_cast<int64_t>(std::ldexp(v, 16));
}

wide_count square(int64_t v)
{
    // The sign is removed in 64 bits, where the largest difference of two 32-bit samples, 2^32 -
    // 1, fits easily.
    auto m = static_cast<wide_count>(v < 0 ? -v : v);
    return m * m;
}

plain_figures figures_of(const std::vector<double>& a, const std::vector<double>& b, int channels)
{
    plain_figures p;
    std::size_t n = std::max(a.size(), b.size());
    // With one channel, or 0 for files whose channels differ, the vector stays empty; its size is
    // then the count of channels expected from the comparison.
    if (channels > 1)
        p.channels.resize(static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < n; ++i) {
        // Past its end a file counts as zeros, so a position in the gap has the other file's
        // sample as its error.
        double x = i < a.size() ? a[i] : 0.0;
        double y = i < b.size() ? b[i] : 0.0;
        auto d = static_cast<long double>(x) - static_cast<long double>(y);
        double error = std::fabs(static_cast<double>(d));
        p.max_abs_first = std::max(p.max_abs_first, std::fabs(x));
        p.max_abs_second = std::max(p.max_abs_second, std::fabs(y));
        auto position = static_cast<int64_t>(i);
        // Strictly greater, so the first of several equal errors keeps its place, and a pair
        // without differences keeps -1. The two sample values move together with the position.
        if (error > p.max_error) {
            p.max_error = error;
            p.max_error_at = position;
            p.at_first = x;
            p.at_second = y;
        }
        if (x != y) {
            ++p.differing;
            if (p.first_difference < 0)
                p.first_difference = position;
            p.last_difference = position;
        }
        p.sum_squares += d * d;
        p.sum_first_squares += static_cast<long double>(x) * x;
        // The difference is taken in whole units before it is squared, so an integer pair's sum
        // has no rounding at all.
        p.exact_squares += square(units_of(x) - units_of(y));
        p.exact_first_squares += square(units_of(x));
        if (channels > 1) {
            // Samples are interleaved: with 3 channels, position 7 belongs to channel 7 % 3 = 1
            // and to frame 7 / 3 = 2.
            plain_channel& c = p.channels[i % static_cast<std::size_t>(channels)];
            c.max_abs_first = std::max(c.max_abs_first, std::fabs(x));
            c.max_abs_second = std::max(c.max_abs_second, std::fabs(y));
            if (error > c.max_error) {
                c.max_error = error;
                c.max_error_frame = position / channels;
            }
            c.differing += x != y;
            c.sum_squares += d * d;
            c.sum_first_squares += static_cast<long double>(x) * x;
            c.exact_squares += square(units_of(x) - units_of(y));
            c.exact_first_squares += square(units_of(x));
        }
    }
    return p;
}

// A sum as the comparison gives it: an integer pair's exact sum rounded once; else the long
// double one, which the comparison's must meet within 1e-12.
double exact_value(wide_count units_squared)
{
    // Units of 2^-16 squared are units of 2^-32. The cast to double is the one rounding, as the
    // scaling by a power of two is exact: a difference of 1.0 is 65536 units, whose square 2^32
    // comes back as 1.0.
    return std::ldexp(static_cast<double>(units_squared), -32);
}

// floats picks the measure: equality with exact for integer pairs, a relative error of at most
// 1e-12 against plain otherwise. The argument not used for the kind at hand may hold anything.
void expect_sum(double measured, wide_count exact, long double plain, bool floats, const std::string& name)
{
    if (!floats) {
        EXPECT_EQ(measured, exact_value(exact)) << name;
    } else if (plain == 0) {
        // A sum of zero allows no relative error, so the comparison's must be zero too.
        EXPECT_EQ(measured, 0.0) << name;
    } else {
        long double relative = std::fabs((static_cast<long double>(measured) - plain) / plain);
        EXPECT_LE(relative, 1e-12L) << name << ": " << measured << " against " << static_cast<double>(plain);
    }
}

// A sink that keeps the differences of the exact values that it takes.
class difference_sink : public block_sink {
public:
    // A wide pair should come through take_reals, so a call here is just noted for the test to
    // reject.
    int take(const int16_t*, const int16_t*, int, int64_t) override
    {
        sixteen_bit = true;
        return 1;
    }
    int take_reals(const double* first, const double* second, int count, int64_t start) override
    {
        if (start != static_cast<int64_t>(differences.size()))
            out_of_order = true;
        // The differences are kept as doubles, since casting them to whole numbers would hide
        // steps such as 1/256.
        for (int i = 0; i < count; ++i)
            differences.push_back(first[i] - second[i]);
        return 1;
    }
    std::vector<double> differences;
    bool out_of_order = false;
    bool sixteen_bit = false;
};

struct wide_case {
    const char* name;
    kind first_kind, second_kind;
    int first_channels, second_channels;
    std::vector<double> first, second;
};

// A pair of length positions (the second's length second_length, -1 for the same): a loud
// signal in the first file's kind, the second file the same plus noise of up to noise (16-bit
// steps) at about half the positions, held as its own kind.
wide_case generated(const char* name, kind first_kind, kind second_kind, int first_channels, int second_channels,
                    int length, int second_length, double noise, uint64_t seed)
{
    // A fixed seed makes the same samples in every run, so a failure can be repeated. The order of
    // the draws below is part of that: moving one changes all the samples after it.
    splitmix64 random(seed);
    wide_case c{name, first_kind, second_kind, first_channels, second_channels, {}, {}};
    for (int i = 0; i < length; ++i) {
        // The top 53 bits scaled by 2^-53 fill a double's precision exactly, giving a value from 0
        // up to but not including 1.
        double unit = static_cast<double>(random.next() >> 11) * 0x1p-53; // 0 to 1
        // A unit of 0.75 becomes 0.5 and then 16384 for integers. Floats reach out to 40000, past
        // full scale, to show that nothing clips them.
        double v = held_as(first_kind, (unit * 2.0 - 1.0) * (is_float(first_kind) ? 40000.0 : 32768.0));
        c.first.push_back(v);
        double offset = random.between(0, 1) ? (static_cast<double>(random.next() >> 11) * 0x1p-53 * 2.0 - 1.0) * noise
                                              : 0.0;
        // Even with no noise the second file can differ, by the rounding to its own kind, as in a
        // 24-bit file against its 16-bit copy.
        c.second.push_back(held_as(second_kind, v + offset));
    }
    // This can lengthen as well as cut. Going from 5000 to 9001 adds zeros, which equal the
    // padding of the shorter first file, so those positions add no error though the lengths
    // differ.
    if (second_length >= 0)
        c.second.resize(static_cast<std::size_t>(second_length));
    return c;
}

std::vector<wide_case> wide_cases()
{
    // The smallest steps of 24- and 32-bit samples, and below them the highest values each can
    // hold. All are exact doubles.
    const double lsb24 = 1.0 / 256;
    const double lsb32 = 1.0 / 65536;
    const double top24 = 32768.0 - lsb24;
    const double top32 = 32768.0 - lsb32;
    // Small pairs whose figures can be followed by hand. In the first, flipping the lowest bit of
    // -1 step gives -2 steps, so every sample differs by 1/256. In 16-bit against 24-bit, the two
    // samples of 7 face the gap, and the largest error is 7 at position 3, the first of them.
    std::vector<wide_case> cases = {
        {"24-bit: the lowest bit of every sample flipped", kind::pcm24, kind::pcm24, 1, 1,
         {0.0, lsb24, -lsb24, 1000.5, -32768.0, top24, -1.0},
         {lsb24, 0.0, -2 * lsb24, 1000.5 + lsb24, -32768.0 + lsb24, top24 - lsb24, -1.0 + lsb24}},
        {"24-bit stereo at full scale", kind::pcm24, kind::pcm24, 2, 2,
         {-32768.0, top24, top24, -32768.0, 0.0, 12000.0},
         {top24, -32768.0, top24, -32768.0, 0.0, 12000.0}},
        {"32-bit against its 16-bit copy, stereo", kind::pcm32, kind::pcm16, 2, 2,
         {1.5, -32768.0, top32, lsb32, -0.5, 2.25},
         {2.0, -32768.0, 32767.0, 0.0, -1.0, 2.0}},
        {"32-bit at full scale either way", kind::pcm32, kind::pcm32, 1, 1,
         {top32, -32768.0, lsb32, 0.0}, {-32768.0, top32, 0.0, -lsb32}},
        {"float32 beyond 1.0, and differences of 2^-25", kind::float32, kind::float32, 1, 1,
         {49152.0, -65536.0, 0.25, -0.25, 1e6},
         {49152.0, -65535.0, 0.25 + 0x1p-25, -0.25 - 0x1p-25, -1e6}},
        {"float64 against float32, stereo", kind::float64, kind::float32, 2, 2,
         {0.1 * 32768, 0.5, -32768.0, 1.0 / 3}, {held_as(kind::float32, 0.1 * 32768), 0.5, -32768.0, 0.0}},
        {"a float file against itself as float64: identical", kind::float32, kind::float64, 1, 1,
         {0.125, -40000.0, 3.0}, {0.125, -40000.0, 3.0}},
        {"16-bit against 24-bit, the second shorter", kind::pcm16, kind::pcm24, 1, 1,
         {1.0, -2.0, 3.0, 7.0, 7.0}, {1.0 + lsb24, -2.0, 3.0}},
        {"24-bit against float32", kind::pcm24, kind::float32, 2, 2, {0.5, -0.5, top24}, {0.5, -0.25, 32768.0}},
        {"an empty pair", kind::pcm24, kind::pcm24, 2, 2, {}, {}},
    };
    // 20001 positions need five passes of 4096, and being odd they leave the last stereo frame
    // with one sample.
    cases.push_back(generated("24-bit stereo over several passes", kind::pcm24, kind::pcm24, 2, 2, 20001, -1, 4.0, 1));
    cases.push_back(generated("24-bit against its rounded 16-bit copy", kind::pcm24, kind::pcm16, 2, 2, 9003, -1, 0.0, 2));
    cases.push_back(generated("32-bit mono, the second shorter", kind::pcm32, kind::pcm32, 1, 1, 10007, 8000, 0.01, 3));
    cases.push_back(generated("float32 stereo over several passes", kind::float32, kind::float32, 2, 2, 20003, -1, 0.001, 4));
    cases.push_back(generated("float64 against float32, the first shorter", kind::float64, kind::float32, 1, 1, 5000, 9001,
                              2.0, 5));
    // 4096 is no multiple of 3 or 5, so in these two cases a pass can begin in the middle of a
    // frame. The channel of a pass's first position then changes from pass to pass, and has to be
    // carried over correctly.
    cases.push_back(generated("24-bit, three channels", kind::pcm24, kind::pcm24, 3, 3, 12289, -1, 1.0, 6));
    cases.push_back(generated("float32, five channels", kind::float32, kind::float32, 5, 5, 12291, -1, 1.0, 7));
    cases.push_back(generated("32-bit stereo against 16-bit", kind::pcm32, kind::pcm16, 2, 2, 8195, -1, 3.0, 8));
    cases.push_back(generated("24-bit stereo against mono: no channels' figures", kind::pcm24, kind::pcm24, 2, 1, 5000,
                              -1, 3.0, 9));
    return cases;
}

TEST(wide_comparison, every_figure_is_that_of_the_exact_values)
{
    for (const wide_case& c : wide_cases()) {
        bool floats = is_float(c.first_kind) || is_float(c.second_kind);
        // 0 tells figures_of to keep no figures for each channel, as the comparison does when the
        // two files' channels differ.
        int channels = c.first_channels == c.second_channels ? c.first_channels : 0;
        plain_figures p = figures_of(c.first, c.second, channels);
        // Both loops are held to the same plain figures, so they are also held to each other.
        for (bool detail : {false, true}) {
            std::string name = std::string(c.name) + (detail ? ", detailed" : "");
            // New readers for each run, since a run uses up what remains in them.
            exact_reader first(info_of(c.first_kind, c.first_channels), c.first);
            exact_reader second(info_of(c.second_kind, c.second_channels), c.second);
            comparison_options options;
            options.detail = detail;
            auto result = std::make_unique<comparison>();
            ASSERT_EQ(start_comparison(*result, first, second, options), 1) << name;
            difference_sink sink;
            ASSERT_EQ(run_comparison(*result, first, second, nullptr, &sink), 1) << name;

            // One wide file is enough: a 16-bit file beside a 24-bit one is compared on exact
            // values as well.
            EXPECT_TRUE(result->wide) << name;
            EXPECT_EQ(result->exact.max_abs_first, p.max_abs_first) << name;
            EXPECT_EQ(result->exact.max_abs_second, p.max_abs_second) << name;
            EXPECT_EQ(result->exact.max_error, p.max_error) << name;
            // A wide pair leaves the 16-bit figure at 0 and puts its largest error in exact.
            EXPECT_EQ(result->max_error, 0) << name;
            expect_sum(result->sum_squares, p.exact_squares, p.sum_squares, floats, name);
            auto compared = static_cast<int64_t>(std::max(c.first.size(), c.second.size()));
            EXPECT_EQ(result->compared, compared) << name;
            // The empty pair would divide 0 by 0, and a NaN mean fails any equality.
            if (compared > 0) {
                EXPECT_EQ(result->mean_square, result->sum_squares / static_cast<double>(compared)) << name;
            }
            // Equal lengths are needed besides a zero error, because a file that merely ends in
            // extra zeros shows no error either.
            EXPECT_EQ(result->identical, c.first.size() == c.second.size() && p.max_error == 0.0) << name;

            // The sink took every exact difference in order, the gap as zeros.
            ASSERT_EQ(sink.differences.size(), static_cast<std::size_t>(compared)) << name;
            EXPECT_FALSE(sink.out_of_order || sink.sixteen_bit) << name;
            for (std::size_t i = 0; i < sink.differences.size(); ++i) {
                double x = i < c.first.size() ? c.first[i] : 0.0;
                double y = i < c.second.size() ? c.second[i] : 0.0;
                // Equality is right even for floats, as both sides subtract the same two doubles.
                ASSERT_EQ(sink.differences[i], x - y) << name << " at " << i;
            }
            // The figures below come from the detailed loop, so the plain run ends here.
            if (!detail)
                continue;
            const detail_figures& f = result->detail;
            EXPECT_EQ(f.differing, p.differing) << name;
            EXPECT_EQ(f.first_difference, p.first_difference) << name;
            EXPECT_EQ(f.last_difference, p.last_difference) << name;
            EXPECT_EQ(result->max_error_at, p.max_error_at) << name;
            EXPECT_EQ(f.exact_error_first, p.at_first) << name;
            EXPECT_EQ(f.exact_error_second, p.at_second) << name;
            expect_sum(f.sum_first_squares, p.exact_first_squares, p.sum_first_squares, floats, name + ", Σa²");
            // Must hold before the loop, which uses the comparison's count to index the plain
            // channels. Mono pairs expect 0, like pairs whose channels differ.
            ASSERT_EQ(f.channels, static_cast<int>(p.channels.size())) << name;
            for (int k = 0; k < f.channels; ++k) {
                std::string channel = name + ", channel " + std::to_string(k + 1);
                const channel_figures& got = f.per_channel[k];
                const plain_channel& want = p.channels[static_cast<std::size_t>(k)];
                EXPECT_EQ(got.exact_max_abs_first, want.max_abs_first) << channel;
                EXPECT_EQ(got.exact_max_abs_second, want.max_abs_second) << channel;
                EXPECT_EQ(got.exact_max_error, want.max_error) << channel;
                // A frame counts one sample of every channel, so position 7 of a three-channel
                // file is reported as frame 2.
                EXPECT_EQ(got.max_error_frame, want.max_error_frame) << channel;
                EXPECT_EQ(got.differing, want.differing) << channel;
                expect_sum(got.sum_squares, want.exact_squares, want.sum_squares, floats, channel);
                expect_sum(got.sum_first_squares, want.exact_first_squares, want.sum_first_squares, floats,
                           channel + ", Σa²");
            }
        }
    }
}

TEST(wide_comparison, sums_the_squares_of_32_bit_differences_exactly)
{
    // One difference of 2^32 - 1 units of 2^-16 and 2^15 of one unit: a running sum of doubles
    // would lose every small square against the large one, whose own double is rounded too.
    std::vector<double> first(1 + (1 << 15), 0x1p-16);
    // Zeros, so each difference after the first equals the first file's sample of 2^-16, one unit.
    std::vector<double> second(first.size(), 0.0);
    first[0] = 32768.0 - 0x1p-16;
    second[0] = -32768.0;
    double running = 0.0;
    for (std::size_t i = 0; i < first.size(); ++i)
        running += (first[i] - second[i]) * (first[i] - second[i]);
    // The exact sum in units squared: (2^32 - 1)^2 + 2^15 = 2^64 - 2^33 + 2^15 + 1, rounded once
    // to 2^64 - 2^33 + 2^15.
    double exact = std::ldexp(0x1p64 - 0x1p33 + 0x1p15, -32);
    // Shows that the data can tell the methods apart. Just below 2^64 doubles are 2^11 apart, so
    // adding 1 to the large square changes nothing, while the 2^15 small squares together make 16
    // such steps. Were the two sums equal, the checks below would prove nothing.
    ASSERT_NE(running, exact);
    for (bool detail : {false, true}) {
        exact_reader a(info_of(kind::pcm32, 1), first);
        exact_reader b(info_of(kind::pcm32, 1), second);
        comparison_options options;
        options.detail = detail;
        auto result = std::make_unique<comparison>();
        ASSERT_EQ(start_comparison(*result, a, b, options), 1);
        ASSERT_EQ(run_comparison(*result, a, b, nullptr, nullptr), 1);
        EXPECT_EQ(result->sum_squares, exact) << detail;
        // The difference is 32768 - 2^-16 + 32768, one unit short of 65536, and a double holds it
        // exactly.
        EXPECT_EQ(result->exact.max_error, 65536.0 - 0x1p-16) << detail;
    }
}

TEST(wide_comparison, sums_the_squares_of_float_differences_within_1e_12_of_the_exact_sum)
{
    // A difference of 2^33 and then 2^15 of 87, all held exactly by float32 samples: a running
    // sum of doubles loses each square of 7569 against 2^66, whose half step is 2^13, and so
    // more than 1e-12 of the sum.
    const std::size_t small = std::size_t{1} << 15;
    // On the files' own scale these are 87/32768 and, for the first, 2^33/2^15 = 2^18, both of
    // which a float can hold.
    std::vector<double> first(1 + small, 87.0);
    std::vector<double> second(first.size(), 0.0);
    first[0] = 0x1p33;
    long double exact = 0x1p66L + static_cast<long double>(small) * 7569.0L;
    double running = 0.0;
    for (std::size_t i = 0; i < first.size(); ++i)
        running += (first[i] - second[i]) * (first[i] - second[i]);
    // The small squares add up to 2^15 · 7569 = 248020992, about 3.4e-12 of 2^66. Losing them all
    // breaks the limit, so a plain running sum could not pass this test.
    ASSERT_GT(std::fabs((running - exact) / exact), 1e-12L);
    for (bool detail : {false, true}) {
        exact_reader a(info_of(kind::float32, 1), first);
        exact_reader b(info_of(kind::float32, 1), second);
        comparison_options options;
        options.detail = detail;
        auto result = std::make_unique<comparison>();
        ASSERT_EQ(start_comparison(*result, a, b, options), 1);
        ASSERT_EQ(run_comparison(*result, a, b, nullptr, nullptr), 1);
        // The exact sum is passed as 0 because a pair with floats is measured against the long
        // double one.
        expect_sum(result->sum_squares, 0, exact, true, detail ? "detailed" : "plain");
    }
}

// A 24-bit or float reader whose reads fail from position fail_at on, as a reader's failed read
// does: the error set, the file ended.
class failing_reader : public exact_reader {
public:
    // The values go on to exact_reader, which serves every read before fail_at; this class steps
    // in after that.
    failing_reader(sound_info info, std::vector<double> values, int64_t fail_at)
        : exact_reader(info, std::move(values)), fail_at(fail_at)
    {
    }

protected:
    // Integer and float samples are read through separate functions, so both need the override for
    // the fault to strike either kind.
    int unit_samples(int32_t* buffer, int count) override
    {
        return fails() ? failed(buffer, count) : exact_reader::unit_samples(buffer, count);
    }
    int real_samples(double* buffer, int count) override
    {
        return fails() ? failed(buffer, count) : exact_reader::real_samples(buffer, count);
    }

private:
    // length - remaining is the position reached. It is tested as a read begins, so with fail_at
    // 4096 the read from 0 succeeds whole and the one from 4096 fails.
    bool fails() const { return info().length - remaining >= fail_at; }
    template <typename T>
    int failed(T* buffer, int count)
    {
        // The buffer is filled with zeros, so whoever goes on with the block after the failure
        // meets defined values.
        for (int i = 0; i < count; ++i)
            buffer[i] = T{};
        read_error = EIO;
        // Ends the file, so that no later read delivers samples after the error.
        remaining = 0;
        return 0;
    }
    int64_t fail_at;
};

// A sink of exact values that fails from a position on.
class failing_sink : public difference_sink {
public:
    explicit failing_sink(int64_t fail_from) : fail_from(fail_from) {}
    int take_reals(const double* first, const double* second, int count, int64_t start) override
    {
        // Kept before the verdict, so the failing block is part of differences and the count in
        // the test includes it.
        difference_sink::take_reals(first, second, count, start);
        return start + count <= fail_from;
    }

private:
    int64_t fail_from;
};

TEST(wide_comparison, a_failed_read_or_sink_ends_the_run_and_fails_it_and_a_size_mismatch_is_told)
{
    // Three blocks, so that a stop after the second leaves one unread. The two files hold equal
    // values; the failures do not depend on any difference.
    const std::vector<double> values(3 * block_samples, 0.5);
    for (kind k : {kind::pcm24, kind::float32}) {
        for (bool detail : {false, true}) {
            std::string name = std::string(is_float(k) ? "float32" : "24-bit") + (detail ? ", detailed" : "");
            comparison_options options;
            options.detail = detail;
            {
                // The first block is read whole and the second read fails at its start. The sink
                // still gets that second pass, which makes two blocks in all.
                failing_reader first(info_of(k, 2), values, block_samples);
                exact_reader second(info_of(k, 2), values);
                auto result = std::make_unique<comparison>();
                ASSERT_EQ(start_comparison(*result, first, second, options), 1) << name;
                difference_sink sink;
                EXPECT_EQ(run_comparison(*result, first, second, nullptr, &sink), 0) << name;
                // The run ends after the pass of the failed read, as that of 16-bit samples does.
                EXPECT_EQ(sink.differences.size(), 2u * block_samples) << name;
                // The second reader is sound and still has its third block, so the run did not
                // read on against an ended first file.
                EXPECT_GT(second.remaining, 0) << name;
            }
            {
                exact_reader first(info_of(k, 2), values);
                // One sample shorter, just enough for the message about sizes. The sink fails long
                // before the gap is reached, so the message cannot depend on reaching the end.
                exact_reader second(info_of(k, 2), std::vector<double>(values.begin(), values.end() - 1));
                auto result = std::make_unique<comparison>();
                ASSERT_EQ(start_comparison(*result, first, second, options), 1) << name;
                // 5000 falls in the second block, which ends at 8192, so the sink takes two blocks
                // and refuses the second.
                failing_sink sink(5000);
                std::FILE* out = temporary_file_of({});
                ASSERT_NE(out, nullptr);
                EXPECT_EQ(run_comparison(*result, first, second, out, &sink), 0) << name;
                // Equality with the whole text also checks that the line is written once and that
                // the failing sink adds nothing to it.
                EXPECT_EQ(text_of(out), "The files are of different sizes. The gap is filled with zero.\n") << name;
                std::fclose(out);
                // No pass after the one that failed.
                EXPECT_EQ(sink.differences.size(), 2u * block_samples) << name;
                EXPECT_GT(first.remaining, 0) << name;
            }
        }
    }
}

TEST(wide_comparison, a_pair_of_16_bit_files_keeps_its_16_bit_figures)
{
    // The differences are -1, -65535 and 0: the widest that 16 bits allow, lying at position 1,
    // between a small one and none.
    std::vector<double> first = {1.0, -32768.0, 300.0};
    std::vector<double> second = {2.0, 32767.0, 300.0};
    exact_reader a(info_of(kind::pcm16, 1), first);
    exact_reader b(info_of(kind::pcm16, 1), second);
    comparison_options options;
    options.detail = true;
    auto result = std::make_unique<comparison>();
    ASSERT_EQ(start_comparison(*result, a, b, options), 1);
    ASSERT_EQ(run_comparison(*result, a, b, nullptr, nullptr), 1);
    // The samples come from the same kind of reader as in the wide tests; two 16-bit files alone
    // decide that the pair is not wide.
    EXPECT_FALSE(result->wide);
    EXPECT_EQ(result->max_abs_first, 32768);
    EXPECT_EQ(result->max_error, 65535);
    // The counterpart of the wide runs: here the exact figure stays at 0 and the 16-bit one is
    // filled.
    EXPECT_EQ(result->exact.max_error, 0.0);
    EXPECT_EQ(result->sum_squares, 1.0 + 65535.0 * 65535.0);
    // The first file's sample where the largest error lies, with its sign, unlike the maxima,
    // which are magnitudes.
    EXPECT_EQ(result->detail.max_error_first, -32768);
    EXPECT_EQ(result->detail.max_error_at, 1);
}

} // namespace
