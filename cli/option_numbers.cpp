// The numbers that the long options of both programs take.
#include "cli/option_numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits alone, read up to the first digit that takes the number above most.
int read_digits(const char* text, double most, option_number& number)
{
    if (*text == 0)
        return 0;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (!is_digit(*p))
            return 0;
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (static_cast<double>(value) > most)
            return 0;
    }
    number.whole = static_cast<int64_t>(value);
    number.real = static_cast<double>(value);
    return 1;
}

// Digits after an optional sign, within 64 bits.
int read_whole(const char* text, option_number& number)
{
    const char* digits = *text == '-' || *text == '+' ? text + 1 : text;
    if (!is_digit(*digits))
        return 0;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (*end != 0 || errno != 0)
        return 0;
    number.whole = value;
    number.real = static_cast<double>(value);
    return 1;
}

// A finite number in any form that strtod reads, but for a leading blank, without a range error.
int read_real(const char* text, option_number& number)
{
    if (*text == 0 || std::strchr(" \t\n\v\f\r", *text))
        return 0;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (*end != 0 || errno != 0 || !std::isfinite(value))
        return 0;
    number.real = value;
    return 1;
}

// Plain decimals: digits and a point, no sign, no exponent, no hexadecimal, no infinity. A
// number too small for a double but above 0 is taken as strtod gives it.
int read_decimal(const char* text, option_number& number)
{
    if (!is_digit(*text) && *text != '.')
        return 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (*end != 0 || end == text || std::strpbrk(text, "xXeEpP"))
        return 0;
    number.real = value;
    return 1;
}

} // namespace

int parse_number(const char* text, const number_rule& rule, option_number& number)
{
    option_number read;
    int good = 0;
    switch (rule.form) {
    case number_form::digits:
        good = read_digits(text, rule.most, read);
        break;
    case number_form::whole:
        good = read_whole(text, read);
        break;
    case number_form::real:
        good = read_real(text, read);
        break;
    case number_form::decimal:
        good = read_decimal(text, read);
        break;
    }
    if (!good || !(read.real >= rule.least && read.real <= rule.most) || (rule.least_excluded && read.real == rule.least))
        return 0;
    number = read;
    return 1;
}
