// The reports of wide pairs: the five lines, the detailed lines, the JSON object and the limits
// on the exact values, each figure worked out here from the samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/json_report.h"
#include "report/text_report.h"
#include "report/tolerances.h"
#include "tests/support/exact_reader.h"
#include "tests/support/fixtures.h"

namespace {

// The step of a 24-bit sample on the 16-bit scale, where full scale is 32768: 2^-8 = 0.00390625,
// which a double holds exactly.
constexpr double lsb24 = 1.0 / 256;

// The pattern must take exactly one double; text beyond 127 characters would be cut off.
std::string format(const char* pattern, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// What print prints of result.
template <typename Print>
std::string printed(const comparison& result, Print print)
{
    std::FILE* out = temporary_file_of({});
    // Recorded without ending the test, because a fatal assertion cannot return from a function
    // with a result; the empty text then fails the caller's comparison.
    EXPECT_NE(out, nullptr);
    if (!out)
        return {};
    print(result, out);
    std::string text = text_of(out);
    std::fclose(out);
    return text;
}

// A pair of files of the given kinds and values, compared with the detailed figures.
struct compared_pair {
    exact_reader first;
    exact_reader second;
    std::unique_ptr<comparison> result = std::make_unique<comparison>();

    // The values are on the 16-bit scale and interleaved by channel: in a stereo file, position 2
    // is channel 1 of frame 1.
    compared_pair(sound_info a, std::vector<double> first_values, sound_info b, std::vector<double> second_values)
        : first(a, std::move(first_values), "a.wav"), second(b, std::move(second_values), "b.wav")
    {
        comparison_options options;
        options.detail = true;
        // The comparison is started before it is run, on the same result and readers. A
        // constructor cannot hold a fatal assertion, so a failure here is recorded and the test
        // goes on with whatever result holds.
        EXPECT_EQ(start_comparison(*result, first, second, options), 1);
        EXPECT_EQ(run_comparison(*result, first, second, nullptr, nullptr), 1);
    }
};

// A 24-bit stereo pair whose first channel has its lowest bit flipped at two of its frames.
compared_pair flipped_pair()
{
    sound_info pcm24 = exact_reader::info_of(24, false, 2);
    // The differences fall at positions 0 and 2, both in channel 1; channel 2 is the same in both
    // files, so its figures must show no error.
    return compared_pair(pcm24, {1000.5, -2.0, 0.0, 12000.0}, pcm24, {1000.5 + lsb24, -2.0, -lsb24, 12000.0});
}

TEST(wide_report, prints_the_exact_values_and_six_decimals_of_the_rms_error)
{
    // Two errors of 1/256: Σd² = 2^-15 over 4 positions.
    double mean = std::ldexp(1.0, -15) / 4;
    // The mean is 2^-17, whose root 0.002762 would shrink to 0.003 with the three decimals of a
    // 16-bit pair.
    compared_pair lsb = flipped_pair();
    EXPECT_EQ(printed(*lsb.result, print_figures),
              "Max. abs. value in the 1st file: 12000\nMax. abs. value in the 2nd file: 12000\n"
              "Max. error: 0.00390625\nMean square error: "
                  + format("%g", mean) + "\nRoot mean square error: " + format("%10.6f", std::sqrt(mean)) + "\n");

    // Float samples beyond 1.0 at 1.5 * 32768, and a difference of 2^-25 on the 16-bit scale.
    sound_info float32 = exact_reader::info_of(32, true, 1);
    // The errors are 49152 + 24576 = 73728 and 2^-25. The square of the second, 2^-50, is lost
    // when added to 73728 squared, about 5.4e9, so the mean rests on the first alone.
    compared_pair tiny(float32, {49152.0, 0.25}, float32, {-49152.0 / 2, 0.25 + 0x1p-25});
    double sum = 73728.0 * 73728.0 + 0x1p-50;
    EXPECT_EQ(printed(*tiny.result, print_figures),
              "Max. abs. value in the 1st file: 49152\nMax. abs. value in the 2nd file: 24576\n"
              "Max. error: 73728\nMean square error: "
                  + format("%g", sum / 2) + "\nRoot mean square error: " + format("%10.6f", std::sqrt(sum / 2)) + "\n");
    // A tiny value prints without an exponent, to 17 significant digits, while the RMS error, also
    // 2^-25, rounds to zero at six decimals.
    compared_pair smallest(float32, {0x1p-25}, float32, {0.0});
    EXPECT_EQ(printed(*smallest.result, print_figures),
              "Max. abs. value in the 1st file: 0.000000029802322387695312\nMax. abs. value in the 2nd file: 0\n"
              "Max. error: 0.000000029802322387695312\nMean square error: "
                  + format("%g", 0x1p-50) + "\nRoot mean square error:   0.000000\n");
}

TEST(wide_report, the_detailed_lines_print_the_exact_values)
{
    compared_pair lsb = flipped_pair();
    // Channel 1 holds 1000.5 and 0, channel 2 -2 and 12000; each error 1/256 is a square of 2^-16.
    double first_squares = 1000.5 * 1000.5 + 4.0 + 12000.0 * 12000.0;
    // Two squares of 2^-16 make 2^-15, the whole noise of the pair and also that of channel 1.
    double noise = 2 * std::ldexp(1.0, -16);
    std::string snr = format("%.3f dB", 10 * std::log10(first_squares / noise));
    // The peak is 32767, not 32768, over the RMS error of all four positions: about 141.48 dB.
    std::string psnr = format("%.3f dB", 20 * std::log10(32767 / std::sqrt(noise / 4)));
    std::string channel_snr = format("%.3f dB", 10 * std::log10(1000.5 * 1000.5 / noise));
    // Channel 1 has two of the four positions, so its RMS error is sqrt(2^-16) = 1/256, printed as
    // 0.003906.
    std::string channel_rms = format("%.6f", std::sqrt(noise / 2));
    // Position 2 of a stereo pair is frame 2 / 2 = 1. Of the two equal errors the first, at
    // position 0, is the one named as the largest.
    EXPECT_EQ(printed(*lsb.result, print_detail),
              "Differing positions: 2 of 4 (50.000%)\n"
              "First difference:    0 (frame 0, channel 1, 0.000 s)\n"
              "Last difference:     2 (frame 1, channel 1, 0.000 s)\n"
              "Max. error at:       0 (frame 0, channel 1, 0.000 s): 1000.5 and 1000.50390625\n"
              "SNR:                 " + snr + "\n"
              "PSNR:                " + psnr + "\n"
              "Channel 1: max. abs. 1000.5 and 1000.50390625, max. error 0.00390625 at frame 0, RMS error "
                  + channel_rms + ", SNR " + channel_snr + ", differing 2\n"
              "Channel 2: max. abs. 12000 and 12000, max. error 0, RMS error 0.000000, SNR inf, differing 0\n");
}

TEST(wide_report, the_json_object_holds_the_exact_values_and_the_kinds_of_samples)
{
    compared_pair lsb = flipped_pair();
    std::FILE* out = temporary_file_of({});
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(print_json(lsb.first, lsb.second, *lsb.result, verdict::different, out), 1);
    nlohmann::json o = nlohmann::json::parse(text_of(out));
    std::fclose(out);
    EXPECT_EQ(o["files"][0]["sample_format"], "pcm24");
    EXPECT_EQ(o["files"][0]["type"], "WAV");
    // Integral values stand as integers, as those of a 16-bit pair.
    EXPECT_TRUE(o["max_abs"][0].is_number_integer());
    // The library finds 12000 and 12000.0 equal, so this comparison alone would not tell an
    // integer from a double; the check above does.
    EXPECT_EQ(o["max_abs"], nlohmann::json({12000, 12000}));
    EXPECT_EQ(o["max_error"].get<double>(), lsb24);
    EXPECT_EQ(o["mean_square_error"].get<double>(), std::ldexp(1.0, -15) / 4);
    EXPECT_EQ(o["channels"][0]["max_abs"], nlohmann::json({1000.5, 1000.5 + lsb24}));
    EXPECT_EQ(o["channels"][0]["max_error"].get<double>(), lsb24);
    EXPECT_EQ(o["channels"][0]["max_error_at"], 0);
    // A channel without differences has an error of 0 and a null place, so that it is not mistaken
    // for an error at frame 0.
    EXPECT_EQ(o["channels"][1]["max_error"], 0);
    EXPECT_TRUE(o["channels"][1]["max_error_at"].is_null());

    // Each kind of samples by its name; a float file beside a 16-bit one.
    const std::pair<sound_info, const char*> kinds[] = {
        {exact_reader::info_of(8, false, 1), "pcm8"},     {exact_reader::info_of(16, false, 1), "pcm16"},
        {exact_reader::info_of(32, false, 1), "pcm32"},   {exact_reader::info_of(32, true, 1), "float32"},
        {exact_reader::info_of(64, true, 1), "float64"},
    };
    for (const auto& [info, name] : kinds) {
        // The flag times 0.5 gives 0.5 for the kinds that can hold a half on the 16-bit scale, and
        // 0 for 8-bit and 16-bit samples, which hold whole values there.
        compared_pair pair(info, {0.5 * (info.is_float || info.bits > 16)}, exact_reader::info_of(16, false, 1), {0.0});
        std::FILE* json_out = temporary_file_of({});
        ASSERT_NE(json_out, nullptr);
        ASSERT_EQ(print_json(pair.first, pair.second, *pair.result, verdict::different, json_out), 1);
        nlohmann::json p = nlohmann::json::parse(text_of(json_out));
        std::fclose(json_out);
        EXPECT_EQ(p["files"][0]["sample_format"], name);
        EXPECT_EQ(p["files"][1]["sample_format"], "pcm16") << name;
        EXPECT_EQ(p["max_error"], info.is_float || info.bits > 16 ? nlohmann::json(0.5) : nlohmann::json(0)) << name;
    }
}

TEST(wide_report, the_limit_of_the_max_error_holds_the_exact_error)
{
    compared_pair lsb = flipped_pair();
    struct limit_case {
        double limit;
        const char* text;
        verdict judged;
        const char* line;
    };
    const limit_case cases[] = {
        {0.001, "0.001", verdict::beyond_tolerance, "Beyond tolerance: max. error 0.00390625 > 0.001\n"},
        {0.00390625, "0.00390625", verdict::within_tolerance, ""},
        {0.0, "0", verdict::beyond_tolerance, "Beyond tolerance: max. error 0.00390625 > 0\n"},
        {1.0, "1", verdict::within_tolerance, ""},
    };
    for (const limit_case& c : cases) {
        tolerances limits;
        // The limit goes in both as a number to judge by and as text, and the expected line
        // repeats the text: 0 stays "0".
        limits.max_error = {true, c.limit, c.text};
        // A new file for each case, so that the text read back is the line of this judgement
        // alone, or nothing when the error is within the limit.
        std::FILE* err = temporary_file_of({});
        ASSERT_NE(err, nullptr);
        diagnostics channel(err, nullptr);
        EXPECT_EQ(judge(*lsb.result, limits, channel), c.judged) << c.text;
        EXPECT_EQ(text_of(err), c.line) << c.text;
        std::fclose(err);
    }
}

} // namespace
