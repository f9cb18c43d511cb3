// audiff's command line: two names, each with its option word, and the long options before them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "formats/open_sound_file.h"
#include "report/tolerances.h"

// The two names and their types, as the command line gives them, or a long option that asks for
// something else.
struct command_line {
    const char* name1 = nullptr;
    file_type type1 = type_auto;
    const char* name2 = nullptr;
    file_type type2 = type_auto;
    bool help = false;                // --help
    bool version = false;             // --version
    bool detail = false;              // --detail: the lines of the detailed report after the five
    bool quiet = false;               // --quiet: nothing on standard output
    bool json = false;                // --json: one JSON object on standard output, and nothing else
    tolerances limits;                // --max-error, --max-rmse, --min-snr
    int channels = 0;                 // --channels=N, 1 to 65535; 0 when not given
    uint32_t sample_rate = 0;         // --rate=HZ, 1 to 4294967295; 0 when not given
    bool offset_given = false;        // --offset=N: the second file starts N frames late (N < 0: the first)
    int64_t offset = 0;
    double align_seconds = 0.0;       // --align[=SECONDS]: the range of the offset search, above 0 and
                                      // at most 60; 0 when not given
    bool exclusive = false;           // --offset and --align were both given
    const char* plot = nullptr;       // --plot=FILE.svg: the picture's target; null when not given
    const char* diff = nullptr;       // --diff=FILE: where the WAV file of the difference goes
    const char* bad_value = nullptr;  // a limit whose value is not a number it takes
    const char* unknown = nullptr;    // a long option that is none of those
};

// Gives file the channel count and rate of the command line where it gives them, in place of
// what its header declares, with a warning where the header declares another value.
void apply_format_options(const command_line& command, sound_file& file);

// Parses the arguments after the program's name. Long options (--word, --word=value) stand
// before the first name; --help and --version decide where they stand, an unknown one rejects
// the line, the others are taken in any order. 1 when the arguments name two files or ask for
// --help or --version; 0 when they are rejected, with unknown set for an unknown long option
// and bad_value for a limit of a value it does not take.
int parse_command_line(int argc, const char* const* argv, command_line& result);

// Prints the seven lines of the usage text.
void print_usage(std::FILE* out);

// Prints what --help adds to the usage text: the long options and the name of standard input.
void print_long_options(std::FILE* out);
