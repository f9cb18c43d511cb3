// The numbers that the long options of both programs take: one reading of the decimal numbers
// that every form is a part of.
#include "cli/option_numbers.h"

#include <cmath>
#include <cstdlib>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// What a form lets its text hold beyond decimal digits, and whether its number is whole.
struct form_parts {
    bool sign;     // a '+' or '-' first
    bool point;    // a point, with digits before it, after it, or both
    bool exponent; // 'e' or 'E', an optional sign and digits, last
    bool whole;    // read as a 64-bit whole number, not as a double
};

form_parts parts_of(number_form form)
{
    switch (form) {
    case number_form::digits:
        return {false, false, false, true};
    case number_form::whole:
        return {true, false, false, true};
    case number_form::real:
        return {true, true, true, false};
    case number_form::decimal:
        break;
    }
    return {false, true, false, false};
}

// Whether the whole of text is a decimal number that holds only the parts given: an optional
// sign, digits with an optional point (one digit at least, before or after it), an optional
// exponent. No blank, no hexadecimal, no infinity.
bool is_written_with(const char* text, const form_parts& parts)
{
    const char* p = text;
    if (parts.sign && (*p == '+' || *p == '-'))
        ++p;
    bool any_digit = false;
    for (; is_digit(*p); ++p)
        any_digit = true;
    if (parts.point && *p == '.') {
        for (++p; is_digit(*p); ++p)
            any_digit = true;
    }
    if (!any_digit)
        return false;
    if (parts.exponent && (*p == 'e' || *p == 'E')) {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!is_digit(*p))
            return false;
        while (is_digit(*p))
            ++p;
    }
    return *p == 0;
}

// The digits from text on as a number of at most limit; false when it is larger.
bool magnitude_of(const char* text, uint64_t limit, uint64_t& magnitude)
{
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        auto digit = static_cast<uint64_t>(*p - '0');
        if (digit > limit || value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    magnitude = value;
    return true;
}

// A whole number of the form, within 64 bits, and for digits alone within the rule's most.
bool read_whole(const char* text, const number_rule& rule, option_number& number)
{
    bool negative = *text == '-';
    const char* digits = *text == '-' || *text == '+' ? text + 1 : text;
    constexpr uint64_t int64_most = static_cast<uint64_t>(INT64_MAX);
    uint64_t limit = rule.form == number_form::digits ? static_cast<uint64_t>(rule.most)
                     : negative                       ? int64_most + 1
                                                      : int64_most;
    uint64_t magnitude = 0;
    if (!magnitude_of(digits, limit, magnitude))
        return false;
    if (!negative)
        number.whole = static_cast<int64_t>(magnitude);
    else if (magnitude > int64_most)
        number.whole = INT64_MIN;
    else
        number.whole = -static_cast<int64_t>(magnitude);
    number.real = static_cast<double>(number.whole);
    return true;
}

// A decimal number as a double: the nearest one. A number too small for a double is the
// denormal or the zero that it comes as, which is what it is; one too large for a double is
// refused.
bool read_real(const char* text, option_number& number)
{
    // strtod reads every text of these forms whole, the same in the C locale that both
    // programs keep; it tells a number that underflows by ERANGE too, which is no fault here.
    double value = std::strtod(text, nullptr);
    if (!std::isfinite(value))
        return false;
    number.real = value;
    return true;
}

} // namespace

int parse_number(const char* text, const number_rule& rule, option_number& number)
{
    const form_parts parts = parts_of(rule.form);
    if (!is_written_with(text, parts))
        return 0;
    option_number read;
    bool good = parts.whole ? read_whole(text, rule, read) : read_real(text, read);
    if (!good || !(read.real >= rule.least && read.real <= rule.most) || (rule.least_excluded && read.real == rule.least))
        return 0;
    number = read;
    return 1;
}
