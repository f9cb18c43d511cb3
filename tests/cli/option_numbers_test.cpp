// The numbers of the long options: the forms that each option's rule reads and its range.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cli/option_numbers.h"

namespace {

// Feeds option texts to parse_number as a table: each row pairs a rule from number_rules with a
// text, the expected verdict and, for an accepted text, the expected number. One loop runs the
// rows, giving each a fresh option_number that is filled with a marker first, so that both what a
// parse stores and what a refusal leaves alone can be seen. The table holds its numbers as
// doubles, which cannot tell the largest 64-bit integers apart, so two direct checks after the
// loop compare those as integers.
struct number_case {
    // Repeats the rule's identifier as text, since the reference below cannot say which rule it is
    // bound to when a row fails.
    const char* rule_name;
    // Bound to the rule object itself, not a copy, so that object has to outlive the table. The
    // loop also reads its form to decide whether the whole part is compared.
    const number_rule& rule;
    const char* text;
    bool accepted;
    // A refused row holds 0 here as a filler that nothing reads.
    double value; // when accepted
};

TEST(parse_number, the_forms_and_ranges_of_each_rule)
{
    using namespace number_rules;
    // Limits come as neighbours, such as 65535 accepted and 65536 refused, so a bound that is off
    // by one fails a row. The rate text 18446744073709551617 is 2^64 + 1: unsigned 64-bit
    // arithmetic would wrap it to 1, far below the limit, so it shows up a parser that checks the
    // range only after overflowing.
    const number_case cases[] = {
        // Digits alone, within the range: leading zeros, but no sign, blank, point or exponent.
        {"audiff_channels", audiff_channels, "1", true, 1},
        {"audiff_channels", audiff_channels, "65535", true, 65535},
        {"audiff_channels", audiff_channels, "00012", true, 12},
        {"audiff_channels", audiff_channels, "65536", false, 0},
        {"audiff_channels", audiff_channels, "0", false, 0},
        {"audiff_channels", audiff_channels, "", false, 0},
        {"audiff_channels", audiff_channels, "+1", false, 0},
        {"audiff_channels", audiff_channels, "-1", false, 0},
        {"audiff_channels", audiff_channels, " 1", false, 0},
        {"audiff_channels", audiff_channels, "1 ", false, 0},
        {"audiff_channels", audiff_channels, "2.0", false, 0},
        {"audiff_channels", audiff_channels, "1e1", false, 0},
        {"audiff_channels", audiff_channels, "0x10", false, 0},
        {"audiff_channels", audiff_channels, "99999999999999999999999999", false, 0},
        {"audiff_rate", audiff_rate, "4294967295", true, 4294967295.0},
        {"audiff_rate", audiff_rate, "4294967296", false, 0},
        {"audiff_rate", audiff_rate, "18446744073709551617", false, 0},
        {"decode_rate", decode_rate, "0008000", true, 8000},
        {"decode_rate", decode_rate, "4294967296", false, 0},
        {"decode_channels", decode_channels, "32767", true, 32767},
        {"decode_channels", decode_channels, "32768", false, 0},
        {"decode_channels", decode_channels, "0", false, 0},
        // A sign and digits, in 64 bits.
        {"offset", offset, "-9223372036854775808", true, -9223372036854775808.0},
        {"offset", offset, "9223372036854775807", true, 9223372036854775807.0},
        {"offset", offset, "9223372036854775808", false, 0},
        {"offset", offset, "-9223372036854775809", false, 0},
        {"offset", offset, "+7", true, 7},
        {"offset", offset, "-0", true, 0},
        {"offset", offset, "-", false, 0},
        {"offset", offset, "+", false, 0},
        {"offset", offset, "+-3", false, 0},
        {"offset", offset, "+ 3", false, 0},
        {"offset", offset, " 3", false, 0},
        {"offset", offset, "3 ", false, 0},
        {"offset", offset, "1.5", false, 0},
        {"offset", offset, "1e3", false, 0},
        {"offset", offset, "0x10", false, 0},
        // --max-error: a decimal number, 0 or more, as --max-rmse takes.
        {"max_error", max_error, "0", true, 0},
        {"max_error", max_error, "-0", true, 0},
        {"max_error", max_error, "+3", true, 3},
        {"max_error", max_error, "-1", false, 0},
        {"max_error", max_error, "1.5", true, 1.5},
        {"max_error", max_error, "0.00390625", true, 0.00390625},
        {"max_error", max_error, "1e3", true, 1000},
        {"max_error", max_error, "0x10", false, 0},
        {"max_error", max_error, "", false, 0},
        {"max_error", max_error, "\t3", false, 0},
        {"max_error", max_error, "99999999999999999999", true, 1e20},
        // Decimal numbers: a sign, a point, an exponent; no hexadecimal, not too large for a
        // double. One too small for a double is the denormal or the 0 that it comes as.
        {"max_rmse", max_rmse, "0.5", true, 0.5},
        {"max_rmse", max_rmse, ".5", true, 0.5},
        {"max_rmse", max_rmse, "5.", true, 5},
        {"max_rmse", max_rmse, "+2", true, 2},
        {"max_rmse", max_rmse, "-0", true, 0},
        {"max_rmse", max_rmse, "1e1", true, 10},
        {"max_rmse", max_rmse, "1E+2", true, 100},
        {"max_rmse", max_rmse, "1.e1", true, 10},
        {"max_rmse", max_rmse, "+.5e-1", true, 0.05},
        {"max_rmse", max_rmse, "1e-999", true, 0},
        {"max_rmse", max_rmse, "-1e-999", true, 0},
        {"max_rmse", max_rmse, "4e-320", true, 4e-320},
        {"max_rmse", max_rmse, "1e308", true, 1e308},
        {"max_rmse", max_rmse, "0x1p-3", false, 0},
        {"max_rmse", max_rmse, "0X10", false, 0},
        {"max_rmse", max_rmse, "0x.8", false, 0},
        {"max_rmse", max_rmse, "-0.5", false, 0},
        {"max_rmse", max_rmse, "inf", false, 0},
        {"max_rmse", max_rmse, "infinity", false, 0},
        {"max_rmse", max_rmse, "nan", false, 0},
        {"max_rmse", max_rmse, "1e999", false, 0},
        {"max_rmse", max_rmse, "2e308", false, 0},
        {"max_rmse", max_rmse, "", false, 0},
        {"max_rmse", max_rmse, ".", false, 0},
        {"max_rmse", max_rmse, "+", false, 0},
        {"max_rmse", max_rmse, "e1", false, 0},
        {"max_rmse", max_rmse, ".e1", false, 0},
        {"max_rmse", max_rmse, "1e", false, 0},
        {"max_rmse", max_rmse, "1e+", false, 0},
        {"max_rmse", max_rmse, "1e1.5", false, 0},
        {"max_rmse", max_rmse, "1.5.2", false, 0},
        {"max_rmse", max_rmse, "++1", false, 0},
        {"max_rmse", max_rmse, " 1", false, 0},
        {"max_rmse", max_rmse, "1 ", false, 0},
        {"max_rmse", max_rmse, "1x", false, 0},
        {"min_snr", min_snr, "-1e1", true, -10},
        {"min_snr", min_snr, "-40.5", true, -40.5},
        {"min_snr", min_snr, "-.5", true, -0.5},
        {"min_snr", min_snr, "-1e-999", true, 0},
        {"min_snr", min_snr, "-4e-320", true, -4e-320},
        {"min_snr", min_snr, "-0x10", false, 0},
        {"min_snr", min_snr, "-inf", false, 0},
        {"min_snr", min_snr, "-1e999", false, 0},
        // Plain decimals above 0 and at most 60.
        {"align", align, "60", true, 60},
        {"align", align, "0.25", true, 0.25},
        {"align", align, ".5", true, 0.5},
        {"align", align, "1.", true, 1},
        {"align", align, "60.01", false, 0},
        {"align", align, "0", false, 0},
        {"align", align, "0.0", false, 0},
        {"align", align, ".", false, 0},
        {"align", align, "", false, 0},
        {"align", align, "+1", false, 0},
        {"align", align, "-1", false, 0},
        {"align", align, " 1", false, 0},
        {"align", align, "1e1", false, 0},
        {"align", align, "0x10", false, 0},
        {"align", align, "0.5e1", false, 0},
        {"align", align, "inf", false, 0},
        {"align", align, "1.5.2", false, 0},
    };
    for (const number_case& c : cases) {
        // The quotes make an empty text or a blank at either end visible in a failure message.
        SCOPED_TRACE(std::string(c.rule_name) + " '" + c.text + "'");
        option_number number;
        // 99 is a marker that no accepted row expects: an accepted text whose result is never
        // stored fails the comparison below, and a refused one that stores another number shows as
        // a change.
        number.whole = 99;
        number.real = 99;
        // A wrong verdict ends the whole test here, so later rows and the two checks after the
        // loop do not run; the EXPECT checks below let the loop go on.
        ASSERT_EQ(parse_number(c.text, c.rule, number), c.accepted ? 1 : 0);
        if (!c.accepted) {
            // A refused text leaves the number as it was.
            EXPECT_EQ(number.whole, 99);
            EXPECT_EQ(number.real, 99);
            // Without this, the untouched 99 would be compared with the row's filler 0 and fail.
            continue;
        }
        // Every form has to fill the real part, the integer ones too. The comparison is exact,
        // with no tolerance: "+.5e-1" must give the same double as the literal 0.05. Negative zero
        // equals 0, so the sign of a zero result is not checked.
        EXPECT_EQ(number.real, c.value);
        // For the other forms the whole part is left unchecked.
        if (c.rule.form == number_form::digits || c.rule.form == number_form::whole) {
            // Both sides are rounded to double: 9223372036854775807 becomes 2^63 here and in the
            // table, and so would 9223372036854775800, so this cannot prove the last digits.
            EXPECT_EQ(static_cast<double>(number.whole), c.value);
        }
    }
    // The extremes of 64 bits come whole, not through a double.
    option_number number;
    ASSERT_EQ(parse_number("-9223372036854775808", offset, number), 1);
    EXPECT_EQ(number.whole, INT64_MIN);
    // Parses into the same object, so the second result must replace INT64_MIN.
    ASSERT_EQ(parse_number("9223372036854775807", offset, number), 1);
    // This end is the telling one: INT64_MIN is exactly a double, but INT64_MAX is not, and a
    // detour through double would make it 2^63, one more than the type holds.
    EXPECT_EQ(number.whole, INT64_MAX);
}

} // namespace
