// End-to-end: --offset and --align. A signal against itself, noise added, delayed by either file:
// --align finds the delay and the report is the one of the undelayed pair, worked out here; noise
// against silence has no offset; --offset leaves out what it says, also more than a file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/random.h"

namespace {

// Builds pairs of 16-bit streams whose offset is known, runs the audiff tool on them as a process
// and compares its output, messages and exit status with text worked out here. The data goes from
// sample vectors through file_of into files of a temporary directory, and five_lines computes the
// expected figures from the same vectors, so no stored reference output is needed. Where the
// search prints a correlation that cannot be foretold digit by digit, without_correlation takes it
// out of the text and the test checks its range. Random input comes from generators with fixed
// seeds, so the order of the draws is part of each test's data.
constexpr int rate = 44100;

// Takes 64 bits so that a sum of tones and noise arrives whole and is cut to the nearest limit;
// 40000 becomes 32767, where a plain cast would wrap to -25536.
int16_t clamp16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// frames frames of channels channels: two tones, different in each channel, and noise.
std::vector<int16_t> signal(int64_t frames, int channels, splitmix64& random)
{
    // Samples are interleaved, frame after frame. The peaks add up to 7000 + 3000 + 4000 = 14000,
    // far inside 16 bits, so clamping distorts neither this signal nor a copy with 300 more of
    // noise. The noise matters for the search: pure tones would match themselves nearly as well
    // one period later.
    std::vector<int16_t> samples;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(clamp16(std::lround(7000 * std::sin(0.013 * f + c) + 3000 * std::sin(0.0011 * f * (c + 1))))
                              + random.between(-4000, 4000));
    return samples;
}

// The five report lines of two streams of the same length, worked out sample by sample.
std::string five_lines(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    // Sums stay in 64-bit integers, so the result is exact up to the one division below. The loop
    // runs over a's length and reads b at the same index, so b must be at least as long, and a
    // must not be empty.
    int64_t max1 = 0, max2 = 0, error = 0, sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Widened before the absolute value is taken, since 32768, the magnitude of the lowest
        // sample, does not fit in 16 bits.
        max1 = std::max<int64_t>(max1, std::abs(int64_t{a[i]}));
        max2 = std::max<int64_t>(max2, std::abs(int64_t{b[i]}));
        int64_t d = int64_t{a[i]} - b[i];
        error = std::max<int64_t>(error, std::abs(d));
        sum += d * d;
    }
    double mean = static_cast<double>(sum) / static_cast<double>(a.size());
    char text[256];
    // The formats must match the tool's to the character: %g gives six significant digits, and the
    // root is right-aligned in ten columns.
    std::snprintf(text, sizeof text,
                  "Max. abs. value in the 1st file: %lld\nMax. abs. value in the 2nd file: %lld\nMax. error: %lld\n"
                  "Mean square error: %g\nRoot mean square error: %10.3f\n",
                  static_cast<long long>(max1), static_cast<long long>(max2), static_cast<long long>(error), mean,
                  std::sqrt(mean));
    return text;
}

// A channel count of 0 stands for a raw file throughout these tests: the samples alone, with no
// header to declare channels or a rate.
bytes file_of(const std::vector<int16_t>& samples, int channels)
{
    if (channels == 0)
        return pcm16(samples);
    wav_layout layout;
    layout.channels = static_cast<uint16_t>(channels);
    layout.sample_rate = rate;
    return wav_bytes(pcm16(samples), layout);
}

// The printed correlation replaced by C, and its value (-1 when there is none).
std::string without_correlation(std::string out, double& correlation)
{
    const std::string word = "correlation ";
    std::size_t at = out.find(word);
    // Stays at -1 when no number follows the word, so a caller that expects a value above 0.9
    // fails instead of passing on a missing one.
    correlation = -1.0;
    if (at == std::string::npos)
        return out;
    at += word.size();
    // Only digits and the point are taken: "correlation 0.9996): " becomes "correlation C): ". A
    // minus sign ends the number before it starts, and the text is then returned unmasked.
    std::size_t end = out.find_first_not_of("0123456789.", at);
    if (end == at)
        return out;
    correlation = std::stod(out.substr(at, end - at));
    return out.replace(at, end - at, "C");
}

