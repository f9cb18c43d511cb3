// The text of a sample value in fixed notation.
#include "report/sample_text.h"

#include <charconv>
#include <cstring>
#include <system_error>

// Turns a double into its shortest fixed decimal through std::to_chars, which takes no account of
// the locale.
void write_sample_value(double value, char (&text)[sample_text_size])
{
    // Holds back one char, since to_chars writes no terminating zero.
    auto [end, error] = std::to_chars(text, text + sample_text_size - 1, value, std::chars_format::fixed);
    if (error != std::errc()) {
        std::strcpy(text, "nan");
        return;
    }
    *end = '\0';
}

std::string sample_value_text(double value)
{
    char text[sample_text_size];
    write_sample_value(value, text);
    return text;
}
