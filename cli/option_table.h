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
    flag,   // its name alone sets a field; with "=value" it is no such option
    action, // as a flag, and the rest of the command line is not read (--help, --version)
    number, // it takes a number of its rule
    name,   // it takes a name, which is not empty
    end,    // its name alone ends the options: every later word is a name
};

// What the name alone, without "=value", is for an option that takes a value.
enum class name_alone : unsigned char {
    unknown,   // no such option: only --name=value is
    empty,     // the option with an empty value, which it refuses
    fallback,  // the option with its fallback value
    next_word, // the option with the next word as its value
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
    const char* name;                       // "--" and the option's word
    option_kind kind;
    number_rule rule{};                     // the numbers that an option of a number takes
    name_alone alone = name_alone::unknown; // an option that takes a value
    const char* fallback = nullptr;         // the value of the name alone, for name_alone::fallback
    option_setter set = nullptr;            // null for the end of the options
    const char* invalid = nullptr;          // audiff-decode: the diagnostic of a value it refuses
    const char* value_name = nullptr;       // what the help calls the value
    // The lines of the help, each but the last ending in '\n'; null for an option that is shown
    // on the line of the next one, which has them.
    const char* help = nullptr;
};

// What take_long_option made of a word.
enum class option_outcome : unsigned char {
    taken,         // its fields are set
    action,        // an action, whose field is set: the command line ends here
    end,           // the end of the options
    unknown,       // no option of the program
    missing_value, // an option whose value would be the next word, but there is none
    invalid_value, // an option whose value it refuses
};

struct option_match {
    option_outcome outcome = option_outcome::unknown;
    const long_option* option = nullptr; // the option of the word, unless unknown
    const char* value = nullptr;         // the value refused (invalid_value)
};

// Reads argv[at] as a long option of owner; for an option whose value is the next word, that
// word too, leaving at on it. The option's fields in values are set when it is taken.
option_match take_long_option(tool owner, int argc, const char* const* argv, int& at, long_option_values& values);

// Prints the help of owner's long options, in the table's order: for each, its forms, then its
// lines beside them, or below them when the forms are too wide.
void print_long_option_help(tool owner, std::FILE* out);
