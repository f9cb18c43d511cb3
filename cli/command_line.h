// audiff's command line: two names, each with its type word, and the long options anywhere.
#pragma once

#include <cstdio>

#include "cli/option_table.h"
#include "formats/open_sound_file.h"

// What the grammar of the type words and the names found wrong in the tokens that the long
// options left.
enum class grammar_error : unsigned char {
    none,
    two_names_needed,   // no token for the first name
    second_name_needed, // no token for the second name
    invalid_type,       // a token beginning with '-' that is no type word where one may stand
    name_needed_after,  // a type word with no token after it
};

// The two names and their types, as the command line gives them, and the values of the long
// options, or what rejected the command line.
struct command_line : long_option_values {
    const char* name1 = nullptr;
    file_type type1 = type_auto;
    const char* name2 = nullptr;
    file_type type2 = type_auto;
    bool exclusive = false;              // --offset and --align were both given
    long_option_result options;          // the first action and the first long option that rejects the line
    grammar_error grammar = grammar_error::none;
    const char* grammar_token = nullptr; // the token of invalid_type and name_needed_after
    left_tokens ignored;                 // from after the second name: the tokens that are ignored
};

// Gives file the channel count and rate of the command line where it gives them, in place of
// what its header declares, with a warning where the header declares another value.
void apply_format_options(const command_line& command, sound_file& file);

// Parses the arguments after the program's name. The long options (--word, --word=value,
// --word value; see cli/option_table) are taken out first, wherever they stand before a lone
// "--"; the grammar of the type words and the names then reads the tokens that are left. --help
// and --version win over every error, the first of them that stands. 1 when the arguments name
// two files or ask for --help or --version; 0 when they are rejected: by the first long option
// that rejects them (options.error_token set), else by --offset with --align (exclusive), else
// by the grammar.
int parse_command_line(int argc, const char* const* argv, command_line& result);

// Prints the one line that says why a command line that parse_command_line rejected is rejected.
void report_rejection(const command_line& command);

// Prints a warning for each token after the second name, in order.
void report_ignored_tokens(const command_line& command);

// Prints the seven lines of the usage text, which follow a rejected command line.
void print_usage(std::FILE* out);

// Prints the text of --help.
void print_help(std::FILE* out);
