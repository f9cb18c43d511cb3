// End-to-end: pairs with samples wider than 16 bits or floating-point, compared on their exact
// values on the 16-bit scale. The expected figures were worked out with exact fractions (each
// sample s / 256, s / 65536 or f * 32768), printed as the shortest decimal that reads back.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

// Packs each sample as its low three bytes, lowest first. The cast to uint32_t comes before the
// shift, so a negative sample yields its two's complement bytes: -2000 is 0xFFFFF830 and is
// written 30 F8 FF. The top byte is dropped unchecked, so samples must lie in -8388608..8388607.
bytes pcm24(const std::vector<int32_t>& samples)
{
    bytes b;
    for (int32_t s : samples)
        for (int k = 0; k < 3; ++k)
            b.push_back(static_cast<unsigned char>(static_cast<uint32_t>(s) >> (8 * k)));
    return b;
}

bytes pcm32(const std::vector<int32_t>& samples)
{
    bytes b;
    for (int32_t s : samples)
        put_le32(b, static_cast<uint32_t>(s));
    return b;
}

bytes float32(const std::vector<float>& samples)
{
    bytes b;
    for (float f : samples)
        put_le32(b, std::bit_cast<uint32_t>(f));
    return b;
}

// put_le32 takes 32 bits at a time, so each double goes out as two words, the low one first, which
// together make one little-endian 64-bit value.
bytes float64(const std::vector<double>& samples)
{
    bytes b;
    for (double f : samples) {
        auto word = std::bit_cast<uint64_t>(f);
        put_le32(b, static_cast<uint32_t>(word));
        put_le32(b, static_cast<uint32_t>(word >> 32));
    }
    return b;
}

// The data must already be packed at the width given in bits and interleaved by channel; nothing
// here checks that they agree. Format tag 3 marks IEEE float samples and 1 integer PCM.
bytes wav_of(const bytes& data, uint16_t bits, bool is_float = false, uint16_t channels = 1)
{
    wav_layout layout;
    layout.bits_per_sample = bits;
    layout.format_tag = is_float ? 3 : 1;
    layout.channels = channels;
    return wav_bytes(data, layout);
}

// The five lines' values as a wide pair prints them.
struct wide_figures {
    // The figures are kept as text because the test compares the printed characters:
    // 0.0000152587890625 must come out with all its digits, and rmse carries its two leading
    // spaces.
    const char* max1;
    const char* max2;
    const char* error;
    const char* mse;
    const char* rmse;
};

std::string wide_report(const std::string& info1, const std::string& info2, const wide_figures& f)
{
    return cli_text::banner + info1 + info2 + "Comparing...\n"
        + "Max. abs. value in the 1st file: " + f.max1 + "\n"
        + "Max. abs. value in the 2nd file: " + f.max2 + "\n"
        + "Max. error: " + f.error + "\n"
        + "Mean square error: " + f.mse + "\n"
        + "Root mean square error: " + f.rmse + "\n";
}

struct wide_case {
    const char* name;
    bytes first;
    // Goes into the expected info line. The cases are all mono, so it is the plain number of
    // samples written.
    int64_t first_length;
    bytes second;
    int64_t second_length;
    wide_figures figures;
    int quiet_status; // of --quiet: 0 identical, 3 different
};

class wide_pair : public ::testing::Test {
protected:
    temp_dir dir;
};

