// The detailed figures of the comparison loop against a plain computation over the whole
// signals, one position at a time: counts, positions, sums and the figures of each channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compare/comparison.h"
#include "formats/open_sound_file.h"
#include "tests/oracle/each_vector_code.h"
#include "tests/support/fixtures.h"

namespace {

struct plain_channel {
    int32_t max_abs_first = 0, max_abs_second = 0, max_error = 0;
    int64_t max_error_frame = 0, differing = 0, positions = 0;
    int64_t sum_squares = 0, sum_first_squares = 0;
};

struct plain_detail {
    int64_t compared = 0, differing = 0, first = -1, last = -1, max_at = -1;
    int32_t max_error = 0, at_first = 0, at_second = 0;
    int64_t sum_squares = 0, sum_first_squares = 0;
    std::vector<plain_channel> channels;
};

// Every position of the zero-padded signals in turn; the sums stay exact in 64 bits here.
plain_detail plain_figures(std::vector<int16_t> a, std::vector<int16_t> b, int channels)
{
    plain_detail p;
    std::size_t n = std::max(a.size(), b.size());
    a.resize(n);
    b.resize(n);
    p.compared = static_cast<int64_t>(n);
    if (channels > 1)
        p.channels.resize(static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < n; ++i) {
        int64_t d = std::abs(int64_t{a[i]} - b[i]);
        p.sum_squares += d * d;
        p.sum_first_squares += int64_t{a[i]} * a[i];
        if (d != 0) {
            ++p.differing;
            if (p.first < 0)
                p.first = static_cast<int64_t>(i);
            p.last = static_cast<int64_t>(i);
        }
        if (d > p.max_error) {
            p.max_error = static_cast<int32_t>(d);
            p.max_at = static_cast<int64_t>(i);
            p.at_first = a[i];
            p.at_second = b[i];
        }
        if (channels > 1) {
            plain_channel& c = p.channels[i % static_cast<std::size_t>(channels)];
            c.max_abs_first = std::max(c.max_abs_first, std::abs(int32_t{a[i]}));
            c.max_abs_second = std::max(c.max_abs_second, std::abs(int32_t{b[i]}));
            if (d > c.max_error) {
                c.max_error = static_cast<int32_t>(d);
                c.max_error_frame = static_cast<int64_t>(i) / channels;
            }
            c.differing += d != 0;
            ++c.positions;
            c.sum_squares += d * d;
            c.sum_first_squares += int64_t{a[i]} * a[i];
        }
    }
    return p;
}

struct detail_case {
    const char* name;
    int channels;
    std::vector<int16_t> first, second;
};

std::vector<int16_t> noise(std::size_t count, unsigned seed, int spread)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-spread, spread);
    std::vector<int16_t> v(count);
    for (int16_t& s : v)
        s = static_cast<int16_t>(value(random));
    return v;
}

// signal with the given positions changed by delta (kept in 16 bits).
std::vector<int16_t> changed(std::vector<int16_t> signal, const std::vector<std::size_t>& at, int delta)
{
    for (std::size_t i : at)
        signal[i] = static_cast<int16_t>(std::clamp(signal[i] + delta, -32768, 32767));
    return signal;
}

