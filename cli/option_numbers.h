// The numbers that the long options of both programs take: how each option's number may be
// written and the range it must lie in, read by one parser.
#pragma once

#include <cstdint>
#include <limits>

#include "output/wav_writer.h"

// How the text of a number may be written: each form is a part of one, the decimal number of an
// optional '+' or '-', digits with an optional point (a digit at least, before or after it) and
// an optional exponent ('e' or 'E', an optional sign, digits). None takes a blank, hexadecimal,
// an infinity or a NaN.
enum class number_form : unsigned char {
    // Decimal digits alone: no sign, no point.
    digits,
    // Decimal digits after an optional sign, within 64 bits.
    whole,
    // The whole decimal number, as the nearest double: not so large that no double holds it; one
    // too small for a double is the denormal or the 0 that it comes as.
    real,
    // Decimal digits with an optional point, which may stand first: no sign, no exponent.
    decimal,
};

// The numbers that an option takes: their form and their range. The bounds of the forms digits
// and whole are whole numbers, those of digits below 2^53.
struct number_rule {
    number_form form;
    double least;                // the smallest number taken
    double most;                 // the largest number taken
    bool least_excluded = false; // least itself is not taken, only the numbers above it
};

// A number that an option's text gives.
struct option_number {
    int64_t whole = 0; // of the forms digits and whole
    double real = 0.0; // of every form
};

// Reads the whole of text as a number of rule; 1 when it is one, 0 when not.
int parse_number(const char* text, const number_rule& rule, option_number& number);

// The rule of each option that takes a number.
namespace number_rules {
inline constexpr double unbounded = std::numeric_limits<double>::infinity();
// audiff's --channels=N and --rate=HZ.
inline constexpr number_rule audiff_channels{number_form::digits, 1, UINT16_MAX};
inline constexpr number_rule audiff_rate{number_form::digits, 1, UINT32_MAX};
// --offset=N: frames, of either sign.
inline constexpr number_rule offset{number_form::whole, -unbounded, unbounded};
// --align=S: seconds, above 0 and at most 60.
inline constexpr number_rule align{number_form::decimal, 0, 60, true};
// The limits: --max-error=N, --max-rmse=X, --min-snr=DB.
inline constexpr number_rule max_error{number_form::real, 0, unbounded};
inline constexpr number_rule max_rmse{number_form::real, 0, unbounded};
inline constexpr number_rule min_snr{number_form::real, -unbounded, unbounded};
// audiff-decode's --rate N and --channels N: what a WAV header holds.
inline constexpr number_rule decode_rate{number_form::digits, 1, UINT32_MAX};
inline constexpr number_rule decode_channels{number_form::digits, 1, max_wav_channels};
} // namespace number_rules
