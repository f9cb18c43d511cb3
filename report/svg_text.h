// SVG text written out through the safe destination as it is made: fixed pieces, formatted numbers,
// and names as XML character data.
#pragma once

#include <cstddef>
#include <string>

#include "output/safe_output.h"

#if defined(__MINGW_PRINTF_FORMAT)
#define SVG_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define SVG_PRINTF_FORMAT printf
#endif

class svg_text {
public:
    explicit svg_text(safe_output& given) : output(given) {}

    // Adds text as it stands.
    void add(const char* text);
    // Adds a piece formatted as printf does, of at most 255 bytes: numbers and fixed words.
    __attribute__((format(SVG_PRINTF_FORMAT, 2, 3))) void addf(const char* format, ...);
    // Adds text (valid UTF-8) as XML character data: the markup characters as entities, and a
    // character that XML does not allow, or a control character, as U+FFFD.
    void add_escaped(const std::string& text);

    // Cleared once a write failed, which the writer has reported; nothing is added after it.
    bool ok = true;

private:
    void add_range(const char* text, std::size_t count);

    safe_output& output;
};
