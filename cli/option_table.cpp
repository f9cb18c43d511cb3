// The long options of both programs in one table, the reading of a word as one of them, and
// their help.
#include "cli/option_table.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "cli/messages.h"

namespace {

// The setters of the fields, one for each type of field.

template <auto field>
void set_flag(long_option_values& values, const option_value&)
{
    values.*field = true;
}

template <auto field>
void set_whole(long_option_values& values, const option_value& value)
{
    using type = std::remove_reference_t<decltype(values.*field)>;
    values.*field = static_cast<type>(value.number.whole);
}

template <auto field>
void set_real(long_option_values& values, const option_value& value)
{
    values.*field = value.number.real;
}

template <auto field>
void set_name(long_option_values& values, const option_value& value)
{
    values.*field = value.text;
}

// A limit keeps the text as typed, for the line that says it was broken.
template <auto limit>
void set_limit(long_option_values& values, const option_value& value)
{
    values.limits.*limit = tolerance{true, value.number.real, value.text};
}

void set_offset(long_option_values& values, const option_value& value)
{
    values.offset = value.number.whole;
    values.offset_given = true;
}

using fields = long_option_values;

// Each program's options in the order of its help. audiff takes its values as --name=value
// only; audiff-decode as --name=value and as --name value.
constexpr long_option long_options[] = {
    {.owner = tool::audiff, .name = "--help", .kind = option_kind::action, .set = set_flag<&fields::help>,
     .help = "print this text and exit"},
    {.owner = tool::audiff, .name = "--version", .kind = option_kind::action, .set = set_flag<&fields::version>,
     .help = "print the version and exit"},
    {.owner = tool::audiff, .name = "--detail", .kind = option_kind::flag, .set = set_flag<&fields::detail>,
     .help = "after the report: where and how much the files differ"},
    {.owner = tool::audiff, .name = "--json", .kind = option_kind::flag, .set = set_flag<&fields::json>,
     .help = "the report as one JSON object, alone on standard output"},
    {.owner = tool::audiff, .name = "--plot", .kind = option_kind::name, .alone = name_alone::empty,
     .set = set_name<&fields::plot>, .value_name = "FILE.svg",
     .help = "an SVG picture of where the files differ (- with --quiet only)"},
    {.owner = tool::audiff, .name = "--max-error", .kind = option_kind::number, .rule = number_rules::max_error,
     .set = set_limit<&tolerances::max_error>, .value_name = "N"},
    {.owner = tool::audiff, .name = "--max-rmse", .kind = option_kind::number, .rule = number_rules::max_rmse,
     .set = set_limit<&tolerances::max_rmse>, .value_name = "X"},
    {.owner = tool::audiff, .name = "--min-snr", .kind = option_kind::number, .rule = number_rules::min_snr,
     .set = set_limit<&tolerances::min_snr>, .value_name = "DB",
     .help = "exit status 3 and a line on standard error for each limit broken"},
    {.owner = tool::audiff, .name = "--quiet", .kind = option_kind::flag, .set = set_flag<&fields::quiet>,
     .help = "nothing on standard output; alone: exit status 3 if the files differ"},
    {.owner = tool::audiff, .name = "--channels", .kind = option_kind::number, .rule = number_rules::audiff_channels,
     .set = set_whole<&fields::channels>, .value_name = "N"},
    {.owner = tool::audiff, .name = "--rate", .kind = option_kind::number, .rule = number_rules::audiff_rate,
     .set = set_whole<&fields::sample_rate>, .value_name = "HZ",
     .help = "the channels and rate of both files, in place of their headers'"},
    {.owner = tool::audiff, .name = "--offset", .kind = option_kind::number, .rule = number_rules::offset,
     .set = set_offset, .value_name = "N", .help = "the 2nd file starts N frames late (N < 0: the 1st, -N frames)"},
    {.owner = tool::audiff, .name = "--align", .kind = option_kind::number, .rule = number_rules::align,
     .alone = name_alone::fallback, .fallback = "1", .set = set_real<&fields::align_seconds>, .value_name = "S",
     .help = "the offset within S seconds (default 1, at most 60) at which\n"
             "the files correlate best; --offset or --align, not both"},
    {.owner = tool::audiff, .name = "--diff", .kind = option_kind::name, .alone = name_alone::empty,
     .set = set_name<&fields::diff>, .value_name = "FILE.wav",
     .help = "write file1 - file2, clipped to 16 bits, as a 16-bit WAV file;\n"
             "the name - (standard output) only with --quiet"},

    {.owner = tool::decode, .name = "--rate", .kind = option_kind::number, .rule = number_rules::decode_rate,
     .alone = name_alone::next_word, .set = set_whole<&fields::sample_rate>, .invalid = decode_messages::bad_rate,
     .value_name = "N", .help = "write the sample rate N (1 to 4294967295), not the input's"},
    {.owner = tool::decode, .name = "--channels", .kind = option_kind::number, .rule = number_rules::decode_channels,
     .alone = name_alone::next_word, .set = set_whole<&fields::channels>, .invalid = decode_messages::bad_channels,
     .value_name = "N", .help = "write N channels (1 to 32767), not the input's"},
    {.owner = tool::decode, .name = "--help", .kind = option_kind::action, .set = set_flag<&fields::help>,
     .help = "print this help and exit"},
    {.owner = tool::decode, .name = "--version", .kind = option_kind::action, .set = set_flag<&fields::version>,
     .help = "print the version and exit"},
    {.owner = tool::decode, .name = "--", .kind = option_kind::end,
     .help = "end the options: every later word is a file name"},
};

// Where each program's help puts the forms of an option, and the column of its lines.
struct help_layout {
    int indent;
    int column;
};

help_layout layout_of(tool owner)
{
    return owner == tool::audiff ? help_layout{5, 11} : help_layout{2, 15};
}

// The form of an option as its help shows it: "--name", "--name=V", "--name[=V]", "--name V".
std::string form_of(const long_option& option)
{
    std::string form = option.name;
    if (option.kind != option_kind::number && option.kind != option_kind::name)
        return form;
    switch (option.alone) {
    case name_alone::unknown:
    case name_alone::empty:
        return form + "=" + option.value_name;
    case name_alone::fallback:
        return form + "[=" + option.value_name + "]";
    case name_alone::next_word:
        break;
    }
    return form + " " + option.value_name;
}

} // namespace

