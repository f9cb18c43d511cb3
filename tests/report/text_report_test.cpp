// The text report of a comparison at the edges of its figures: a NaN of either sign printed
// alike, and a channel without positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "report/text_report.h"
#include "tests/support/fixtures.h"

namespace {

// What print prints of result.
template <typename Print>
std::string printed(const comparison& result, Print print)
{
    std::FILE* out = temporary_file_of({});
    // A fatal assertion returns without a value, so it cannot stand in a function that returns a
    // string. The failure is only recorded here, and the return below keeps print from writing to
    // a null stream.
    EXPECT_NE(out, nullptr);
    if (!out)
        return {};
    print(result, out);
    std::string text = text_of(out);
    std::fclose(out);
    return text;
}

TEST(text_report, the_five_lines_print_a_nan_without_its_sign)
{
    struct five_case {
        const char* name;
        double mean_square;
        const char* lines; // the last two
    };
    const five_case cases[] = {
        {"a NaN with the sign that 0.0 / 0.0 leaves on some processors", std::copysign(NAN, -1.0),
         "Mean square error: nan\nRoot mean square error:        nan\n"},
        {"a NaN without it", std::copysign(NAN, 1.0), "Mean square error: nan\nRoot mean square error:        nan\n"},
        {"a figure", 2.5, "Mean square error: 2.5\nRoot mean square error:      1.581\n"},
    };
    for (const five_case& c : cases) {
        auto result = std::make_unique<comparison>();
        result->max_abs_first = 3;
        // The largest magnitudes of 16-bit samples: |-32768| = 32768, and an error of 32767 -
        // (-32768) = 65535.
        result->max_abs_second = 32768;
        result->max_error = 65535;
        result->mean_square = c.mean_square;
        // Set by hand, since finish_comparison is not called here: sqrt(2.5) prints as 1.581, and
        // the root of a NaN is again a NaN.
        result->root_mean_square = std::sqrt(c.mean_square);
        EXPECT_EQ(printed(*result, print_figures),
                  std::string("Max. abs. value in the 1st file: 3\nMax. abs. value in the 2nd file: 32768\n"
                              "Max. error: 65535\n") + c.lines) << c.name;
    }
}

// Channel 2 has no errors and no positions: its mean would be 0 / 0, so its RMS error prints as
// nan, while its SNR is inf as for a channel without errors.
TEST(text_report, a_channel_without_positions_has_no_rms_error)
{
    // One sample of a stereo stream: the second channel holds none.
    auto result = std::make_unique<comparison>();
    result->first_length = result->second_length = result->compared = 1;
    result->shape = {2, 0};
    result->max_abs_first = result->max_abs_second = 4;
    result->detailed = true;
    // The entries of per_channel are written right below, so this must have succeeded for both
    // channels first.
    ASSERT_EQ(start_detail(result->detail, 2), 1);
    result->detail.per_channel[0].max_abs_first = result->detail.per_channel[0].max_abs_second = 4;
    result->detail.per_channel[0].sum_first_squares = 16.0;
    // Called after the sums are filled in and before printing: nothing else in this test sets the
    // RMS errors and ratios that print_detail shows.
    finish_comparison(*result);
    EXPECT_EQ(printed(*result, print_detail),
              "Differing positions: 0 of 1 (0.000%)\n"
              "First difference:    none\n"
              "Last difference:     none\n"
              "Max. error at:       none\n"
              "SNR:                 inf\n"
              "PSNR:                inf\n"
              "Channel 1: max. abs. 4 and 4, max. error 0, RMS error 0.000, SNR inf, differing 0\n"
              "Channel 2: max. abs. 0 and 0, max. error 0, RMS error nan, SNR inf, differing 0\n");
}

} // namespace
