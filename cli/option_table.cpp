// The long options of both programs in one table, the reading of a word as one of them, and
// their help.
#include "cli/option_table.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "cli/messages.h"
#include "cli/option_words.h"

namespace {

// The setters of the fields, one for each type of field.

template <auto field>
void set_flag(long_option_values& values, const option_value&)
{
    // The value is ignored: flags and actions take none, and their callers pass an empty
    // option_value.
    values.*field = true;
}

// The cast narrows an int64_t to the field's own type and loses nothing only because the option's
// rule bounds the number first: --channels ends at 65535 for an int, --rate at UINT32_MAX for a
// uint32_t. An option added with this setter needs a rule whose bounds fit its field.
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
    // Only the pointer is stored, so the text it points to, a part of argv, must outlive values.
    values.*field = value.text;
}

// A limit keeps the text as typed, for the line that says it was broken.
template <auto limit>
void set_limit(long_option_values& values, const option_value& value)
{
    // The whole tolerance is replaced, so when an option is given twice the number and the text
    // both come from the last one.
    values.limits.*limit = tolerance{true, value.number.real, value.text};
}

// Zero is an offset that can be asked for, so offset alone could not tell --offset=0 from no
// option; offset_given records the difference.
void set_offset(long_option_values& values, const option_value& value)
{
    values.offset = value.number.whole;
    values.offset_given = true;
}

using fields = long_option_values;

// Each program's options in the order of its help. Both take a required value as --name=value
// and as --name value, an optional one (--align) only as --name=value.
constexpr long_option long_options[] = {
    {.owner = tool::audiff, .name = "--detail", .kind = option_kind::flag, .set = set_flag<&fields::detail>,
     .help = "where and how much the files differ, after the report"},
    {.owner = tool::audiff, .name = "--json", .kind = option_kind::flag, .set = set_flag<&fields::json>,
     .help = "the report as one JSON object, alone on standard output"},
    {.owner = tool::audiff, .name = "--quiet", .kind = option_kind::flag, .set = set_flag<&fields::quiet>,
     .help = "nothing on standard output; alone: exit status 3 when the\n"
             "files differ"},
    {.owner = tool::audiff, .name = "--max-error", .kind = option_kind::number, .rule = number_rules::max_error,
     .set = set_limit<&tolerances::max_error>, .value_name = "N",
     .help = "exit status 3 and a line on standard error when the max.\n"
             "error is above N (a decimal number)"},
    {.owner = tool::audiff, .name = "--max-rmse", .kind = option_kind::number, .rule = number_rules::max_rmse,
     .set = set_limit<&tolerances::max_rmse>, .value_name = "X",
     .help = "the same when the root mean square error is above X"},
    {.owner = tool::audiff, .name = "--min-snr", .kind = option_kind::number, .rule = number_rules::min_snr,
     .set = set_limit<&tolerances::min_snr>, .value_name = "DB",
     .help = "the same when the SNR is below DB dB"},
    {.owner = tool::audiff, .name = "--channels", .kind = option_kind::number, .rule = number_rules::audiff_channels,
     .set = set_whole<&fields::channels>, .value_name = "N",
     .help = "the channel count of both files (1 to 65535), in place of\n"
             "their headers'"},
    {.owner = tool::audiff, .name = "--rate", .kind = option_kind::number, .rule = number_rules::audiff_rate,
     .set = set_whole<&fields::sample_rate>, .value_name = "HZ",
     .help = "the sample rate of both files, in place of their headers'"},
    {.owner = tool::audiff, .name = "--offset", .kind = option_kind::number, .rule = number_rules::offset,
     .set = set_offset, .value_name = "N",
     .help = "compare with the 2nd file N frames late (N < 0: the 1st)"},
    {.owner = tool::audiff, .name = "--align", .kind = option_kind::number, .rule = number_rules::align,
     .alone = name_alone::fallback, .fallback = "1", .set = set_real<&fields::align_seconds>, .value_name = "S",
     .help = "compare at the offset within S seconds (default 1, at most\n"
             "60) at which the files correlate best; not with --offset"},
    {.owner = tool::audiff, .name = "--plot", .kind = option_kind::name, .set = set_name<&fields::plot>,
     .value_name = "FILE.svg",
     .help = "write an SVG picture of where the files differ;\n"
             "the name - (standard output) only with --quiet"},
    {.owner = tool::audiff, .name = "--diff", .kind = option_kind::name, .set = set_name<&fields::diff>,
     .value_name = "FILE.wav",
     .help = "write file1 - file2 as a WAV file: 16-bit and clipped for\n"
             "two files of 8 or 16 bits, else 32-bit float; the name -\n"
             "(standard output) only with --quiet"},
    {.owner = tool::audiff, .name = "--help", .kind = option_kind::action, .set = set_flag<&fields::help>,
     .help = "print this help and exit"},
    {.owner = tool::audiff, .name = "--version", .kind = option_kind::action, .set = set_flag<&fields::version>,
     .help = "print the version and exit"},
    {.owner = tool::audiff, .name = "--", .kind = option_kind::end,
     .help = "end the options: no later token is a long option"},

    {.owner = tool::decode, .name = "--rate", .kind = option_kind::number, .rule = number_rules::decode_rate,
     .set = set_whole<&fields::sample_rate>, .invalid = decode_messages::bad_rate, .value_name = "N",
     .help = "write the sample rate N (1 to 4294967295), not the input's"},
    {.owner = tool::decode, .name = "--channels", .kind = option_kind::number, .rule = number_rules::decode_channels,
     .set = set_whole<&fields::channels>, .invalid = decode_messages::bad_channels, .value_name = "N",
     .help = "write N channels (1 to 32767), not the input's"},
    {.owner = tool::decode, .name = "--help", .kind = option_kind::action, .set = set_flag<&fields::help>,
     .help = "print this help and exit"},
    {.owner = tool::decode, .name = "--version", .kind = option_kind::action, .set = set_flag<&fields::version>,
     .help = "print the version and exit"},
    {.owner = tool::decode, .name = "--", .kind = option_kind::end,
     .help = "end the options: every later token is a file name"},
};