// In the first case each sample differs by one unit of 1/256, so the max. error is 0.00390625 and
// the mean square 1/65536, printed 1.52588e-05. In the 16-bit copy, -129/256 against -1 is
// furthest off, by 127/256 = 0.49609375. In the last, 2^-40 * 32768 = 2^-25: the root mean square
// prints as 0.000000, yet the pair still counts as different.
std::vector<wide_case> wide_cases()
{
    const std::vector<int32_t> s24 = {1000, -2000, 8388607, -8388608};
    // Flipping the lowest bit moves a sample by exactly 1 and stays within 24 bits even at the
    // ends: 8388607 becomes 8388606 and -8388608 becomes -8388607.
    std::vector<int32_t> flipped;
    for (int32_t s : s24)
        flipped.push_back(s ^ 1);
    const std::vector<float> values = {0.5f, -1.0f, 1.5f, -2.0f, 0.3f};
    // Widened from the floats rather than written as double literals: 0.3 as a double is not 0.3f,
    // and the pair would no longer be identical.
    const std::vector<double> widened(values.begin(), values.end());
    return {
        {"24-bit, the lowest bit of every sample flipped", wav_of(pcm24(s24), 24), 4, wav_of(pcm24(flipped), 24), 4,
         {"32768", "32767.99609375", "0.00390625", "1.52588e-05", "  0.003906"}, 3},
        {"a 24-bit master against its rounded 16-bit copy",
         wav_of(pcm24({12345 * 256 + 100, -(300 * 256 + 200), 255, -129}), 24), 4,
         wav_of(pcm16({12345, -301, 1, -1}), 16), 4,
         {"12345.390625", "12345", "0.49609375", "0.111641", "  0.334127"}, 3},
        {"32-bit, at full scale and one step apart",
         wav_of(pcm32({2147483647, -2147483647 - 1, 65536, 1}), 32), 4,
         wav_of(pcm32({2147483646, -2147483647 - 1, 65537, 0}), 32), 4,
         {"32768", "32768", "0.0000152587890625", "1.74623e-10", "  0.000013"}, 3},
        {"16-bit against 24-bit at full scale", wav_of(pcm16({100, -100, 32767, -32768}), 16), 4,
         wav_of(pcm24({100 * 256 + 1, -100 * 256, 32767 * 256 + 255, -8388608}), 24), 4,
         {"32768", "32768", "0.99609375", "0.248055", "  0.498051"}, 3},
        {"float32 against the same values in float64, beyond 1.0", wav_of(float32(values), 32, true), 5,
         wav_of(float64(widened), 64, true), 5, {"65536", "65536", "0", "0", "  0.000000"}, 0},
        {"float64 differing by 2^-25 of a step", wav_of(float64({0.25, -0.25}), 64, true), 2,
         wav_of(float64({0.25 + std::ldexp(1.0, -40), -0.25}), 64, true), 2,
         {"8192", "8192.000000029802", "0.000000029802322387695312", "4.44089e-16", "  0.000000"}, 3},
    };
}

TEST_F(wide_pair, figures_on_the_exact_values)
{
    for (const wide_case& c : wide_cases()) {
        std::string a = dir.write("a.wav", c.first);
        std::string b = dir.write("b.wav", c.second);
        process_result r = run_audiff({a, b});
        EXPECT_EQ(r.out, wide_report(info_line(a, "WAV", c.first_length), info_line(b, "WAV", c.second_length),
                                     c.figures))
            << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        // Without --quiet the status is 0 for differing pairs too; only the quiet run below tells
        // them apart by status.
        EXPECT_EQ(r.status, 0) << c.name;
        process_result quiet = run_audiff({"--quiet", a, b});
        EXPECT_EQ(quiet.status, c.quiet_status) << c.name;
        EXPECT_EQ(quiet.out, "") << c.name;
    }
}

