// audiff's command line: two names, each with its option word, and the long options before them.
#pragma once

#include <cstdio>

#include "cli/option_table.h"
#include "formats/open_sound_file.h"

// The two names and their types, as the command line gives them, and the values of the long
// options before them, or what rejected the command line.
struct command_line : long_option_values {
    const char* name1 = nullptr;
    file_type type1 = type_auto;
    const char* name2 = nullptr;
    file_type type2 = type_auto;
    bool exclusive = false;           // --offset and --align were both given
    const char* bad_value = nullptr;  // an option whose value is not one it takes
    const char* unknown = nullptr;    // a long option that is none of audiff's
};

// Gives file the channel count and rate of the command line where it gives them, in place of
// what its header declares, with a warning where the header declares another value.
void apply_format_options(const command_line& command, sound_file& file);

// Parses the arguments after the program's name. Long options (--word, --word=value; see
// cli/option_table) stand before the first name; --help and --version decide where they stand,
// an unknown one rejects the line, the others are taken in any order. 1 when the arguments name
// two files or ask for --help or --version; 0 when they are rejected, with unknown set for an
// unknown long option and bad_value for an option of a value it does not take.
int parse_command_line(int argc, const char* const* argv, command_line& result);

// Prints the seven lines of the usage text.
void print_usage(std::FILE* out);

// Prints what --help adds to the usage text: the long options and the name of standard input.
void print_long_options(std::FILE* out);