// Where each program's help puts the form of an option, the column of its lines, and what its
// form shows between the name and the value.
struct help_layout {
    int indent;
    // Counted from the end of the indent, not from the start of the line: audiff's help text
    // begins after 2 + 18 = 20 characters, audiff-decode's after 2 + 15 = 17.
    int column;
    const char* separator;
};

help_layout layout_of(tool owner)
{
    return owner == tool::audiff ? help_layout{2, 18, "="} : help_layout{2, 15, " "};
}

// The form of an option as its help shows it: "--name", "--name=V" or "--name V", "--name[=V]".
std::string form_of(const long_option& option, const help_layout& layout)
{
    std::string form = option.name;
    // The other kinds have no value_name in the table, and appending that null pointer to a string
    // would be undefined.
    if (option.kind != option_kind::number && option.kind != option_kind::name)
        return form;
    // An optional value is taken only after "=", so this form shows "=" whatever the layout's
    // separator is: "--align[=S]".
    if (option.alone == name_alone::fallback)
        return form + "[=" + option.value_name + "]";
    return form + layout.separator + option.value_name;
}

} // namespace

// Finds the table entry by owner and name, settles where the value's text comes from, checks it,
// and only then calls the entry's setter. On return at stands on the last token used, the option's
// own or its value's, and the caller steps past it.
option_match take_long_option(tool owner, int argc, const char* const* argv, int& at, long_option_values& values)
{
    const char* token = argv[at];
    for (const long_option& option : long_options) {
        std::size_t length = std::strlen(option.name);
        // The owner is compared because both programs have names such as --rate, with different
        // rules. strncmp finds only that the token starts with the name; what follows the name
        // decides below.
        if (option.owner != owner || std::strncmp(token, option.name, length) != 0)
            continue;
        // For "--rate=48000" rest is "=48000", for "--rate" it is empty, and for "--rates" it is
        // "s", which is no match.
        const char* rest = token + length;
        // "--" is the start of every long option: only the lone one is the end.
        if (*rest != 0 && (*rest != '=' || option.kind == option_kind::end))
            continue;
        switch (option.kind) {
        case option_kind::end:
            return {option_outcome::end, &option};
        case option_kind::flag:
        case option_kind::action:
            // Tested before the action is reported, so "--help=x" is an error and does not count
            // as --help.
            if (*rest == '=')
                return {option_outcome::no_value, &option};
            if (option.kind == option_kind::action)
                return {option_outcome::action, &option};
            option.set(values, option_value{});
            return {option_outcome::taken, &option};
        case option_kind::number:
        case option_kind::name:
            break;
        }
        option_value value;
        bool value_is_next = false;
        if (*rest == '=') {
            // The text may be empty, as in "--plot="; the check below then refuses it, for a name
            // must not be empty and a number needs a digit.
            value.text = rest + 1;
        } else if (option.alone == name_alone::fallback) {
            // The fallback goes through the same parser and rule as typed text, so it must be a
            // value that the rule takes: "1" lies above 0 and within 60.
            value.text = option.fallback;
        } else if (at + 1 >= argc) {
            return {option_outcome::missing_value, &option};
        } else {
            // The next token is the value even when it looks like an option: "--plot --quiet"
            // names a file "--quiet" and does not set quiet.
            value.text = argv[++at];
            value_is_next = true;
        }
        bool good = option.kind == option_kind::number ? parse_number(value.text, option.rule, value.number) != 0
                                                       : *value.text != 0;
        // Returning before the setter leaves the field as it was, at its default or at an earlier
        // value.
        if (!good)
            return {option_outcome::invalid_value, &option, value.text, value_is_next};
        option.set(values, value);
        return {option_outcome::taken, &option};
    }
    return {};
}