TEST_F(wide_pair, a_stereo_pair_differing_in_one_channel)
{
    // Frames (1/256, 0), (0, 2/256): channel 1 differs at frame 0 by 1/256, channel 2 at frame 1
    // by 2/256; the second file is the zeros.
    std::string a = dir.write("a.wav", wav_of(pcm24({1, 0, 0, 2}), 24, false, 2));
    std::string b = dir.write("b.wav", wav_of(pcm24({0, 0, 0, 0}), 24, false, 2));
    process_result r = run_audiff({"--detail", a, b});
    EXPECT_NE(r.out.find("Max. error: 0.0078125\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Differing positions:"), std::string::npos) << r.out;
    // Positions are counted by sample, not by frame: two frames of two channels make 4, of which
    // one in each channel differs.
    EXPECT_NE(r.out.find("2 of 4 (50.000%)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Channel 1: max. abs. 0.00390625 and 0, max. error 0.00390625 at frame 0"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Channel 2: max. abs. 0.0078125 and 0, max. error 0.0078125 at frame 1"), std::string::npos)
        << r.out;
}

TEST_F(wide_pair, samples_that_are_not_finite_are_read_as_0_with_a_warning_once)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Four samples here are not finite, but err is compared whole below, so a second warning would
    // fail the test.
    std::string a = dir.write("a.wav", wav_of(float32({0.5f, nan, inf, -inf, nan}), 32, true));
    // Zeros stand where the first file has NaN or infinity, so the pair is identical only if those
    // are read as 0. The remaining 0.5 gives the maximum of 0.5 * 32768 = 16384.
    std::string b = dir.write("b.wav", wav_of(float32({0.5f, 0.0f, 0.0f, 0.0f, 0.0f}), 32, true));
    process_result r = run_audiff({a, b});
    EXPECT_EQ(r.out, wide_report(info_line(a, "WAV", 5), info_line(b, "WAV", 5),
                                 {"16384", "16384", "0", "0", "  0.000000"}));
    EXPECT_EQ(r.err, "Warning: The file holds samples that are not finite numbers; they are read as 0: '" + a + "'\n");
    EXPECT_EQ(run_audiff({"--quiet", a, b}).status, 0);
}

TEST_F(wide_pair, limits_and_the_verdict_on_the_exact_values)
{
    // The rounding error of the 16-bit copy: max. error 0.49609375.
    std::string a = dir.write("a.wav", wav_of(pcm24({12345 * 256 + 100, -(300 * 256 + 200), 255, -129}), 24));
    std::string b = dir.write("b.wav", wav_of(pcm16({12345, -301, 1, -1}), 16));
    // This same pair gives status 3 under plain --quiet in wide_cases; a limit of 0.5, above the
    // 0.49609375 found, turns that into 0.
    EXPECT_EQ(run_audiff({"--quiet", "--max-error=0.5", a, b}).status, 0);
    // Also covers the other way to pass the option: after the files, with its value as a separate
    // argument.
    process_result broken = run_audiff({"--quiet", a, b, "--max-error", "0.25"});
    EXPECT_EQ(broken.status, 3);
    // The broken limit is reported on the error stream even under --quiet.
    EXPECT_EQ(broken.err, "Beyond tolerance: max. error 0.49609375 > 0.25\n");
}

#if !defined(_WIN32)
TEST_F(wide_pair, json_names_the_kind_of_samples)
{
    // "command -v" is built into the shell, hence the run through /bin/sh. GTEST_SKIP leaves the
    // test body at once, so nothing below runs without python3.
    if (run_program("/bin/sh", {"-c", "command -v python3"}).status != 0)
        GTEST_SKIP() << "python3 is not installed";
    std::string a = dir.write("a.wav", wav_of(pcm24({1000, -2000}), 24));
    // Dividing by 8388608 = 2^23 is exact in a float, so both files hold the same values: 1000 /
    // 2^23 * 32768 = 3.90625 = 1000 / 256.
    std::string b = dir.write("b.wav", wav_of(float32({1000.0f / 8388608, -2000.0f / 8388608}), 32, true));
    // One 24-bit unit above the first file's 1000, hence the expected error of 1/256 = 0.00390625.
    std::string c = dir.write("c.wav", wav_of(pcm24({1001, -2000}), 24));
    for (const auto& [second, format, verdict, error] :
         {std::tuple{b, "float32", "identical", "0"}, std::tuple{c, "pcm24", "different", "0.00390625"}}) {
        process_result r = run_audiff({"--json", a, second});
        std::string json = dir.write("r.json", bytes(r.out.begin(), r.out.end()));
        // The format and the verdict are put in quotes but the error is not, so Python compares
        // max_error as a number and its spelling in the JSON does not matter.
        std::string script = std::string("import json, sys\n"
                                         "o = json.load(open(sys.argv[1]))\n"
                                         "assert o['files'][0]['sample_format'] == 'pcm24', o['files']\n"
                                         "assert o['files'][1]['sample_format'] == '")
            + format + "', o['files']\nassert o['verdict'] == '" + verdict + "', o['verdict']\n"
            + "assert o['max_error'] == " + error + ", o['max_error']\nprint('ok')\n";
        // "ok" is printed only after every assert has held; a failed one leaves its message in
        // python.err, which is shown along with the JSON.
        process_result python = run_program("/usr/bin/env", {"python3", "-c", script, json});
        EXPECT_EQ(python.out, "ok\n") << python.err << r.out;
    }
}
#endif

} // namespace