TEST(align, finds_the_delay_of_either_file_and_reports_the_undelayed_pair)
{
    temp_dir dir;
    // channels 0: raw files, whose offsets count samples at 44100 a second.
    const int layouts[] = {1, 2, 0};
    // A positive delay puts the lead before the second file, a negative one before the first. 1
    // and -1 also reach the singular wording, 0 the wording with nothing left out, and 44100 is a
    // full second, half of the signal.
    const int64_t delays[] = {0, 1, 30, 4095, 4096, 44100, -1, -30, -4096, -44100};
    splitmix64 random(7);
    for (int channels : layouts) {
        // Samples per unit of offset: a frame for WAV, a single sample for raw files, where the
        // channel count is 0.
        int frame = std::max(channels, 1);
        std::vector<int16_t> a = signal(2 * rate, frame, random);
        // The second file is a noisy copy, so the error lines are not trivially zero, while noise
        // of 300 against a signal in the thousands leaves the correlation close to 1.
        std::vector<int16_t> b;
        for (int16_t v : a)
            b.push_back(clamp16(v + random.between(-300, 300)));
        for (int64_t delay : delays) {
            std::string name = std::to_string(channels) + " channels, delay " + std::to_string(delay);
            // The delayed file starts with |delay| frames of other noise.
            std::vector<int16_t> lead;
            // The lead is a whole number of frames, or the channels would swap places behind it.
            // It is freshly drawn noise, so it matches nothing in the other file.
            for (int64_t i = 0; i < std::abs(delay) * frame; ++i)
                lead.push_back(static_cast<int16_t>(random.between(-500, 500)));
            std::vector<int16_t> first = delay < 0 ? lead : std::vector<int16_t>{};
            std::vector<int16_t> second = delay > 0 ? lead : std::vector<int16_t>{};
            first.insert(first.end(), a.begin(), a.end());
            second.insert(second.end(), b.begin(), b.end());
            // Raw samples under a name of their own: a name that says WAV would be warned about.
            const char* extension = channels == 0 ? ".raw" : ".wav";
            std::string path1 = dir.write("a" + name + extension, file_of(first, channels));
            std::string path2 = dir.write("b" + name + extension, file_of(second, channels));
            process_result r = run_audiff({"--align", path1, path2});
            const char* type = channels == 0 ? "RAW16" : "WAV";
            const char* unit = channels == 0 ? "sample" : "frame";
            int64_t count = std::abs(delay);
            // The wording depends on the count: a delay of 1 gives "the first frame of the 2nd
            // file is left out", -30 gives "the first 30 frames of the 1st file are left out". In
            // the offset itself 0 takes the plural, as in "Offset 0 frames".
            std::string left_out = delay == 0 ? "nothing is left out"
                : "the first " + (count == 1 ? std::string(unit) : std::to_string(count) + " " + unit + "s") + " of the "
                  + (delay > 0 ? "2nd" : "1st") + " file " + (count == 1 ? "is" : "are") + " left out";
            // The info lines count the samples of the whole files, lead included and over all
            // channels: 176460 for a stereo file delayed by 30 frames. The line about differing
            // sizes is absent even so, because the streams are equally long once the lead is left
            // out.
            std::string expected = cli_text::banner + info_line(path1, type, static_cast<long long>(first.size()))
                + info_line(path2, type, static_cast<long long>(second.size())) + "Comparing...\n" + "Offset "
                + std::to_string(delay) + " " + unit + (count == 1 ? "" : "s") + " (found at correlation C): "
                + left_out + ".\n" + five_lines(a, b);
            double correlation = 0.0;
            EXPECT_EQ(without_correlation(r.out, correlation), expected) << name;
            EXPECT_GT(correlation, 0.9) << name;
            EXPECT_LE(correlation, 1.0) << name;
            EXPECT_EQ(r.err, "") << name;
            EXPECT_EQ(r.status, 0) << name;
        }
    }
}

