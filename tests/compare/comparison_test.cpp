// The figures of a comparison: those worked out when it finishes, at their edges, and where each
// comes from in a run over two files (the plain loop or the detailed one, with the picture's
// columns and a sink of the caller's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "compare/comparison.h"
#include "formats/open_sound_file.h"
#include "tests/support/fixtures.h"

namespace {

// Equal, or both NaN.
bool same(double a, double b)
{
    // NaN compares unequal even to itself, so a figure expected to be NaN needs the isnan test on
    // both sides. Infinities go through ==, which also tells their signs apart.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST(comparison_ratios, snr_and_psnr_in_db)
{
    // The arguments are sums of squares, the reference's first, so 100 to 1 is 10·log10(100) = 20
    // dB. No error gives +infinity even for a silent reference; an error against silence gives
    // -infinity.
    EXPECT_EQ(snr_db(100.0, 1.0), 20.0);
    EXPECT_EQ(snr_db(5.0, 0.0), INFINITY);
    EXPECT_EQ(snr_db(0.0, 0.0), INFINITY);
    EXPECT_EQ(snr_db(0.0, 3.0), -INFINITY);
    // 10·log10(1/4) = -6.0206, an error four times as strong as the reference.
    EXPECT_NEAR(snr_db(1.0, 4.0), -6.0206, 1e-4);
    EXPECT_EQ(psnr_db(0.0), INFINITY);
    // The argument is a root mean square set against a peak of 32767: an error of that size gives
    // 0 dB, and one of 1 gives 20·log10(32767) = 90.3087.
    EXPECT_EQ(psnr_db(32767.0), 0.0);
    EXPECT_NEAR(psnr_db(1.0), 90.3087, 1e-4);
}

TEST(finish_comparison, works_out_the_figures_at_their_edges)
{
    // The fields up to sum_first_squares are the inputs of finish_comparison, the rest the figures
    // expected from it. The rows below fill them by position, so a new field must go in at the
    // same place in each row.
    struct finish_case {
        const char* name;
        int64_t first_length, second_length;
        int32_t max_error;
        double sum_squares;
        bool detailed;
        double sum_first_squares;
        bool identical;
        double mean_square, snr, psnr;
    };
    // For "a difference", 10 over 4 positions is a mean square of 2.5, and 10·log10(1000/10) is 20
    // dB. Without the detailed loop there is no sum of the first file's squares, so the SNR is NaN
    // rather than -infinity. The empty pair divides 0 by 0, hence its NaN mean, yet it counts as
    // identical. Equal samples with unequal lengths do not.
    const finish_case cases[] = {
        {"no difference", 4, 4, 0, 0.0, true, 100.0, true, 0.0, INFINITY, INFINITY},
        {"a silent reference with an error", 4, 4, 2, 8.0, true, 0.0, false, 2.0, -INFINITY,
         20.0 * std::log10(32767.0 / std::sqrt(2.0))},
        {"an empty pair", 0, 0, 0, 0.0, true, 0.0, true, NAN, INFINITY, INFINITY},
        {"lengths that differ, the gap of zeros against zeros", 5, 3, 0, 0.0, true, 50.0, false, 0.0, INFINITY,
         INFINITY},
        {"a difference", 4, 4, 3, 10.0, true, 1000.0, false, 2.5, 20.0, 20.0 * std::log10(32767.0 / std::sqrt(2.5))},
        {"a difference without the detailed figures", 4, 4, 3, 10.0, false, 0.0, false, 2.5, NAN,
         20.0 * std::log10(32767.0 / std::sqrt(2.5))},
    };
    for (const finish_case& c : cases) {
        auto result = std::make_unique<comparison>();
        result->first_length = c.first_length;
        result->second_length = c.second_length;
        // The longer length counts, since the shorter file is compared as if zeros followed it:
        // lengths 5 and 3 make 5 positions.
        result->compared = std::max(c.first_length, c.second_length);
        result->max_error = c.max_error;
        result->sum_squares = c.sum_squares;
        result->detailed = c.detailed;
        result->detail.sum_first_squares = c.sum_first_squares;
        finish_comparison(*result);
        EXPECT_EQ(result->identical, c.identical) << c.name;
        EXPECT_TRUE(same(result->mean_square, c.mean_square)) << c.name << ": " << result->mean_square;
        // The square root of NaN is NaN, so the empty pair passes through same() as well.
        EXPECT_TRUE(same(result->root_mean_square, std::sqrt(c.mean_square))) << c.name;
        EXPECT_TRUE(same(result->snr_db, c.snr)) << c.name << ": " << result->snr_db;
        // The expected value is worked out by a separate formula, so a few units in the last place
        // are allowed. Equal infinities pass too.
        EXPECT_DOUBLE_EQ(result->psnr_db, c.psnr) << c.name;
    }
}

TEST(finish_comparison, divides_the_positions_among_the_channels_the_first_ones_taking_the_rest)
{
    // positions holds the share expected for each channel. Samples are interleaved, so when
    // compared is no multiple of channels the earlier channels have one position more: 7 over 3
    // channels gives 3, 2, 2.
    struct channel_case {
        int channels;
        int64_t compared;
        std::vector<int64_t> positions;
    };
    const channel_case cases[] = {
        {3, 7, {3, 2, 2}},
        {2, 8, {4, 4}},
        {2, 1, {1, 0}},
        {4, 0, {0, 0, 0, 0}},
    };
    for (const channel_case& c : cases) {
        auto result = std::make_unique<comparison>();
        result->compared = c.compared;
        result->detailed = true;
        // The channel count is set here, before any figures of a channel are filled in. A failed
        // start must stop the test, as the loop below writes into per_channel.
        ASSERT_EQ(start_detail(result->detail, c.channels), 1);
        // Squares of 3 per position and a reference of 300: 20 dB.
        for (int k = 0; k < c.channels; ++k) {
            auto positions = static_cast<double>(c.positions[static_cast<std::size_t>(k)]);
            // With 3 positions the sums are 9 and 900, so the mean square is 3 and the SNR
            // 10·log10(900/9) = 20 dB. Scaling both sums by the positions makes the same figures
            // hold for each channel that has some.
            result->detail.per_channel[k].sum_squares = 3.0 * positions;
            result->detail.per_channel[k].sum_first_squares = 300.0 * positions;
        }
        finish_comparison(*result);
        for (int k = 0; k < c.channels; ++k) {
            const channel_figures& f = result->detail.per_channel[k];
            std::string name = std::to_string(c.channels) + " channels over " + std::to_string(c.compared)
                             + ", channel " + std::to_string(k + 1);
            int64_t positions = c.positions[static_cast<std::size_t>(k)];
            // The test sets no positions itself; finish_comparison has to derive them from
            // compared and the number of channels.
            EXPECT_EQ(f.positions, positions) << name;
            // A channel without positions has no mean, and no difference.
            EXPECT_TRUE(same(f.mean_square, positions > 0 ? 3.0 : NAN)) << name << ": " << f.mean_square;
            EXPECT_TRUE(same(f.root_mean_square, std::sqrt(f.mean_square))) << name;
            // Both sums are 0 in a channel without positions, which snr_db gives as infinity.
            EXPECT_EQ(f.snr_db, positions > 0 ? 20.0 : INFINITY) << name;
        }
    }
}

TEST(finish_comparison, takes_the_position_of_the_largest_error_and_the_correlation_from_where_they_were_found)
{
    // The flags say which sources ran. A largest error's position of -1 means that no source found
    // one, and a correlation of NaN that none was worked out.
    struct source_case {
        const char* name;
        bool detailed, plotted, shifted, searched;
        int64_t max_error_at;
        double correlation;
    };
    // The detailed loop's position is preferred to the picture's when both exist. The correlation
    // is passed on only if the run was shifted and its offset was searched for, so the second and
    // third rows expect NaN.
    const source_case cases[] = {
        {"the detailed loop, with the picture", true, true, true, true, 5, 0.75},
        {"the detailed loop alone", true, false, true, false, 5, NAN},
        {"the picture alone", false, true, false, false, 9, NAN},
        {"neither", false, false, true, true, -1, 0.75},
    };
    for (const source_case& c : cases) {
        auto result = std::make_unique<comparison>();
        result->compared = 10;
        result->max_error = 1;
        result->detailed = c.detailed;
        result->plotted = c.plotted;
        // Both sources hold a position in each case, and different ones, whatever the flags say. A
        // result taken from a source whose flag is off therefore shows up as a wrong number.
        result->detail.max_error_at = 5;
        result->plot.max_error_at = 9;
        result->shifted = c.shifted;
        result->offset.searched = c.searched;
        result->offset.correlation = 0.75;
        finish_comparison(*result);
        EXPECT_EQ(result->max_error_at, c.max_error_at) << c.name;
        EXPECT_TRUE(same(result->correlation, c.correlation)) << c.name;
    }
}

// A sink that keeps the positions that it takes, failing from a position on when asked.
class recording_sink : public block_sink {
public:
    // The default lies beyond the end of any test file, so such a sink does not fail.
    explicit recording_sink(int64_t fail_from = INT64_MAX) : fail_from(fail_from) {}
    // Returns 1 to go on and 0 to fail. The block is kept before the verdict, so the positions of
    // the failing block count among differences.
    int take(const int16_t* first, const int16_t* second, int count, int64_t start) override
    {
        // A block must start where the kept positions end; a gap, a repeat or a swap of blocks
        // breaks this equality.
        if (start != static_cast<int64_t>(differences.size()))
            out_of_order = true;
        for (int i = 0; i < count; ++i)
            differences.push_back(first[i] - second[i]);
        // With fail_from 5000, the block from 0 to 4096 passes, and the next, ending at 8192,
        // fails.
        return start + count <= fail_from;
    }
    int take_reals(const double* first, const double* second, int count, int64_t start) override
    {
        if (start != static_cast<int64_t>(differences.size()))
            out_of_order = true;
        // The difference is cut to a whole number, which loses nothing for values on the 16-bit
        // steps.
        for (int i = 0; i < count; ++i)
            differences.push_back(static_cast<int>(first[i] - second[i]));
        return start + count <= fail_from;
    }
    std::vector<int> differences;
    bool out_of_order = false;

private:
    int64_t fail_from;
};

// WAV files of 10000 and 9960 samples, the first stereo: the first file ends in 40 samples of 7
// against the gap, and the largest error, 900, lies at positions 4097 and 9001, in different
// passes; position 3 differs by 5.
struct file_pair {
    temp_dir dir;
    std::string first_path;
    std::string second_path;
    std::vector<int16_t> first;
    std::vector<int16_t> second;

    explicit file_pair(int second_channels)
    {
        // The product modulo 20001, less 10000, stays within -10000 to 10000, and i = 0 gives
        // -10000, the largest magnitude that the run test expects. That leaves room in 16 bits for
        // the changes of 900 below.
        for (int i = 0; i < 10000; ++i)
            first.push_back(static_cast<int16_t>(i < 9960 ? i * 37 % 20001 - 10000 : 7));
        second.assign(first.begin(), first.end() - 40);
        second[3] = static_cast<int16_t>(first[3] + 5);
        // With passes of 4096 positions, 4097 lies in the second and 9001 in the third. The two
        // errors have the same size and opposite signs, so the earlier position must win the tie.
        second[4097] = static_cast<int16_t>(first[4097] + 900);
        second[9001] = static_cast<int16_t>(first[9001] - 900);
        wav_layout layout;
        layout.channels = 2;
        first_path = dir.write("first.wav", wav_bytes(pcm16(first), layout));
        // The samples stay the same when the second file is mono; only the declared channels
        // change.
        layout.channels = static_cast<uint16_t>(second_channels);
        second_path = dir.write("second.wav", wav_bytes(pcm16(second), layout));
    }
};

TEST(run_comparison, fills_the_same_figures_whichever_loop_and_sinks_it_runs)
{
    struct run_case {
        const char* name;
        bool detail, plot;
        int second_channels;
        int64_t max_error_at;
        int channels; // of the figures of each channel
    };
    // The plain loop alone does not locate the largest error, hence -1. Figures for each channel
    // need the detailed loop and the same number of channels in both files, so stereo against mono
    // gives 0.
    const run_case cases[] = {
        {"the plain loop", false, false, 2, -1, 0},
        {"the plain loop with the picture", false, true, 2, 4097, 0},
        {"the detailed loop", true, false, 2, 4097, 2},
        {"the detailed loop with the picture", true, true, 2, 4097, 2},
        {"the detailed loop of files whose channels differ", true, false, 1, 4097, 0},
    };
    // One file takes the messages of all the runs, so a message missing from a run or said twice
    // changes the text checked at the end.
    std::FILE* out = temporary_file_of({});
    ASSERT_NE(out, nullptr);
    for (const run_case& c : cases) {
        file_pair files(c.second_channels);
        std::unique_ptr<sound_file> first = open_sound_file(files.first_path.c_str(), type_wav);
        std::unique_ptr<sound_file> second = open_sound_file(files.second_path.c_str(), type_wav);
        ASSERT_TRUE(first && second) << c.name;
        comparison_options options;
        options.detail = c.detail;
        options.plot = c.plot;
        auto result = std::make_unique<comparison>();
        ASSERT_EQ(start_comparison(*result, *first, *second, options), 1) << c.name;
        recording_sink sink;
        ASSERT_EQ(run_comparison(*result, *first, *second, out, &sink), 1) << c.name;

        EXPECT_EQ(result->first_length, 10000) << c.name;
        EXPECT_EQ(result->second_length, 9960) << c.name;
        EXPECT_EQ(result->compared, 10000) << c.name;
        EXPECT_EQ(result->shape.channels, 2) << c.name;
        EXPECT_EQ(result->shape.rate, 8000u) << c.name;
        EXPECT_EQ(result->max_abs_first, 10000) << c.name;
        EXPECT_EQ(result->max_error, 900) << c.name;
        // 25 for position 3, 1620000 for the two errors of 900 and 1960 for the 40 samples of 7 in
        // the gap: 1621985 in all, a whole number that a double holds exactly.
        EXPECT_EQ(result->sum_squares, 25.0 + 2 * 900.0 * 900.0 + 40 * 49.0) << c.name;
        EXPECT_EQ(result->mean_square, result->sum_squares / 10000.0) << c.name;
        EXPECT_FALSE(result->identical) << c.name;
        EXPECT_EQ(result->max_error_at, c.max_error_at) << c.name;
        EXPECT_EQ(result->detail.channels, c.channels) << c.name;
        // The sink took every position in order, the gap as zeros.
        ASSERT_EQ(sink.differences.size(), 10000u) << c.name;
        EXPECT_FALSE(sink.out_of_order) << c.name;
        EXPECT_EQ(sink.differences[4097], -900) << c.name;
        EXPECT_EQ(sink.differences[9999], 7) << c.name;
    }
    // Each run said once that the sizes differ.
    std::string line = "The files are of different sizes. The gap is filled with zero.\n";
    std::string lines;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        lines += line;
    EXPECT_EQ(text_of(out), lines);
    std::fclose(out);
}

TEST(run_comparison, a_sink_that_fails_ends_the_run_and_fails_it)
{
    file_pair files(2);
    for (bool detail : {false, true}) {
        std::unique_ptr<sound_file> first = open_sound_file(files.first_path.c_str(), type_wav);
        std::unique_ptr<sound_file> second = open_sound_file(files.second_path.c_str(), type_wav);
        ASSERT_TRUE(first && second);
        comparison_options options;
        options.detail = detail;
        auto result = std::make_unique<comparison>();
        ASSERT_EQ(start_comparison(*result, *first, *second, options), 1);
        // Position 5000 lies inside the second block, so the first is taken and the second
        // refused.
        recording_sink sink(5000);
        EXPECT_EQ(run_comparison(*result, *first, *second, nullptr, &sink), 0) << detail;
        // No pass after the one that failed.
        EXPECT_EQ(sink.differences.size(), 2u * block_samples) << detail;
        // The 10000 samples would need a third pass; some left unread show that it did not take
        // place.
        EXPECT_GT(first->remaining, 0) << detail;
    }
}

} // namespace
