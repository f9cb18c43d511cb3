// The long options of both programs in one table: for each its name, what it takes, the field
// that it sets and its help. Both programs read their long options through it, and print their
// help from it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cli/option_numbers.h"
#include "report/tolerances.h"

// The values that the long options set. Each program's command line holds them all and reads
// those of its own options; a value not given keeps its default.
struct long_option_values {
    bool help = false;                // --help
    bool version = false;             // --version
    bool detail = false;              // --detail: the lines of the detailed report after the five
    bool quiet = false;               // --quiet: nothing on standard output
    bool json = false;                // --json: one JSON object on standard output, and nothing else
    tolerances limits;                // --max-error, --max-rmse, --min-snr
    int channels = 0;                 // --channels: in place of the headers' or the input's; 0 when not given
    uint32_t sample_rate = 0;         // --rate: in place of the headers' or the input's; 0 when not given
    bool offset_given = false;        // --offset=N: the second file starts N frames late (N < 0: the first)
    int64_t offset = 0;
    double align_seconds = 0.0;       // --align[=SECONDS]: the range of the offset search, above 0 and
                                      // at most 60; 0 when not given
    const char* plot = nullptr;       // --plot=FILE.svg: the picture's target; null when not given
    const char* diff = nullptr;       // --diff=FILE: where the WAV file of the difference goes
};

// The program whose command line holds an option.
enum class tool : unsigned char { audiff, decode };

// What an option is.
enum class option_kind : unsigned char {
    flag,   // its name alone sets a field; "=value" is a value that it does not take
    action, // as a flag, and it wins over every other option and error (--help, --version)
    number, // it takes a number of its rule
    name,   // it takes a name, which is not empty
    end,    // the lone "--": no later token is a long option
};

// What the name alone, without "=value", is for an option that takes a value.
enum class name_alone : unsigned char {
    next_word, // the option with the next token as its value, whatever it looks like
    fallback,  // the option with its fallback value: the value is optional, and only "=value" gives one
};

// A value as an option takes it: the text, and the number it gives for an option of a number.
struct option_value {
    const char* text = nullptr;
    option_number number;
};

// Sets the fields of an option from its value.
using option_setter = void (*)(long_option_values& values, const option_value& value);

// One long option of one program.
struct long_option {
    tool owner;
    const char* name;                         // "--" and the option's word
    option_kind kind;
    number_rule rule{};                       // the numbers that an option of a number takes
    name_alone alone = name_alone::next_word; // an option that takes a value
    const char* fallback = nullptr;           // the value of the name alone, for name_alone::fallback
    option_setter set = nullptr;              // null for the end of the options
    const char* invalid = nullptr;            // audiff-decode: the diagnostic of a value it refuses
    const char* value_name = nullptr;         // what the help calls the value
    // The lines of the help, each but the last ending in '\n'.
    const char* help = nullptr;
};

// What take_long_option made of a token.
enum class option_outcome : unsigned char {
    taken,         // its fields are set
    action,        // --help or --version; its field is left to the caller, as the first one wins
    end,           // the end of the options
    unknown,       // no option of the program
    missing_value, // an option whose value would be the next token, but there is none
    invalid_value, // an option whose value it refuses
    no_value,      // an option that takes no value, given one with "="
};

struct option_match {
    option_outcome outcome = option_outcome::unknown;
    const long_option* option = nullptr; // the option of the token, unless unknown
    const char* value = nullptr;         // the value refused (invalid_value)
    bool value_is_next = false;          // that value is the token after the option's
};

// Reads argv[at], which begins with "--", as a long option of owner; for an option whose value
// is the next token, that token too, leaving at on it. The option's fields in values are set
// when it is taken; those of an action are not.
option_match take_long_option(tool owner, int argc, const char* const* argv, int& at, long_option_values& values);

// What a command line's long options came to: the first action, and the first option that
// rejects the line, each in token order.
struct long_option_result {
    const long_option* action = nullptr; // the first --help or --version; it wins over every error
    option_match error;                  // the first option that rejects the line, when error_token is set
    const char* error_token = nullptr;   // the token of that option; null while none rejects it
};

// The tokens of a command line as owner's long options leave them, in order: each long option
// (a token beginning with "--"), with the next token when that is its value, is taken into
// values; the first lone "--" is dropped, and no token after it is a long option; the token
// right after a type word (-8, -16, -wav, -acm) is left whatever it looks like, for it is a
// name. A value copy of it goes on from where it stands.
class left_tokens {
public:
    left_tokens() = default; // no tokens
    left_tokens(tool owner, int argc, const char* const* argv) : owner(owner), argc(argc), argv(argv) {}

    // The next token left, or null after the last; takes the long options before it into values
    // and their outcome into result.
    const char* next(long_option_values& values, long_option_result& result);
    // Whether the token that next returned last stands after the lone "--".
    bool after_end() const { return ended_before; }

private:
    tool owner = tool::audiff;
    int argc = 0;
    const char* const* argv = nullptr;
    int at = 1;                // the next token to read
    bool ended = false;        // the lone "--" has been read
    bool ended_before = false; // it stood before the token returned last
    bool name_next = false;    // the next token is the name of a type word
};

// Prints the help of owner's long options, in the table's order: for each, its form, then its
// lines beside it, or below it when the form is too wide.
void print_long_option_help(tool owner, std::FILE* out);