// Steps through argv, taking long options on the way, and stops at the first token that is not
// one. Options after the last such token are read only by the call that returns null, so values
// and result are complete only then.
const char* left_tokens::next(long_option_values& values, long_option_result& result)
{
    while (at < argc) {
        const char* token = argv[at];
        // Tested before the "--" rules, so in "-wav --quiet" the second token is returned as a
        // name. The mark is cleared at once, as it covers a single token.
        if (name_next) {
            name_next = false;
            ++at;
            // Kept apart from ended, which a later call may set on its way to null: for "a --",
            // after_end still answers false for "a" once that call has read the "--".
            ended_before = ended;
            return token;
        }
        // Once ended is set, tokens beginning with "--" come through here too, a second lone "--"
        // among them. Type words still work after the end and still mark the next token as a name.
        if (ended || token[0] != '-' || token[1] != '-') {
            ++at;
            name_next = option_type(token) != type_auto;
            ended_before = ended;
            return token;
        }
        option_match match = take_long_option(owner, argc, argv, at, values);
        // Steps past whatever at was left on: for "--rate 8000" at token 1 the match moves at to
        // 2, and this makes it 3.
        ++at;
        switch (match.outcome) {
        case option_outcome::taken:
            break;
        case option_outcome::end:
            ended = true;
            break;
        case option_outcome::action:
            // Only the first action sets its field: "--version --help" sets version and leaves
            // help false. Reading goes on, so later options are still taken.
            if (!result.action) {
                result.action = match.option;
                match.option->set(values, option_value{});
            }
            break;
        case option_outcome::unknown:
        case option_outcome::missing_value:
        case option_outcome::invalid_value:
        case option_outcome::no_value:
            // The first error is kept, but the loop does not stop at it, so that a --help further
            // on is still found. The token is stored as well because at has already moved on.
            if (!result.error_token) {
                result.error = match;
                result.error_token = token;
            }
            break;
        }
    }
    return nullptr;
}

void print_long_option_help(tool owner, std::FILE* out)
{
    const help_layout layout = layout_of(owner);
    for (const long_option& option : long_options) {
        if (option.owner != owner)
            continue;
        std::string form = form_of(option, layout);
        // The first line beside the form when it leaves a blank before the column.
        const char* line = option.help;
        int width = static_cast<int>(form.size());
        // A form as wide as the column would touch the text, so it gets a line of its own.
        // "--plot=FILE.svg" has 15 characters and is padded with 3 blanks to audiff's 18.
        if (width < layout.column)
            std::fprintf(out, "%*s%-*s", layout.indent, "", layout.column, form.c_str());
        else
            std::fprintf(out, "%*s%s\n%*s", layout.indent, "", form.c_str(), layout.indent + layout.column, "");
        // Prints the help text line by line, adding the newline after each, so the text must not
        // end in '\n' itself: that would give one more line of blanks. Every entry needs a help
        // text, as strchr reads it unchecked.
        for (;;) {
            const char* end = std::strchr(line, '\n');
            // The precision of "%.*s" must be an int, hence the casts; it stops the output at the
            // line's end within the longer string.
            int size = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
            std::fprintf(out, "%.*s\n", size, line);
            if (!end)
                break;
            line = end + 1;
            // Indents the next line as far as the first line's text, so the lines of one option
            // align.
            std::fprintf(out, "%*s", layout.indent + layout.column, "");
        }
    }
}
