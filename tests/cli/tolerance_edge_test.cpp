// End-to-end: --min-snr and --max-rmse at the very double that the tool measures, and one double
// past it. The figures are worked out here from the samples as the tool does (the sums are exact
// integers, so the doubles are the same), checked against what --json prints, and given with
// %.17g, which reads back to the same double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/random.h"

namespace {

struct measured_pair {
    double snr_db;
    double rmse;
};

// SNR = 10·log10(Σa²/Σ(a−b)²) and RMSE = √(Σ(a−b)²/n) over the longer length, the shorter file
// padded with zeros.
measured_pair measure(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    std::size_t n = std::max(a.size(), b.size());
    int64_t signal = 0;
    int64_t noise = 0;
    for (std::size_t i = 0; i < n; ++i) {
        int64_t x = i < a.size() ? a[i] : 0;
        int64_t y = i < b.size() ? b[i] : 0;
        signal += x * x;
        noise += (x - y) * (x - y);
    }
    return {10.0 * std::log10(static_cast<double>(signal) / static_cast<double>(noise)),
            std::sqrt(static_cast<double>(noise) / static_cast<double>(n))};
}

std::string exact(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string nine_digits(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The number after "key": in a JSON object's text; NaN when there is none.
double json_number(const std::string& object, const std::string& key)
{
    std::size_t at = object.find("\"" + key + "\": ");
    if (at == std::string::npos)
        return NAN;
    return std::strtod(object.c_str() + at + key.size() + 4, nullptr);
}

struct pair_case {
    const char* name;
    std::vector<int16_t> first, second;
};

std::vector<int16_t> noise(std::size_t count, int amplitude, splitmix64& random)
{
    std::vector<int16_t> samples;
    for (std::size_t i = 0; i < count; ++i)
        samples.push_back(static_cast<int16_t>(random.between(-amplitude, amplitude)));
    return samples;
}

std::vector<pair_case> pairs()
{
    splitmix64 random(11);
    std::vector<pair_case> cases = {
        // RMSE √(9/7), SNR 10·log10(1104/9).
        {"short", {0, 10, -20, 5, 7, -1, 23}, {0, 13, -20, 5, 7, -1, 23}},
        // The differences outweigh the reference: a negative SNR. RMSE √(1622/5), SNR 10·log10(30/1622).
        {"negative snr", {3, -2, 1, 0, 4}, {-30, 20, 1, 7, 4}},
        // The second file longer: its tail is compared against zeros.
        {"padded", {100, -200, 300}, {101, -200, 300, 5, -6}},
    };
    // Three blocks and more of noise, a smaller noise added to the second.
    pair_case many{"several blocks", noise(10007, 12000, random), {}};
    for (int16_t v : many.first)
        many.second.push_back(static_cast<int16_t>(v + random.between(-40, 40)));
    cases.push_back(many);
    return cases;
}

TEST(tolerance_edge, limits_at_the_measured_value_hold_and_one_double_past_them_break)
{
    temp_dir dir;
    for (const pair_case& c : pairs()) {
        std::string a = dir.write(std::string("a ") + c.name + ".raw", pcm16(c.first));
        std::string b = dir.write(std::string("b ") + c.name + ".raw", pcm16(c.second));
        measured_pair m = measure(c.first, c.second);
        // The tool's own figures are these very doubles.
        process_result json = run_audiff({"--json", a, b});
        ASSERT_EQ(json.status, 0) << c.name;
        EXPECT_EQ(json_number(json.out, "snr_db"), m.snr_db) << c.name << "\n" << json.out;
        EXPECT_EQ(json_number(json.out, "root_mean_square_error"), m.rmse) << c.name << "\n" << json.out;

        // A higher least SNR, a lower greatest RMS error: one double further is beyond.
        std::string snr_at = exact(m.snr_db);
        std::string snr_past = exact(std::nextafter(m.snr_db, INFINITY));
        std::string rmse_at = exact(m.rmse);
        std::string rmse_past = exact(std::nextafter(m.rmse, 0.0));
        ASSERT_NE(snr_at, snr_past);
        ASSERT_NE(rmse_at, rmse_past);
        std::string snr_line = "Beyond tolerance: SNR " + nine_digits(m.snr_db) + " dB < " + snr_past + " dB\n";
        std::string rmse_line = "Beyond tolerance: RMS error " + nine_digits(m.rmse) + " > " + rmse_past + "\n";
        struct limit_case {
            std::vector<std::string> options;
            int status;
            std::string err;
        };
        const limit_case limits[] = {
            {{"--min-snr=" + snr_at}, 0, ""},
            {{"--min-snr=" + snr_past}, 3, snr_line},
            {{"--max-rmse=" + rmse_at}, 0, ""},
            {{"--max-rmse=" + rmse_past}, 3, rmse_line},
            {{"--max-rmse=" + rmse_at, "--min-snr=" + snr_at}, 0, ""},
            {{"--min-snr=" + snr_past, "--max-rmse=" + rmse_past}, 3, rmse_line + snr_line},
        };
        for (const limit_case& l : limits) {
            std::vector<std::string> args = l.options;
            args.push_back(a);
            args.push_back(b);
            process_result r = run_audiff(args);
            std::string label = std::string(c.name) + ": " + l.options[0] + (l.options.size() > 1 ? " and more" : "");
            EXPECT_EQ(r.status, l.status) << label;
            EXPECT_EQ(r.err, l.err) << label;
        }
    }
}

} // namespace