option_match take_long_option(tool owner, int argc, const char* const* argv, int& at, long_option_values& values)
{
    const char* word = argv[at];
    for (const long_option& option : long_options) {
        std::size_t length = std::strlen(option.name);
        if (option.owner != owner || std::strncmp(word, option.name, length) != 0)
            continue;
        const char* rest = word + length;
        if (option.kind == option_kind::flag || option.kind == option_kind::action || option.kind == option_kind::end) {
            if (*rest != 0)
                continue;
            if (option.set)
                option.set(values, option_value{});
            option_outcome outcome = option.kind == option_kind::flag     ? option_outcome::taken
                                     : option.kind == option_kind::action ? option_outcome::action
                                                                          : option_outcome::end;
            return {outcome, &option};
        }
        option_value value;
        if (*rest == '=') {
            value.text = rest + 1;
        } else if (*rest != 0) {
            continue;
        } else {
            switch (option.alone) {
            case name_alone::unknown:
                continue;
            case name_alone::empty:
                value.text = "";
                break;
            case name_alone::fallback:
                value.text = option.fallback;
                break;
            case name_alone::next_word:
                if (at + 1 >= argc)
                    return {option_outcome::missing_value, &option};
                value.text = argv[++at];
                break;
            }
        }
        bool good = option.kind == option_kind::number ? parse_number(value.text, option.rule, value.number) != 0
                                                       : *value.text != 0;
        if (!good)
            return {option_outcome::invalid_value, &option, value.text};
        option.set(values, value);
        return {option_outcome::taken, &option};
    }
    return {};
}

void print_long_option_help(tool owner, std::FILE* out)
{
    const help_layout layout = layout_of(owner);
    std::string forms;
    for (const long_option& option : long_options) {
        if (option.owner != owner)
            continue;
        forms += form_of(option);
        if (!option.help) {
            forms += ", ";
            continue;
        }
        // The first line beside the forms when they leave a blank before the column.
        const char* line = option.help;
        int width = static_cast<int>(forms.size());
        if (width < layout.column)
            std::fprintf(out, "%*s%-*s", layout.indent, "", layout.column, forms.c_str());
        else
            std::fprintf(out, "%*s%s\n%*s", layout.indent, "", forms.c_str(), layout.indent + layout.column, "");
        for (;;) {
            const char* end = std::strchr(line, '\n');
            int size = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
            std::fprintf(out, "%.*s\n", size, line);
            if (!end)
                break;
            line = end + 1;
            std::fprintf(out, "%*s", layout.indent + layout.column, "");
        }
        forms.clear();
    }
}
