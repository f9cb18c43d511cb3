// The logarithmic scale of the picture's error lane, of a 16-bit pair and of a wide one, and the
// picture of a wide pair drawn from its exact values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "report/plot_svg.h"
#include "tests/support/fixtures.h"

namespace {

TEST(plot_error_scale, rises_with_the_error_and_shows_a_difference_of_one)
{
    for (int height : {2, 17, 116, 1000}) {
        EXPECT_EQ(error_bar_height(0, height), 0);
        EXPECT_GE(error_bar_height(1, height), height >= 18 ? 1 : 0) << height;
        EXPECT_LE(error_bar_height(65535, height), height - 1) << height;
        int previous = 0;
        for (uint32_t e = 0; e <= 65535; ++e) {
            int bar = error_bar_height(e, height);
            ASSERT_GE(bar, previous) << "error " << e << ", height " << height;
            previous = bar;
        }
        // A power of two 2^k stands at k + 1 of 17 steps.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(error_bar_height(uint32_t{1} << k, height), (k + 1) * (height - 1) / 17) << k;
    }
    // The lane of the picture: 1 is 6 rows high, 10 stands at about a fifth of the lane.
    EXPECT_EQ(error_bar_height(1, 116), 6);
    EXPECT_EQ(error_bar_height(10, 116), 28);
}

// The scale of a wide pair: its bottom at the exponent of the least difference above 0 (at 1 or
// more, at 1 as for a 16-bit pair), its top at 2^16 or at the power of two above the largest.
TEST(plot_error_scale, a_wide_pair_reaches_down_to_its_least_difference)
{
    struct scale_case {
        double least, largest;
        int bottom, steps;
    };
    const scale_case cases[] = {
        {1.0, 65535.0, 0, 17},
        {INFINITY, 0.0, 0, 17},                 // no difference
        {3.0, 100.0, 0, 17},
        {0.75, 3.0, -1, 18},
        {0x1p-8, 1000.5, -8, 25},               // 24-bit samples
        {0x1p-16, 65535.99998474121, -16, 33},  // 32-bit samples
        {0x1p-20, 131071.5, -20, 38},           // floats beyond +-1.0
        {3.0, 65536.0, 0, 18},
        {0x1p-1074, 1.0, -1074, 1091},          // the least double
    };
    for (const scale_case& c : cases) {
        error_scale scale = wide_error_scale(c.least, c.largest);
        EXPECT_EQ(scale.bottom, c.bottom) << c.least << " to " << c.largest;
        EXPECT_EQ(scale.steps, c.steps) << c.least << " to " << c.largest;
    }
    // 2^k stands at k + 1 - bottom of the steps, and the bars rise with the difference.
    for (int height : {2, 17, 116, 1000}) {
        for (error_scale scale : {error_scale{-8, 25}, error_scale{0, 17}, error_scale{-20, 38}}) {
            for (int k = scale.bottom; k < scale.bottom + scale.steps - 1; ++k)
                EXPECT_EQ(error_bar_height(std::ldexp(1.0, k), height, scale),
                          std::max(1, (k + 1 - scale.bottom) * (height - 1) / scale.steps))
                    << k << ", height " << height;
            int previous = 0;
            for (double e = std::ldexp(1.0, scale.bottom - 2); e < 70000.0; e *= 1.01) {
                int bar = error_bar_height(e, height, scale);
                ASSERT_GE(bar, previous) << e;
                ASSERT_LE(bar, height - 1) << e;
                previous = bar;
            }
        }
    }
    // The least difference shows on a scale of many steps; no difference, none does.
    EXPECT_EQ(error_bar_height(0x1p-1074, 116, error_scale{-1074, 1091}), 1);
    EXPECT_EQ(error_bar_height(0.0, 116, error_scale{-1074, 1091}), 0);
    EXPECT_EQ(error_bar_height(1e300, 116, error_scale{-8, 25}), 115);
}

// An opened file that only names itself and what it is, for the picture's labels.
class label_file : public sound_file {
public:
    label_file(const char* name, int bits, bool is_float) : sound_file(name)
    {
        declared.type = "WAV";
        declared.bits = bits;
        declared.is_float = is_float;
        declared.length = positions;
    }
    int open(int) override { return 1; }
    static constexpr int64_t positions = plot_columns; // one a column

protected:
    int read_samples(int16_t*, int) override { return 0; }
};

// The rows of the error lane's bars, one a column, from the path of the error ink: the row of
// the top edge over each column.
std::vector<int> error_bar_rows(const std::string& svg)
{
    std::string start = "<path fill=\"#a31515\" d=\"";
    std::size_t at = svg.find(start);
    std::vector<int> rows(plot_columns, -1);
    if (at == std::string::npos)
        return rows;
    std::istringstream path(svg.substr(at + start.size(), svg.find('"', at + start.size()) - at - start.size()));
    int x = 0;
    int y = 0;
    for (char command; path >> command;) {
        if (command == 'z')
            continue;
        int n = 0;
        path >> n;
        if (command == 'M') {
            x = n - 120;
            path >> y;
        } else if (command == 'V') {
            y = n;
        } else if (command == 'h') {
            for (int i = 0; i < n; ++i)
                if (x + i >= 0 && x + i < plot_columns)
                    rows[static_cast<std::size_t>(x + i)] = y;
            x += n;
        }
    }
    return rows;
}

// The rows that the path of an ink names (every M and V), to be set against a lane.
std::vector<int> path_rows(const std::string& svg, const char* ink)
{
    std::string start = std::string("<path fill=\"") + ink + "\" d=\"";
    std::size_t at = svg.find(start);
    std::vector<int> rows;
    if (at == std::string::npos)
        return rows;
    std::istringstream path(svg.substr(at + start.size(), svg.find('"', at + start.size()) - at - start.size()));
    for (char command; path >> command;) {
        if (command == 'z')
            continue;
        int n = 0;
        path >> n;
        if (command == 'M') {
            int y = 0;
            path >> y;
            rows.push_back(y);
        } else if (command == 'V') {
            rows.push_back(n);
        }
    }
    return rows;
}

// The picture of result, a 24-bit file against a float file, with the limit given; empty when it
// could not be written.
std::string picture_of(const comparison& result, const tolerance& limit)
{
    label_file first("master24.wav", 24, false);
    label_file second("copy-f32.wav", 32, true);
    plot_labels labels{&first, &second, limit};
    temp_dir dir;
    std::string target = dir.path("p.svg");
    safe_output output;
    if (output.guard(target.c_str(), {}, stdout, false) != output_choice::chosen || output.open() != 1
        || write_plot(result, labels, output) != 1 || output.finish() != 1)
        return "";
    bytes file = read_file(target);
    return std::string(file.begin(), file.end());
}

// The picture of a wide pair, a 24-bit file against a float file whose values pass +-1.0: each
// column's bar at the row of its difference on the scale down to the least one (2^-8), the marks
// of that scale, the figures as the text report prints them, and the envelopes inside their lanes.
TEST(plot_picture, a_wide_pair_is_drawn_on_the_scale_of_its_exact_differences)
{
    std::vector<double> a(plot_columns);
    std::vector<double> b(plot_columns);
    std::vector<double> d(plot_columns, 0.0);
    for (int c = 0; c < plot_columns; ++c)
        a[static_cast<std::size_t>(c)] = std::round(std::sin(c * 0.05) * 8000000.0) / 256.0;
    d[100] = 0x1p-8;
    d[300] = 0.5;
    d[500] = 1.0;
    d[700] = 1000.5;
    d[900] = 65535.0;
    for (int c = 0; c < plot_columns; ++c)
        b[static_cast<std::size_t>(c)] = a[static_cast<std::size_t>(c)] - d[static_cast<std::size_t>(c)];
    b[50] = 40000.0; // above 1.0 in a float file
    d[50] = std::fabs(a[50] - b[50]);
    comparison result;
    result.first_length = result.second_length = result.compared = plot_columns;
    result.shape = {1, 44100};
    result.wide = true;
    result.exact = {31250.0, 40000.0, 65535.0};
    result.mean_square = 2.25;
    result.root_mean_square = 1.5;
    result.plotted = true;
    plot_sink sink(result.plot, result.compared, true);
    ASSERT_EQ(sink.take_reals(a.data(), b.data(), plot_columns, 0), 1);
    result.max_error_at = result.plot.max_error_at;
    ASSERT_EQ(result.max_error_at, 900);

    std::string svg = picture_of(result, tolerance{true, 0.5, "0.5"});

    EXPECT_NE(svg.find("Max. abs. value in the 1st file: 31250, in the 2nd file: 40000 \xc2\xb7 Max. error: 65535"
                       " \xc2\xb7 Mean square error: 2.25 \xc2\xb7 Root mean square error: 1.500000</text>"),
              std::string::npos);
    EXPECT_NE(svg.find(">max. error 65535 at 0.020 s</text>"), std::string::npos);
    // Marks of every power of ten from 10000 down to 0.01, the least on the scale.
    for (const char* mark : {">10000<", ">1000<", ">100<", ">10<", ">1<", ">0.1<", ">0.01<"})
        EXPECT_NE(svg.find(mark), std::string::npos) << mark;
    EXPECT_EQ(svg.find(">0.001<"), std::string::npos);

    // The scale runs from 2^-8 at one step of 25 to 2^16 at the top: a difference d = m x 2^k
    // (m in [1, 2)) stands at k + 9 + (m - 1) steps, the fraction in 4096ths, of the lane's 115 rows.
    auto expected_row = [](double e) {
        if (e == 0.0)
            return 432;
        int k = static_cast<int>(std::floor(std::log2(e)));
        int64_t fraction = static_cast<int64_t>(std::floor((std::ldexp(e, -k) - 1.0) * 4096.0));
        int64_t level = int64_t{k + 9} * 4096 + fraction;
        return 432 - static_cast<int>(level * 115 / (25 * 4096));
    };
    std::vector<int> rows = error_bar_rows(svg);
    for (int c = 0; c < plot_columns; ++c)
        ASSERT_EQ(rows[static_cast<std::size_t>(c)], expected_row(d[static_cast<std::size_t>(c)])) << "column " << c;
    EXPECT_EQ(rows[100], 428); // the least difference, 4 rows high
    // The limit of 0.5, a row above the bar of 0.5.
    EXPECT_NE(svg.find("<path d=\"M120 " + std::to_string(expected_row(0.5) - 1) + ".5h1000\""), std::string::npos);

    // Values beyond the 16-bit range stay at the edge of their lane.
    for (int row : path_rows(svg, "#1f4e8c")) {
        EXPECT_GE(row, 84);
        EXPECT_LE(row, 184);
    }
    std::vector<int> second_rows = path_rows(svg, "#2e6b30");
    ASSERT_FALSE(second_rows.empty());
    EXPECT_EQ(*std::min_element(second_rows.begin(), second_rows.end()), 200);
    EXPECT_LE(*std::max_element(second_rows.begin(), second_rows.end()), 300);
}

// A scale of many steps, down to a difference of 2^-60, marks every fifth power of ten, 12 rows
// apart or more: of 77 steps of 115 rows, a decade spans log2(10) x 115 / 77 = 4.96 rows.
TEST(plot_picture, the_marks_of_a_deep_scale_stand_apart)
{
    std::vector<double> a(plot_columns, 1000.0);
    std::vector<double> b = a;
    a[10] = 0.0;
    b[10] = 0x1p-60;
    b[20] = 1000.0 - 3.0;
    comparison result;
    result.first_length = result.second_length = result.compared = plot_columns;
    result.wide = true;
    result.exact = {1000.0, 1000.0, 3.0};
    result.plotted = true;
    plot_sink sink(result.plot, result.compared, true);
    ASSERT_EQ(sink.take_reals(a.data(), b.data(), plot_columns, 0), 1);
    result.max_error_at = result.plot.max_error_at;
    std::string svg = picture_of(result, tolerance{});
    ASSERT_FALSE(svg.empty());
    // The least stride of 1, 2, 5, 10, ... decades whose marks stand 12 rows apart.
    const int steps = 16 + 60 + 1;
    int stride = 0;
    for (int s : {1, 2, 5, 10, 20, 50, 100})
        if (stride == 0 && s * std::log2(10.0) * 115.0 / steps >= 12.0)
            stride = s;
    ASSERT_EQ(stride, 5);
    // 10^k for every multiple k of the stride from 1 down to the least difference.
    int marks = 0;
    for (int k = 0; std::pow(10.0, k) >= 0x1p-60; k -= stride) {
        std::string label = k == 0 ? "1" : k >= -6 ? "0." + std::string(static_cast<std::size_t>(-k - 1), '0') + "1"
                                                   : "1e" + std::to_string(k);
        EXPECT_NE(svg.find(">" + label + "</text>"), std::string::npos) << label;
        ++marks;
    }
    EXPECT_EQ(marks, 4);
    for (const char* skipped : {">10</text>", ">0.1</text>", ">1e-20</text>"})
        EXPECT_EQ(svg.find(skipped), std::string::npos) << skipped;
}

} // namespace
