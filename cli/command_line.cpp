// audiff's command line: the long options anywhere, then the names with their type words in the
// tokens that are left.
#include "cli/command_line.h"

#include <cstring>
#include <new>
#include <string>

#include "cli/messages.h"
#include "cli/option_words.h"
#include "sound/diagnostics.h"

namespace {

// Takes a name, after a type word or alone, from the tokens left into name and type. 0 with the
// grammar's error set when they are rejected; none_left is the error of no token at all.
int take_name(left_tokens& tokens, command_line& result, grammar_error none_left, const char*& name, file_type& type)
{
    // The call also handles long options it meets on the way, filing them in result and
    // result.options, so only tokens of the type and name grammar come back here.
    const char* token = tokens.next(result, result.options);
    if (!token) {
        result.grammar = none_left;
        return 0;
    }
    // Without a type word the name keeps type_auto, which for a type word means that option_type
    // did not recognise it.
    type = type_auto;
    if (is_option(token)) {
        type = option_type(token);
        // Set before the word is checked, because both errors below name this token; it is cleared
        // again once the name has been found.
        result.grammar_token = token;
        if (type == type_auto) {
            result.grammar = grammar_error::invalid_type;
            return 0;
        }
        // The token after a type word is its name, whatever it looks like.
        token = tokens.next(result, result.options);
        // With "audiff a.wav -acm" the second call ends here: grammar_token stays "-acm" for the
        // message.
        if (!token) {
            result.grammar = grammar_error::name_needed_after;
            return 0;
        }
        result.grammar_token = nullptr;
    }
    name = token;
    return 1;
}

// "Error: Invalid value of option: '<token>'", where the token is the option and its value
// when the value came as the next token.
void report_invalid_value(const long_option_result& options)
{
    // For "--rate=x" the error token already holds the value; for "--rate x" it holds only
    // "--rate", and the value is joined on below.
    if (!options.error.value_is_next) {
        report_error(audiff_messages::invalid_value, options.error_token);
        return;
    }
    // Joining the two strings allocates. When memory runs out, the message names the option alone
    // instead of letting the exception leave the function.
    try {
        std::string both = std::string(options.error_token) + " " + options.error.value;
        report_error(audiff_messages::invalid_value, both.c_str());
    } catch (const std::bad_alloc&) {
        report_error(audiff_messages::invalid_value, options.error_token);
    }
}

} // namespace

int parse_command_line(int argc, const char* const* argv, command_line& result)
{
    left_tokens tokens(tool::audiff, argc, argv);
    // The && stops at the first grammar error, so a failure on the first name is not overwritten
    // by one on the second. The position is copied to ignored here, before the loop below uses up
    // the remaining tokens.
    if (take_name(tokens, result, grammar_error::two_names_needed, result.name1, result.type1)
        && take_name(tokens, result, grammar_error::second_name_needed, result.name2, result.type2))
        result.ignored = tokens;
    // The long options after the names count too, and an action wins wherever it stands.
    while (tokens.next(result, result.options)) {
    }
    // This returns 1 even when the grammar failed: "audiff --help" has set two_names_needed by now
    // and name1 is null. A caller must therefore look at options.action before it uses the names.
    if (result.options.action)
        return 1;
    if (result.options.error_token)
        return 0;
    // The offset counts by its flag, so a given offset of 0 still conflicts with --align, while an
    // align_seconds of 0 does not count as a conflict.
    if (result.offset_given && result.align_seconds > 0.0) {
        result.exclusive = true;
        return 0;
    }
    return result.grammar == grammar_error::none ? 1 : 0;
}