TEST(align, noise_against_silence_warns_and_compares_at_0)
{
    temp_dir dir;
    splitmix64 random(3);
    std::vector<int16_t> noise;
    for (int i = 0; i < 20000; ++i)
        noise.push_back(static_cast<int16_t>(random.between(-20000, 20000)));
    // Silence has no energy to normalize by, so a correlation with it has no natural value; the
    // tool is expected to report 0 and fall back to offset 0.
    std::vector<int16_t> silence(noise.size(), 0);
    std::string path1 = dir.write("noise.wav", file_of(noise, 2));
    std::string path2 = dir.write("silence.wav", file_of(silence, 2));
    process_result r = run_audiff({"--align=0.5", path1, path2});
    // At offset 0 nothing is dropped, so the figures are those of the two whole files.
    EXPECT_EQ(r.out, cli_text::banner + info_line(path1, "WAV", 20000) + info_line(path2, "WAV", 20000)
                         + "Comparing...\nOffset 0 frames (none found): nothing is left out.\n"
                         + five_lines(noise, silence));
    EXPECT_EQ(r.err, "Warning: No reliable offset was found (correlation 0.0000); comparing at offset 0\n");
    EXPECT_EQ(r.status, 0);
    // The same fallback in JSON, where the correlation is the number 0.0 and not null, since a
    // search did take place.
    process_result json = run_audiff({"--json", "--align", path1, path2});
    EXPECT_NE(json.out.find("\"offset\": 0,\n  \"correlation\": 0.0,"), std::string::npos) << json.out;
}

TEST(align, a_file_against_its_negation_correlates_at_minus_one_and_compares_at_0)
{
    // Constant files of opposite signs, longer than the range of 44 frames: the correlation is -1
    // at every offset, its exact sums negative.
    temp_dir dir;
    // The expected -1 depends on the mean not being subtracted: a constant without its mean would
    // be all zeros. The figures are simple too: each difference is 20, the mean square 400 and its
    // root 20.
    std::vector<int16_t> up(1000, 10);
    std::vector<int16_t> down(up.size(), -10);
    std::string path1 = dir.write("up.wav", file_of(up, 1));
    std::string path2 = dir.write("down.wav", file_of(down, 1));
    process_result r = run_audiff({"--align=0.001", path1, path2});
    EXPECT_EQ(r.out, cli_text::banner + info_line(path1, "WAV", 1000) + info_line(path2, "WAV", 1000)
                         + "Comparing...\nOffset 0 frames (none found): nothing is left out.\n" + five_lines(up, down));
    EXPECT_EQ(r.err, "Warning: No reliable offset was found (correlation -1.0000); comparing at offset 0\n");
    EXPECT_EQ(r.status, 0);
}

