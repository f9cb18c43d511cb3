// The comparison loop, with readers that lend their samples, against the plain loop that reads
// every pass into two arrays: the same mean square error, bit for bit, and the same maxima.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compare/comparison.h"
#include "formats/open_sound_file.h"
#include "tests/oracle/plain_accumulate_block.h"
#include "tests/support/fixtures.h"

namespace {

struct figures {
    int32_t max_abs_first = 0;
    int32_t max_abs_second = 0;
    int32_t max_error = 0;
};

// The comparison's own loop, the five figures' alone: its mean square error.
double fast_measure_difference(sound_file& first, sound_file& second, std::FILE* out, figures& f)
{
    auto result = std::make_unique<comparison>();
    EXPECT_EQ(start_comparison(*result, first, second, {}), 1);
    EXPECT_EQ(run_comparison(*result, first, second, out, nullptr), 1);
    f = {result->max_abs_first, result->max_abs_second, result->max_error};
    return result->mean_square;
}

// Both files read in every pass of block_samples into the arrays, zeros behind a short delivery.
double plain_measure_difference(sound_file& first, sound_file& second, figures& out)
{
    int64_t divisor = first.info().length > second.info().length ? first.info().length : second.info().length;
    std::vector<int16_t> first_samples(block_samples);
    std::vector<int16_t> second_samples(block_samples);
    double sum_squares = 0.0;
    while (first.remaining > 0 || second.remaining > 0) {
        int c1 = first.read(first_samples.data(), block_samples);
        int c2 = second.read(second_samples.data(), block_samples);
        sum_squares += plain_accumulate_block(first_samples.data(), second_samples.data(), c1 > c2 ? c1 : c2,
                                              out.max_abs_first, out.max_abs_second, out.max_error);
    }
    return sum_squares / static_cast<double>(divisor);
}

// What a file of a pair holds: `samples` of a signal, as WAV or raw, 16- or 8-bit.
struct file_spec {
    file_type type;         // type_wav, type_raw16 or type_raw8
    std::size_t samples;
    uint16_t bits = 16;     // WAV only
    uint32_t fmt_size = 16; // WAV only: 17 puts the data at an odd offset
    int64_t declared_extra = 0; // WAV only: the data chunk claims this many bytes more
};

enum class signal { noisy, widest_apart };

struct pair_case {
    const char* name;
    file_spec first;
    file_spec second;
    signal kind = signal::noisy;
};

// The same loud signal in both files of a pair, each with noise of its own; or, for
// widest_apart, 32767 in one file and -32768 in the other at every position.
bytes file_bytes(const file_spec& spec, signal kind, bool is_second)
{
    std::mt19937 signal_random(1);
    std::mt19937 noise_random(is_second ? 3 : 2);
    std::uniform_int_distribution<int> loud(-32768, 32767);
    std::uniform_int_distribution<int> noise(-300, 300);
    bool eight_bit = spec.type == type_raw8 || (spec.type == type_wav && spec.bits == 8);
    bytes data;
    for (std::size_t i = 0; i < spec.samples; ++i) {
        int value = kind == signal::widest_apart ? (is_second ? -32768 : 32767)
                                                 : std::clamp(loud(signal_random) + noise(noise_random), -32768, 32767);
        if (eight_bit) {
            data.push_back(static_cast<unsigned char>((value >> 8) + 128));
        } else {
            data.push_back(static_cast<unsigned char>(value & 0xff));
            data.push_back(static_cast<unsigned char>((value >> 8) & 0xff));
        }
    }
    if (spec.type != type_wav)
        return data;
    wav_layout layout;
    layout.bits_per_sample = spec.bits;
    layout.fmt_size = spec.fmt_size;
    layout.data_size = static_cast<int64_t>(data.size()) + spec.declared_extra;
    return wav_bytes(data, layout);
}

constexpr std::size_t many = 3 * 65536 + 1001; // several refills of the read-ahead

const pair_case cases[] = {
    {"wav16 against wav16, same length", {type_wav, many}, {type_wav, many}},
    {"wav16 against shorter raw16", {type_wav, many}, {type_raw16, 70001}},
    {"raw16 against longer wav16 at an odd offset", {type_raw16, 5000}, {type_wav, many, 16, 17}},
    {"wav8 against wav16", {type_wav, many, 8}, {type_wav, many - 3}},
    {"raw8 against raw16", {type_raw8, 4097}, {type_raw16, 4095}},
    {"empty raw16 against wav16", {type_raw16, 0}, {type_wav, 9000}},
    {"wav16 that claims more than it holds", {type_wav, many, 16, 16, 20000}, {type_raw16, many}},
    {"both empty", {type_raw16, 0}, {type_raw16, 0}},
    // More than 2^53 in all: the grouping of the sums decides the rounding.
    {"widest differences past 2^53", {type_wav, 2'500'000}, {type_raw16, 2'500'001}, signal::widest_apart},
};

TEST(measure_difference_oracle, matches_plain_loop_over_arrays)
{
    std::FILE* sink = temporary_file_of({});
    ASSERT_NE(sink, nullptr);
    for (const pair_case& c : cases) {
        temp_dir dir;
        std::string first_path = dir.write("first", file_bytes(c.first, c.kind, false));
        std::string second_path = dir.write("second", file_bytes(c.second, c.kind, true));
        std::unique_ptr<sound_file> fast_first = open_sound_file(first_path.c_str(), c.first.type);
        std::unique_ptr<sound_file> fast_second = open_sound_file(second_path.c_str(), c.second.type);
        std::unique_ptr<sound_file> plain_first = open_sound_file(first_path.c_str(), c.first.type);
        std::unique_ptr<sound_file> plain_second = open_sound_file(second_path.c_str(), c.second.type);
        ASSERT_TRUE(fast_first && fast_second && plain_first && plain_second) << c.name;

        figures fast;
        figures plain;
        double fast_mean = fast_measure_difference(*fast_first, *fast_second, sink, fast);
        double plain_mean = plain_measure_difference(*plain_first, *plain_second, plain);
        EXPECT_EQ(std::bit_cast<uint64_t>(fast_mean), std::bit_cast<uint64_t>(plain_mean))
            << c.name << ": " << fast_mean << " against " << plain_mean;
        EXPECT_EQ(fast.max_abs_first, plain.max_abs_first) << c.name;
        EXPECT_EQ(fast.max_abs_second, plain.max_abs_second) << c.name;
        EXPECT_EQ(fast.max_error, plain.max_error) << c.name;
        EXPECT_EQ(fast_first->remaining, 0) << c.name;
        EXPECT_EQ(fast_second->remaining, 0) << c.name;
    }
    std::fclose(sink);
}

} // namespace