std::vector<detail_case> cases()
{
    constexpr std::size_t n = 3 * block_samples + 132; // whole frames of 1, 2, 3, 4 and 6 channels
    std::vector<int16_t> base = noise(n, 1, 20000);
    std::vector<detail_case> list = {
        {"identical", 2, base, base},
        {"empty pair", 2, {}, {}},
        {"the first and the last position", 1, base, changed(base, {0, n - 1}, 5)},
        {"both sides of a block boundary", 3, base, changed(base, {block_samples - 1, block_samples}, -9)},
        {"the largest error twice, the first one counts", 2, base, changed(base, {7, 100, 9000}, 0)},
        {"in the padding of the shorter second file", 2, base,
         std::vector<int16_t>(base.begin(), base.begin() + block_samples + 6)},
        {"in the padding of the shorter first file", 3,
         std::vector<int16_t>(base.begin(), base.begin() + 78), base},
        {"the extremes", 2, {32767, -32768, 0, 32767}, {-32768, 32767, 0, 32767}},
        {"noise everywhere, six channels", 6, base, noise(n - 6, 2, 20000)},
        {"a silent reference", 2, std::vector<int16_t>(5000), noise(5000, 3, 10)},
    };
    // The largest error twice: the same difference at 7 and 9000, a smaller one at 100.
    detail_case& twice = list[4];
    twice.second[7] = static_cast<int16_t>(twice.first[7] + 50);
    twice.second[9000] = static_cast<int16_t>(twice.first[9000] - 50);
    twice.second[100] = static_cast<int16_t>(twice.first[100] + 3);
    // One channel of four differing, everywhere a little, once a lot.
    std::vector<int16_t> four = noise(n, 4, 8000);
    std::vector<int16_t> four_changed = four;
    for (std::size_t i = 2; i < n; i += 4)
        four_changed[i] = static_cast<int16_t>(four[i] + (i % 3 == 0 ? 1 : 0));
    four_changed[4 * 2000 + 2] = static_cast<int16_t>(four[4 * 2000 + 2] + 700);
    list.push_back({"one channel of four", 4, four, four_changed});
    // The vector loops of one and two channels: blocks of full vectors, then a tail of a step of
    // eight lanes and two single positions (2 x 4096 + 50 = 256 steps of 32, one of 16, and 2).
    constexpr std::size_t tail = 2 * block_samples + 50;
    list.push_back({"noise everywhere with a tail, one channel", 1, noise(tail, 5, 30000), noise(tail, 6, 30000)});
    list.push_back({"noise everywhere with a tail, two channels", 2, noise(tail, 7, 30000), noise(tail, 8, 30000)});
    // The largest squares and differences in every lane, for the lanes' sums kept apart in halves.
    std::vector<int16_t> extremes(tail), mirrored(tail);
    for (std::size_t i = 0; i < tail; ++i) {
        extremes[i] = static_cast<int16_t>(i % 3 == 0 ? 32767 : -32768);
        mirrored[i] = static_cast<int16_t>(i % 3 == 0 ? -32768 : 32767);
    }
    list.push_back({"the extremes in every lane, one channel", 1, extremes, mirrored});
    list.push_back({"the extremes in every lane, two channels", 2, extremes, mirrored});
    // Differences below 2048 everywhere, and differences just above it and far above it, that
    // do not fit the lanes' plain 32-bit sums of squares.
    std::vector<int16_t> level(tail, 16000), below(tail), above(tail), far_below(tail), mid_below(tail);
    for (std::size_t i = 0; i < tail; ++i) {
        below[i] = static_cast<int16_t>(16000 - 2047 + static_cast<int>(i % 2));
        above[i] = static_cast<int16_t>(i == 3000 ? 16000 - 2048 : 16000 - 2047);
        far_below[i] = static_cast<int16_t>(-16000 - static_cast<int>(i % 7));
        mid_below[i] = static_cast<int16_t>(16000 - 4000 - static_cast<int>(i % 5));
    }
    list.push_back({"differences of 4000, one channel", 1, level, mid_below});
    list.push_back({"differences of 2046 and 2047, one channel", 1, level, below});
    list.push_back({"differences of 2046 and 2047, two channels", 2, level, below});
    list.push_back({"one difference of 2048 among 2047, two channels", 2, level, above});
    list.push_back({"differences above 32000, one channel", 1, level, far_below});
    list.push_back({"differences above 32000, two channels", 2, level, far_below});
    // -32768 in both files (equal, with the largest magnitude); against 0 in the other (a
    // difference of 32768 either way round), then small differences with one too large for the
    // small squares' sums late in the second block.
    std::vector<int16_t> lowest(tail, -32768), silent(tail), late = changed(base, {}, 0);
    late.resize(tail);
    std::vector<int16_t> late_changed = changed(late, {1, 2, 3, 4000, 5000}, 3);
    int16_t at_late = late[block_samples + 4000];
    late_changed[block_samples + 4000] = static_cast<int16_t>(at_late > 0 ? at_late - 5000 : at_late + 5000);
    list.push_back({"-32768 in both files, two channels", 2, lowest, lowest});
    list.push_back({"-32768 against 0, one channel", 1, lowest, silent});
    list.push_back({"0 against -32768, two channels", 2, silent, lowest});
    list.push_back({"a large difference late in the second block, one channel", 1, late, late_changed});
    list.push_back({"a large difference late in the second block, two channels", 2, late, late_changed});
    // Two channels that differ only in the second, the largest error late in a block.
    std::vector<int16_t> right = changed(base, {1, 3, 4095, 3 * block_samples + 131}, 2);
    right[2 * block_samples + 1001] = static_cast<int16_t>(base[2 * block_samples + 1001] - 900);
    list.push_back({"the second of two channels", 2, base, right});
    // Many channels: runs gathered for the vector loops (up to most_gathered_channels), and above
    // that frames held, a frame to a row, over one block or many (past the frames held at a time,
    // a frame cut by the end, the second file shorter), each with a larger error later on; 100,
    // 6000 and 65535 channels split frames across blocks at many points.
    for (int channels : {3, 7, 8, 9, 64, 65, 100, 300, 4095, 4096, 4097, 6000, 65535}) {
        std::size_t width = static_cast<std::size_t>(channels);
        std::size_t frames =
            channels >= block_samples ? detail_stage_frames + 1 + width % 2 : 3 * block_samples / width + 5;
        if (channels > most_gathered_channels)
            frames = std::max(frames, static_cast<std::size_t>(held_frames(channels)) + 1 + width % 2);
        std::size_t length = frames * width + width / 2 + 1;
        auto seed = static_cast<unsigned>(channels);
        std::vector<int16_t> first = noise(length, seed, 20000);
        std::vector<int16_t> second = noise(length - width - 3, seed + 1, 20000);
        std::vector<int16_t> close = changed(first, {width / 3, 2 * width + 5, length - 1}, 1);
        close[(frames - 1) * width + 1] = 32767;
        first[(frames - 1) * width + 1] = -32768;
        list.push_back({"close files, one large error late, many channels", channels, first, close});
        list.push_back({"noise everywhere, many channels", channels, first, second});
    }
    return list;
}