TEST(offset, leaves_out_the_first_frames_of_either_file)
{
    temp_dir dir;
    struct offset_case {
        const char* name;
        std::vector<int16_t> first, second;
        int channels; // 0: raw files
        // Handed to the tool as written, so the sign in "+1" and both ends of the 64-bit range go
        // through its own parsing.
        std::string offset;
        std::string line;      // after "Comparing..."
        // Tells whether the streams differ in length after the offset is applied, not whether the
        // files do: 5 and 7 samples with 2 left out of the second are equal.
        bool sizes_differ;
        figures report;
        int second_channels = -1; // the second file's: -1 as the first's, 0 a raw file
    };
    // A stream that runs out counts as zeros. In the case with a gap, {1, 2} remains of the first
    // file against {1, 2, 3, 4}, so the errors are 0, 0, 3 and 4 and the mean square is 25 / 4 =
    // 6.25. The line names the offset asked for even where the file is shorter. The extreme
    // offsets check the width of the arithmetic: the magnitude of the lowest one does not fit in a
    // signed 64-bit integer, and the highest times two channels needs an unsigned one.
    const offset_case cases[] = {
        {"raw, 2 samples of the second", {1, 2, 3, 4, 5}, {9, 9, 1, 2, 3, 4, 5}, 0, "2",
         "Offset 2 samples: the first 2 samples of the 2nd file are left out.\n", false, {5, 5, 0, "0", "     0.000"}},
        {"raw, 1 sample of the first", {7, 1, 2, 3}, {1, 2, 3}, 0, "-1",
         "Offset -1 sample: the first sample of the 1st file is left out.\n", false, {3, 3, 0, "0", "     0.000"}},
        {"raw, 0", {1, 2}, {1, 3}, 0, "0", "Offset 0 samples: nothing is left out.\n", false,
         {2, 3, 1, "0.5", "     0.707"}},
        {"stereo, 1 frame of the second", {1, 2, 3, 4}, {8, 8, 1, 2, 3, 5}, 2, "+1",
         "Offset 1 frame: the first frame of the 2nd file is left out.\n", false, {4, 5, 1, "0.25", "     0.500"}},
        {"stereo, 2 frames of the first, then a gap", {8, 8, 8, 8, 1, 2}, {1, 2, 3, 4}, 2, "-2",
         "Offset -2 frames: the first 2 frames of the 1st file are left out.\n", true, {2, 4, 4, "6.25", "     2.500"}},
        {"beyond the second file", {3, -4}, {1, 1}, 0, "100",
         "Offset 100 samples: the first 100 samples of the 2nd file are left out.\n", true,
         {4, 0, 4, "12.5", "     3.536"}},
        {"beyond both", {3, -4}, {1, 1}, 2, "-9223372036854775808",
         "Offset -9223372036854775808 frames: the first 9223372036854775808 frames of the 1st file are left out.\n",
         true, {0, 1, 1, "1", "     1.000"}},
        // Frames of the first file's channel count: of a second file of another count the line
        // tells the samples left out.
        {"mono, 2 samples of a stereo second", {1, 2, 3}, {8, 8, 1, 2, 3, 0}, 1, "2",
         "Offset 2 frames: the first 2 samples of the 2nd file are left out.\n", true, {3, 3, 0, "0", "     0.000"}, 2},
        {"mono, 1 sample of a stereo second", {1, 2, 3}, {8, 1, 2, 3}, 1, "1",
         "Offset 1 frame: the first sample of the 2nd file is left out.\n", false, {3, 3, 0, "0", "     0.000"}, 2},
        {"stereo, 4 samples of a mono second", {1, 2, 3, 4}, {9, 9, 9, 9, 1, 2, 3, 4}, 2, "2",
         "Offset 2 frames: the first 4 samples of the 2nd file are left out.\n", false, {4, 4, 0, "0", "     0.000"}, 1},
        {"stereo, 2 samples of a raw second", {1, 2, 3, 4}, {9, 9, 1, 2, 3, 4}, 2, "1",
         "Offset 1 frame: the first 2 samples of the 2nd file are left out.\n", false, {4, 4, 0, "0", "     0.000"}, 0},
        {"stereo, the largest offset of a mono second", {3, -4}, {1, 1}, 2, "9223372036854775807",
         "Offset 9223372036854775807 frames: the first 18446744073709551614 samples of the 2nd file are left out.\n",
         true, {4, 0, 4, "12.5", "     3.536"}, 1},
        {"stereo, 1 frame of the first before a mono second", {9, 9, 1, 2}, {1, 2}, 2, "-1",
         "Offset -1 frame: the first frame of the 1st file is left out.\n", false, {2, 2, 0, "0", "     0.000"}, 1},
    };
    for (const offset_case& c : cases) {
        // Resolves the default, so that only the cases with files of unlike layouts have to name a
        // second count.
        int second_channels = c.second_channels < 0 ? c.channels : c.second_channels;
        std::string path1 = dir.write(std::string("a ") + c.name, file_of(c.first, c.channels));
        std::string path2 = dir.write(std::string("b ") + c.name, file_of(c.second, second_channels));
        process_result r = run_audiff({"--offset=" + c.offset, path1, path2});
        std::string expected = report(info_line(path1, c.channels == 0 ? "RAW16" : "WAV", static_cast<long long>(c.first.size())),
                                      info_line(path2, second_channels == 0 ? "RAW16" : "WAV", static_cast<long long>(c.second.size())),
                                      c.sizes_differ, c.report);
        // 13 is the length of "Comparing..." with its line break, so the offset line lands
        // directly behind it and before a line about differing sizes.
        expected.insert(expected.find("Comparing...\n") + 13, c.line);
        EXPECT_EQ(r.out, expected) << c.name;
        // A raw file declares no channel count, so a stereo file against a raw one must give no
        // warning.
        bool both_declare = c.channels != 0 && second_channels != 0;
        EXPECT_EQ(r.err, both_declare && second_channels != c.channels
                             ? "Warning: The files have different numbers of channels: " + std::to_string(c.channels)
                                 + " and " + std::to_string(second_channels) + "\n"
                             : "")
            << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST(offset, detail_and_json_give_it_and_positions_count_in_the_aligned_streams)
{
    temp_dir dir;
    wav_layout layout;
    layout.channels = 2;
    layout.sample_rate = 8000;
    std::string path1 = dir.write("a.wav", wav_bytes(pcm16({1, 2, 3, 4, 5, 6}), layout));
    // Two frames are four samples, so 1, 2, 3, 4, 5, 7 remains and differs from the first file
    // only at position 5. Two channels make that frame 2, channel 2, and 2 / 8000 s shows as 0.000
    // with three decimals but as 0.000250 in the offset line.
    std::string path2 = dir.write("b.wav", wav_bytes(pcm16({0, 0, 0, 0, 1, 2, 3, 4, 5, 7}), layout));
    process_result r = run_audiff({"--detail", "--offset=2", path1, path2});
    EXPECT_NE(r.out.find("Last difference:     5 (frame 2, channel 2, 0.000 s)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Offset:              2 frames (0.000250 s)\n"), std::string::npos) << r.out;
    // An offset given by the user involves no search, so the detailed report has no correlation
    // line, and the JSON below gives null.
    EXPECT_EQ(r.out.find("Correlation:"), std::string::npos) << r.out;
    process_result searched = run_audiff({"--detail", "--align", path1, path2});
    EXPECT_NE(searched.out.find("\nCorrelation:         "), std::string::npos) << searched.out;
    process_result json = run_audiff({"--json", "--offset=2", path1, path2});
    // The sample count is that of the whole second file, while the compared count covers only the
    // six positions left after the offset.
    EXPECT_NE(json.out.find("\"samples\": 10,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"compared\": 6,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"last_difference\": 5,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"offset\": 2,\n  \"correlation\": null,"), std::string::npos) << json.out;
    EXPECT_EQ(json.status, 0);
}

TEST(offset, with_align_is_a_usage_error)
{
    // The names need not exist: the options are refused before a file is opened, with status 2
    // where a run that fails later gives 1.
    process_result r = run_audiff({"--offset=3", "--align", "a", "b"});
    EXPECT_EQ(r.err, "Error: --offset and --align exclude each other\n");
    EXPECT_EQ(r.out.find(cli_text::banner + "Usage: "), 0u) << r.out;
    EXPECT_EQ(r.status, 2);
    // One above 60, which other runs pass as a valid range; a value out of range is refused, not
    // cut to the limit.
    process_result bad = run_audiff({"--align=61", "a", "b"});
    EXPECT_EQ(bad.err, "Error: Invalid value of option: '--align=61'\n");
    EXPECT_EQ(bad.status, 2);
}

// Neither under the sanitizers, whose shadow memory does not fit under the limit, nor under an
// emulator, which ignores it, nor under Wine, which ignores a job's memory limit.
#if !defined(AUDIFF_SANITIZED) && !defined(AUDIFF_EMULATOR) && !defined(_WIN32)
TEST(align, memory_that_the_search_cannot_have_fails_the_run)
{
    // 60 s of range at 192 kHz over files of 70 s of zeros (sparse), cut to 2^23 frames each side:
    // an FFT of some 19 million points, far above the limit.
    temp_dir dir;
    std::string path1 = dir.write("a.raw", {});
    std::string path2 = dir.write("b.raw", {});
    // Growing an empty file fills it with zeros. 70 s at 192000 samples of 2 bytes a second make
    // 26880000 bytes, more than the 60 s range alone needs.
    std::filesystem::resize_file(file_path(path1), uintmax_t{70} * 192000 * 2);
    std::filesystem::resize_file(file_path(path2), uintmax_t{70} * 192000 * 2);
    run_options limited;
    limited.address_space_limit = 256L << 20;
    // Raw files carry no rate, so the option supplies it. 60 s are then 11520000 frames, above the
    // cap of 8388608, which is why the warning comes before the error.
    process_result r = run_audiff({"--rate=192000", "--align=60", path1, path2}, limited);
    EXPECT_EQ(r.err, "Warning: The alignment search is limited to 8388608 frames each side\n"
                     "Error: Cannot allocate memory\n");
    // The search runs before the comparison is announced, so its failure must leave no start of a
    // report behind.
    EXPECT_EQ(r.out.find("Comparing..."), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}
#endif

} // namespace
