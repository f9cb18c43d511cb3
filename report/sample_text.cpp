// The text of a sample value in fixed notation.
#include "report/sample_text.h"

#include <charconv>
#include <system_error>

std::string sample_value_text(double value)
{
    // A finite double in fixed notation takes at most 309 digits before the point and 1074
    // after it.
    char text[1100];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (error != std::errc())
        return "nan";
    return std::string(text, end);
}