// On each copy of the vector loops.
class measure_detail_oracle : public on_each_vector_code {};

TEST_P(measure_detail_oracle, matches_plain_figures)
{
    std::FILE* sink = temporary_file_of({});
    ASSERT_NE(sink, nullptr);
    for (const detail_case& c : cases()) {
        temp_dir dir;
        wav_layout layout;
        layout.channels = static_cast<uint16_t>(c.channels);
        std::string first_path = dir.write("first.wav", wav_bytes(pcm16(c.first), layout));
        std::string second_path = dir.write("second.wav", wav_bytes(pcm16(c.second), layout));
        std::unique_ptr<sound_file> first_again = open_sound_file(first_path.c_str(), type_wav);
        std::unique_ptr<sound_file> second_again = open_sound_file(second_path.c_str(), type_wav);
        ASSERT_TRUE(first_again && second_again) << c.name;

        auto plain = std::make_unique<comparison>();
        ASSERT_EQ(start_comparison(*plain, *first_again, *second_again, {}), 1);
        ASSERT_EQ(run_comparison(*plain, *first_again, *second_again, sink, nullptr), 1);
        plain_detail p = plain_figures(c.first, c.second, c.channels);
        // The frames held of many channels, then, once their exact sums near the limit, the
        // blocks added to the doubles: with the limit lowered to have that from the start and
        // from the first block after the first frames held are added.
        constexpr int64_t exact = int64_t{1} << 53;
        std::vector<int64_t> limits = {exact};
        if (c.channels > most_gathered_channels)
            limits = {exact, 0, ((int64_t{held_frames(c.channels)} + block_samples / c.channels + 2) << 32) + 1};
        for (int64_t limit : limits) {
            std::unique_ptr<sound_file> first = open_sound_file(first_path.c_str(), type_wav);
            std::unique_ptr<sound_file> second = open_sound_file(second_path.c_str(), type_wav);
            ASSERT_TRUE(first && second) << c.name;
            auto detailed = std::make_unique<comparison>();
            comparison_options options;
            options.detail = true;
            ASSERT_EQ(start_comparison(*detailed, *first, *second, options), 1);
            detailed->detail.exact_limit = limit;
            ASSERT_EQ(run_comparison(*detailed, *first, *second, sink, nullptr), 1);
            if (limit != exact) {
                EXPECT_FALSE(detailed->detail.held_exact) << c.name;
            }
            // The five figures are those of the default loop, bit for bit.
            EXPECT_EQ(std::bit_cast<uint64_t>(detailed->mean_square), std::bit_cast<uint64_t>(plain->mean_square))
                << c.name;
            EXPECT_EQ(detailed->max_abs_first, plain->max_abs_first) << c.name;
            EXPECT_EQ(detailed->max_abs_second, plain->max_abs_second) << c.name;
            EXPECT_EQ(detailed->max_error, plain->max_error) << c.name;

            const detail_figures& f = detailed->detail;
            EXPECT_EQ(detailed->max_error, p.max_error) << c.name;
            EXPECT_EQ(detailed->compared, p.compared) << c.name;
            EXPECT_EQ(f.differing, p.differing) << c.name;
            EXPECT_EQ(f.first_difference, p.first) << c.name;
            EXPECT_EQ(f.last_difference, p.last) << c.name;
            EXPECT_EQ(f.max_error_at, p.max_at) << c.name;
            EXPECT_EQ(detailed->max_error_at, p.max_at) << c.name;
            EXPECT_EQ(f.max_error_first, p.at_first) << c.name;
            EXPECT_EQ(f.max_error_second, p.at_second) << c.name;
            EXPECT_EQ(detailed->sum_squares, static_cast<double>(p.sum_squares)) << c.name;
            EXPECT_EQ(f.sum_first_squares, static_cast<double>(p.sum_first_squares)) << c.name;
            ASSERT_EQ(f.channels, c.channels > 1 ? c.channels : 0) << c.name;
            for (int k = 0; k < f.channels; ++k) {
                const channel_figures& got = f.per_channel[k];
                const plain_channel& want = p.channels[static_cast<std::size_t>(k)];
                std::string label = std::string(c.name) + " (" + std::to_string(c.channels) + "), channel "
                                  + std::to_string(k + 1);
                EXPECT_EQ(got.max_abs_first, want.max_abs_first) << label;
                EXPECT_EQ(got.max_abs_second, want.max_abs_second) << label;
                EXPECT_EQ(got.max_error, want.max_error) << label;
                EXPECT_EQ(got.max_error_frame, want.max_error_frame) << label;
                EXPECT_EQ(got.differing, want.differing) << label;
                EXPECT_EQ(got.sum_squares, static_cast<double>(want.sum_squares)) << label;
                EXPECT_EQ(got.sum_first_squares, static_cast<double>(want.sum_first_squares)) << label;
                EXPECT_EQ(got.positions, want.positions) << label;
                // Bit for bit: the NaN of a channel without positions too.
                double mean_square = static_cast<double>(want.sum_squares) / static_cast<double>(want.positions);
                EXPECT_EQ(std::bit_cast<uint64_t>(got.mean_square), std::bit_cast<uint64_t>(mean_square)) << label;
            }
        }
    }
    std::fclose(sink);
}

INSTANTIATE_TEST_SUITE_P(each_code, measure_detail_oracle, every_vector_code, vector_code_param_name);

} // namespace
