// The --json report through nlohmann's JSON library: the figures by name, null where a figure has
// no value, doubles written so that they read back to the same double.
#include "report/json_report.h"

#include <charconv>
#include <cmath>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "sound/diagnostics.h"
#include "sound/messages.h"

using json = nlohmann::ordered_json;

namespace {

// The length of the valid UTF-8 sequence at p (at most end - p bytes), or 0 when none starts there.
int sequence_length(const unsigned char* p, const unsigned char* end)
{
    unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (length == 0 || end - p < length)
        return 0;
    // The second byte's range excludes overlong forms, surrogates and code points above U+10FFFF.
    unsigned char low = c == 0xe0 ? 0xa0 : c == 0xf0 ? 0x90 : 0x80;
    unsigned char high = c == 0xed ? 0x9f : c == 0xf4 ? 0x8f : 0xbf;
    if (p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
    return length;
}

json number_or_null(double value)
{
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// An exact value of a wide pair: an integral one as the integer it is, as the figures of a
// 16-bit pair stand; any other as the double.
json exact_number(double value)
{
    if (value == std::floor(value) && std::fabs(value) < 0x1p53)
        return json(static_cast<int64_t>(value));
    return json(value);
}

json position_or_null(int64_t position)
{
    return position >= 0 ? json(position) : json(nullptr);
}

json file_object(const sound_file& file)
{
    bool valid = true;
    std::string name = valid_utf8(file.path.get(), valid);
    const sound_info& info = file.info();
    json object = {{"name", name}, {"type", info.type}, {"sample_format", sample_format_name(info)},
                   {"samples", info.length},
                   {"channels", info.has_format && info.channels > 0 ? json(info.channels) : json(nullptr)},
                   {"rate", info.has_format && info.sample_rate > 0 ? json(info.sample_rate) : json(nullptr)}};
    if (!valid) {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (const char* p = file.path.get(); *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        object["name_bytes"] = hex;
    }
    return object;
}

void add_integer(int64_t value, std::string& text)
{
    char digits[24];
    std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

std::string report_text(const sound_file& first, const sound_file& second, const comparison& result,
                        verdict judged)
{
    const detail_figures& figures = result.detail;
    json report = {
        {"files", {file_object(first), file_object(second)}},
        {"compared", result.compared},
        {"max_abs", result.wide ? json{exact_number(result.exact.max_abs_first), exact_number(result.exact.max_abs_second)}
                                : json{result.max_abs_first, result.max_abs_second}},
        {"max_error", result.wide ? exact_number(result.exact.max_error) : json(result.max_error)},
        {"mean_square_error", number_or_null(result.mean_square)},
        {"root_mean_square_error", number_or_null(result.root_mean_square)},
        {"differing", figures.differing},
        {"first_difference", position_or_null(figures.first_difference)},
        {"last_difference", position_or_null(figures.last_difference)},
        {"max_error_at", position_or_null(result.max_error_at)},
        {"snr_db", number_or_null(result.snr_db)},
        {"psnr_db", number_or_null(result.psnr_db)},
        {"diff_clipped", result.diff_clipped >= 0 ? json(result.diff_clipped) : json(nullptr)},
        // The array of the channels is written object by object into the report's text, where the
        // library would write it: a whole tree of many channels would cost far more than its text.
        {"channels", nullptr},
        {"offset", result.offset.frames},
        {"correlation", number_or_null(result.correlation)},
        {"verdict", verdict_text(judged)},
    };
    std::string text = report.dump(2);
    if (figures.channels > 1) {
        // The one line of the report's own key at an indent of 2; the files' keys stand deeper.
        const std::string key = "\n  \"channels\": null";
        std::size_t at = text.find(key);
        std::string array = "[\n";
        for (int c = 0; c < figures.channels; ++c) {
            if (c > 0)
                array += ",\n";
            add_channel_json(figures.per_channel[c], array, result.wide);
        }
        array += "\n  ]";
        text.replace(at + key.size() - 4, 4, array);
    }
    return text;
}

} // namespace

std::string valid_utf8(const char* text, bool& valid)
{
    std::string result;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + std::char_traits<char>::length(text);
    while (p < end) {
        int length = sequence_length(p, end);
        if (length == 0) {
            result += "\xef\xbf\xbd";
            valid = false;
            ++p;
        } else {
            result.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
            p += length;
        }
    }
    return result;
}

void add_channel_json(const channel_figures& f, std::string& text, bool wide)
{
    auto add_maximum = [&](int32_t value, double exact) {
        if (wide)
            text += exact_number(exact).dump();
        else
            add_integer(value, text);
    };
    text += "    {\n      \"max_abs\": [\n        ";
    add_maximum(f.max_abs_first, f.exact_max_abs_first);
    text += ",\n        ";
    add_maximum(f.max_abs_second, f.exact_max_abs_second);
    text += "\n      ],\n      \"max_error\": ";
    add_maximum(f.max_error, f.exact_max_error);
    text += ",\n      \"max_error_at\": ";
    if (wide ? f.exact_max_error > 0.0 : f.max_error > 0)
        add_integer(f.max_error_frame, text);
    else
        text += "null";
    text += ",\n      \"mean_square_error\": ";
    text += number_or_null(f.mean_square).dump();
    text += ",\n      \"differing\": ";
    add_integer(f.differing, text);
    text += ",\n      \"snr_db\": ";
    text += number_or_null(f.snr_db).dump();
    text += "\n    }";
}

int print_json(const sound_file& first, const sound_file& second, const comparison& result, verdict judged,
               std::FILE* out)
{
    // The library takes its memory from operator new, whose failure is an exception; it ends here.
    try {
        std::string text = report_text(first, second, result, judged);
        text += '\n';
        std::fputs(text.c_str(), out);
        return 1;
    } catch (const std::bad_alloc&) {
        report_error(messages::no_memory, nullptr);
        return 0;
    }
}
