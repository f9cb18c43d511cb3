// audiff-decode: writes the samples that audiff compares for an input as a 16-bit PCM WAV file.
#pragma once

#include <cstdio>

#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "formats/open_sound_file.h"

// What --version prints first.
extern const char decode_version_text[];

// The input and the output with the input's type, and the values of the long options (of
// which audiff-decode reads help, version, sample_rate and channels).
struct decode_command_line : long_option_values {
    const char* input = nullptr;
    file_type type = type_auto;
    const char* output = nullptr;
};

// Parses the arguments after the program's name. 1 when they ask for a decoding, --help or
// --version; 0 after printing why the command line is rejected.
int parse_decode_command_line(int argc, const char* const* argv, decode_command_line& result);

// The whole program: command line, input, output. Returns the exit status; diagnostics go
// to err, and the output named "-" to out.
int run_decode(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
