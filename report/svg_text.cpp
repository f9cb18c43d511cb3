// SVG text written out through the safe destination as it is made.
#include "report/svg_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Streams SVG text to the output piece by piece, without building the document in memory. Every
// adder ends in add_range, which writes nothing more once ok is false, so a caller can check ok
// after the last piece.
void svg_text::add(const char* text)
{
    add_range(text, std::strlen(text));
}

void svg_text::addf(const char* format, ...)
{
    char piece[256];
    va_list values;
    va_start(values, format);
    // A longer piece is cut at 255 bytes and still terminated.
    std::vsnprintf(piece, sizeof piece, format, values);
    va_end(values);
    add(piece);
}

void svg_text::add_escaped(const std::string& text)
{
    constexpr char replacement[] = "\xef\xbf\xbd"; // U+FFFD
    // Start of the unchanged bytes not yet written, which go out in one run before a replacement.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;"
            : c == '\'' ? "&apos;" : nullptr;
        std::size_t length = 1;
        if (!entity && ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f))
            entity = replacement;
        // U+FFFE and U+FFFF, EF BF BE and EF BF BF: no characters of XML.
        if (!entity && c == 0xef && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xbf
            && (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xbe) {
            entity = replacement;
            length = 3;
        }
        if (!entity)
            continue;
        add_range(text.data() + from, i - from);
        add(entity);
        from = i + length;
        // With the loop's own step, a 3-byte sequence at 4 resumes at 7.
        i += length - 1;
    }
    add_range(text.data() + from, text.size() - from);
}

void svg_text::add_range(const char* text, std::size_t count)
{
    // Adjacent replacements leave empty runs, which are skipped here.
    if (ok && count > 0)
        ok = output.write_bytes(reinterpret_cast<const unsigned char*>(text), count) != 0;
}
