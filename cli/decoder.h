// audiff-decode: writes the samples that audiff compares for an input as a 16-bit PCM WAV file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cli/exit_status.h"
#include "formats/open_sound_file.h"

// What --version prints first.
extern const char decode_version_text[];

struct decode_command_line {
    enum class action { decode, help, version };
    action what = action::decode;
    const char* input = nullptr;
    file_type type = type_auto;
    const char* output = nullptr;
    int64_t sample_rate = 0; // from --rate; 0 when not given
    int channels = 0;        // from --channels; 0 when not given
};

// Parses the arguments after the program's name. 1 when they ask for a decoding, --help or
// --version; 0 after printing why the command line is rejected.
int parse_decode_command_line(int argc, const char* const* argv, decode_command_line& result);

// The whole program: command line, input, output. Returns the exit status; diagnostics go
// to err, and the output named "-" to out.
int run_decode(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