// The tests follow the order of parse_command_line, so when several faults are recorded, the line
// printed is for the one that decided the rejection.
void report_rejection(const command_line& command)
{
    const long_option_result& options = command.options;
    if (options.error_token) {
        switch (options.error.outcome) {
        case option_outcome::missing_value:
            report_error(cli_messages::value_needed, options.error_token);
            return;
        case option_outcome::no_value:
            report_error(cli_messages::takes_no_value, options.error_token);
            return;
        case option_outcome::invalid_value:
            report_invalid_value(options);
            return;
        // These outcomes have no message of their own and leave the switch for the general one
        // below it.
        case option_outcome::taken:
        case option_outcome::action:
        case option_outcome::end:
        case option_outcome::unknown:
            break;
        }
        report_error(cli_messages::unknown_option, options.error_token);
        return;
    }
    if (command.exclusive) {
        report_error(audiff_messages::offset_or_align, nullptr);
        return;
    }
    switch (command.grammar) {
    case grammar_error::none:
        return;
    case grammar_error::two_names_needed:
        report_error(audiff_messages::two_names_needed, nullptr);
        return;
    case grammar_error::second_name_needed:
        report_error(audiff_messages::second_name_needed, nullptr);
        return;
    case grammar_error::invalid_type:
        report_error(audiff_messages::invalid_type, command.grammar_token);
        return;
    // The other cases return after report_error; this one goes on to build its line itself, since
    // the token follows the words without a colon.
    case grammar_error::name_needed_after:
        break;
    }
    // A type word is one of four short words, in any letter case.
    char line[64];
    // The fixed text takes 38 characters and the terminator one, which leaves 25 for the token;
    // "-acm" needs 4. A longer token would be cut by snprintf, not written past the buffer.
    std::snprintf(line, sizeof line, "Error: %s '%s'\n", audiff_messages::name_needed_after, command.grammar_token);
    report_line(line);
}

void report_ignored_tokens(const command_line& command)
{
    // Reading advances the tokens, so a copy is used and command stays unchanged.
    left_tokens rest = command.ignored;
    // Long options among these tokens were already taken by parse_command_line. Reading them again
    // goes into these throwaway objects, and they get no warning.
    long_option_values values;
    long_option_result options;
    while (const char* token = rest.next(values, options))
        report_warning(audiff_messages::ignored_argument, token);
}

void print_usage(std::FILE* out)
{
    std::fputs("Usage: AUDIFF [-file_type1] file_name1 [-file_type2] file_name2\n"
               "   Audiff trys to open a file as WAV, then as ACM, and finally as RAW16.\n"
               "   Use file_type parameter(s) to specify file(s) format explicitly:\n"
               "     -8     8-bit raw PCM sound\n"
               "     -16   16-bit raw PCM file\n"
               "     -ACM  ACM file\n"
               "     -WAV  WAV file.\n",
               out);
}

void print_help(std::FILE* out)
{
    std::fputs("Usage: audiff [OPTION]... [-TYPE] FILE1 [-TYPE] FILE2\n"
               "Compares two sound files: the largest absolute sample of each, the largest\n"
               "absolute difference at the same position, the mean square error and its root.\n"
               "\n"
               "A file is tried as WAV, then as ACM, and finally taken as raw 16-bit PCM,\n"
               "unless a type word right before its name gives its format (in any letter case):\n"
               "  -8                8-bit raw PCM, unsigned\n"
               "  -16               16-bit raw PCM, signed little-endian\n"
               "  -wav              WAV file\n"
               "  -acm              ACM file\n"
               "The file name - is standard input (a file named - is ./-).\n"
               "\n"
               "Options, anywhere on the line; a value follows '=' or is the next token:\n",
               out);
    // The option lines are printed for the same tool value that parse_command_line gives to
    // left_tokens. The text before ends with a line break, so they start on a fresh line.
    print_long_option_help(tool::audiff, out);
    std::fputs("\n"
               "Exit status: 0 when the report was printed (within the limits, when given),\n"
               "1 when a file could not be opened or read or an output could not be written,\n"
               "2 for a wrong command line, 3 when a limit was broken (with --quiet alone: when\n"
               "the files differ).\n"
               "\n"
               "The manual page, 'man audiff' (audiff.txt beside audiff.exe on Windows), tells\n"
               "every figure, message and rule.\n",
               out);
}

void apply_format_options(const command_line& command, sound_file& file)
{
    const sound_info& info = file.info();
    // A 0 stands for no value on either side, so a warning needs two real values that differ: a
    // header with 2 channels warns for --channels 1, but not for --channels 2.
    if (command.channels != 0 && info.has_format && info.channels != 0 && info.channels != command.channels)
        file.diag.warning(audiff_messages::header_channels, file.path.get());
    if (command.sample_rate != 0 && info.has_format && info.sample_rate != 0 && info.sample_rate != command.sample_rate)
        file.diag.warning(audiff_messages::header_rate, file.path.get());
    // This comes after both comparisons, which need the values the header declared. It is called
    // even when neither option was given, and then passes 0 for both.
    file.take_format(command.channels, command.sample_rate);
}
