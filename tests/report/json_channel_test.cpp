// The objects of the channels in the --json report, written by hand for speed, against what the
// JSON library writes for the same figures at the same place in the report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "report/json_report.h"

namespace {

using json = nlohmann::ordered_json;

json number_or_null(double value)
{
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// The library's text of the object, indented as an element of an array that is itself a member
// of the report: every line by 4.
std::string library_text(const channel_figures& f)
{
    json object = {{"max_abs", {f.max_abs_first, f.max_abs_second}},
                   {"max_error", f.max_error},
                   {"max_error_at", f.max_error > 0 ? json(f.max_error_frame) : json(nullptr)},
                   {"mean_square_error", number_or_null(f.mean_square)},
                   {"differing", f.differing},
                   {"snr_db", number_or_null(f.snr_db)}};
    std::string text = "    ";
    for (char c : object.dump(2)) {
        text += c;
        if (c == '\n')
            text += "    ";
    }
    return text;
}

TEST(add_channel_json, writes_what_the_library_writes)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct figures_case {
        int32_t max_abs_first, max_abs_second, max_error;
        int64_t max_error_frame, differing;
        double mean_square, snr_db;
    };
    const figures_case rows[] = {
        {0, 0, 0, 0, 0, 0.0, 0.0},
        {32768, 0, 65535, 0, 1, 4294836225.0, -inf},
        {12000, 11992, 8, 1234567890123, 1880, 24.3, 64.71712345678901},
        {1, 1, 0, 7, 0, 0.0, inf},
        {5, 6, 1, INT64_MAX, INT64_MAX, 1e-300, -0.0},
        {0, 0, 0, 0, 0, nan, nan},
        {3, 4, 2, 9, 3, 0.1 + 0.2, 1e21},
    };
    for (const figures_case& row : rows) {
        channel_figures f{};
        f.max_abs_first = row.max_abs_first;
        f.max_abs_second = row.max_abs_second;
        f.max_error = row.max_error;
        f.max_error_frame = row.max_error_frame;
        f.differing = row.differing;
        f.mean_square = row.mean_square;
        f.snr_db = row.snr_db;
        std::string text;
        add_channel_json(f, text);
        EXPECT_EQ(text, library_text(f)) << f.mean_square << " " << f.snr_db;
    }
}

// The exact values of a wide pair as the library writes them: whole ones that a double holds
// exactly as integers.
json exact_value(double value)
{
    bool whole = value == std::trunc(value) && std::fabs(value) < 9007199254740992.0; // 2^53
    return whole ? json(static_cast<int64_t>(value)) : json(value);
}

TEST(add_channel_json, writes_what_the_library_writes_of_exact_values)
{
    struct exact_case {
        double max_abs_first, max_abs_second, max_error;
        int64_t max_error_frame;
    };
    const exact_case rows[] = {
        {0.0, 0.0, 0.0, 0},
        {1000.5, 1000.50390625, 0x1p-8, 3},
        {65536.0, 32768.0 - 0x1p-16, 0x1p-25, 77},
        {1e30, 12000.0, 1e30 - 12000.0, INT64_MAX},
    };
    for (const exact_case& row : rows) {
        channel_figures f{};
        f.exact_max_abs_first = row.max_abs_first;
        f.exact_max_abs_second = row.max_abs_second;
        f.exact_max_error = row.max_error;
        f.max_error_frame = row.max_error_frame;
        f.differing = 5;
        f.mean_square = row.max_error * row.max_error / 3;
        f.snr_db = 12.5;
        json object = {{"max_abs", {exact_value(row.max_abs_first), exact_value(row.max_abs_second)}},
                       {"max_error", exact_value(row.max_error)},
                       {"max_error_at", row.max_error > 0 ? json(row.max_error_frame) : json(nullptr)},
                       {"mean_square_error", f.mean_square},
                       {"differing", 5},
                       {"snr_db", 12.5}};
        std::string expected = "    ";
        for (char c : object.dump(2)) {
            expected += c;
            if (c == '\n')
                expected += "    ";
        }
        std::string text;
        add_channel_json(f, text, true);
        EXPECT_EQ(text, expected) << row.max_error;
    }
}

} // namespace
