// audiff-decode: writes the samples that audiff compares for an input as a 16-bit PCM WAV file.
#include "cli/decoder.h"

#include <cstring>
#include <memory>

#include "cli/messages.h"
#include "cli/option_words.h"
#include "compare/passes.h"
#include "output/messages.h"
#include "output/wav_output.h"
#include "sound/diagnostics.h"

const char decode_version_text[] = "audiff-decode " AUDIFF_RELEASE "\n"
                                   "Copyright (c) 2026 The audiff developers\n"
                                   "License: MIT. This is free software; there is NO WARRANTY.\n";

namespace {

constexpr char usage_line[] = "Usage: audiff-decode [OPTION]... [-8|-16|-wav|-acm] input output.wav\n";
constexpr char try_help[] = "Try 'audiff-decode --help' for more information.\n";
constexpr char help_text[] =
    "Writes the samples that audiff compares for input as a 16-bit PCM WAV file, so\n"
    "that 'audiff input output.wav' gives \"Max. error: 0\". The output - is standard\n"
    "output.\n"
    "\n"
    "The input is tried as WAV, then as ACM, and finally taken as raw 16-bit PCM,\n"
    "unless an option word right before it names its format (in any letter case):\n"
    "  -8             8-bit raw PCM, unsigned\n"
    "  -16            16-bit raw PCM, signed little-endian\n"
    "  -wav           WAV file\n"
    "  -acm           ACM file\n"
    "\n"
    "Options:\n"
    "  --rate N       write the sample rate N (1 to 4294967295), not the input's\n"
    "  --channels N   write N channels (1 to 32767), not the input's\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "  --             end the options: every later word is a file name\n"
    "A raw input is written as 1 channel at 44100 Hz unless the options say.\n"
    "\n"
    "Exit status: 0 when the output was written, 1 on a failure, 2 for a wrong\n"
    "command line.\n";

// Prints why the command line is rejected, the usage and the hint; returns 0.
int reject(const char* message, const char* subject)
{
    report_error(message, subject);
    report_line(usage_line);
    report_line(try_help);
    return 0;
}

// The decimal number of text when it is from 1 to limit, else 0.
int64_t positive_number(const char* text, int64_t limit)
{
    if (*text == 0)
        return 0;
    int64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + (*p - '0');
        if (value > limit)
            return 0;
    }
    return value;
}

// When token is the long option name, alone (its value the next argument) or as name=value:
// sets value (null when the next argument is missing) and returns true.
bool long_option(const char* token, const char* name, int argc, const char* const* argv, int& at,
                 const char*& value)
{
    std::size_t length = std::strlen(name);
    if (std::strncmp(token, name, length) != 0)
        return false;
    if (token[length] == '=') {
        value = token + length + 1;
        return true;
    }
    if (token[length] != 0)
        return false;
    value = at + 1 < argc ? argv[++at] : nullptr;
    return true;
}

// Decodes command.input into command.output; the exit status.
int decode(const decode_command_line& command, std::FILE* out)
{
    // What the output stands for is known before the input is opened: a folder is refused at
    // once, and the input is checked against the file that would be written.
    wav_output output;
    if (!output.choose(command.output, out) || !output.check_input(command.input))
        return exit_failed;
    std::unique_ptr<sound_file> input = open_sound_file(command.input, command.type);
    if (!input)
        return exit_failed;
    // The header is written first and must be true: a length it cannot hold is refused here.
    if (input->length > max_wav_samples) {
        report_error(decode_messages::too_long, input->path.get());
        return exit_failed;
    }
    int channels = default_channels;
    uint32_t sample_rate = default_sample_rate;
    if (!choose_wav_format(*input, command.channels, command.sample_rate, channels, sample_rate))
        return exit_failed;

    unsigned char header[wav_header_size];
    make_wav_header(header, input->length, channels, sample_rate);
    if (!output.open() || !output.write_bytes(header, sizeof header))
        return exit_failed;
    // The samples of the comparison: the declared length, with the zeros that read delivers
    // behind an early end. The blocks are those of audiff's own comparison loop.
    int16_t block[block_samples];
    for (int64_t left = input->length; left > 0;) {
        int count = left < block_samples ? static_cast<int>(left) : block_samples;
        const int16_t* samples = nullptr;
        input->read_view(block, count, samples);
        // The reader has reported it; the output is abandoned.
        if (input->read_error != 0)
            return exit_failed;
        if (!output.write_samples(samples, count))
            return exit_failed;
        left -= count;
    }
    return output.finish() ? exit_success : exit_failed;
}

} // namespace

int parse_decode_command_line(int argc, const char* const* argv, decode_command_line& result)
{
    result = decode_command_line{};
    bool options_ended = false;
    int names = 0;
    for (int at = 1; at < argc; ++at) {
        const char* token = argv[at];
        // "-" alone is a name: standard output as the output.
        if (!options_ended && is_option(token)) {
            const char* value = nullptr;
            if (std::strcmp(token, "--") == 0) {
                options_ended = true;
            } else if (std::strcmp(token, "--help") == 0) {
                result.what = decode_command_line::action::help;
                return 1;
            } else if (std::strcmp(token, "--version") == 0) {
                result.what = decode_command_line::action::version;
                return 1;
            } else if (long_option(token, "--rate", argc, argv, at, value)) {
                if (!value)
                    return reject(decode_messages::missing_value, token);
                result.sample_rate = positive_number(value, UINT32_MAX);
                if (result.sample_rate == 0)
                    return reject(decode_messages::bad_rate, value);
            } else if (long_option(token, "--channels", argc, argv, at, value)) {
                if (!value)
                    return reject(decode_messages::missing_value, token);
                result.channels = static_cast<int>(positive_number(value, max_wav_channels));
                if (result.channels == 0)
                    return reject(decode_messages::bad_channels, value);
            } else if (file_type type = option_type(token); type != type_auto && names == 0) {
                // The token after an option word is the input, whatever it looks like.
                if (at + 1 >= argc)
                    return reject(decode_messages::missing_name, nullptr);
                result.type = type;
                result.input = argv[++at];
                names = 1;
            } else {
                return reject(cli_messages::unknown_option, token);
            }
            continue;
        }
        if (names == 0)
            result.input = token;
        else if (names == 1)
            result.output = token;
        else
            return reject(decode_messages::extra_operand, token);
        ++names;
    }
    if (names < 2)
        return reject(decode_messages::missing_name, nullptr);
    return 1;
}

int run_decode(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    std::FILE* previous_diagnostics = set_diagnostic_stream(err);
    std::FILE* previous_output = set_output_stream(out);
    decode_command_line command;
    int status = exit_success;
    if (!parse_decode_command_line(argc, argv, command))
        status = exit_usage;
    else if (command.what == decode_command_line::action::help) {
        std::fputs(usage_line, out);
        std::fputs(help_text, out);
    } else if (command.what == decode_command_line::action::version)
        std::fputs(decode_version_text, out);
    else
        status = decode(command, out);
    set_output_stream(previous_output);
    // A failed decoding has said why; text that could not be written says it here.
    if (status == exit_success && (std::fflush(out) != 0 || std::ferror(out))) {
        report_stream_failure(out, output_messages::output_subject);
        status = exit_failed;
    }
    set_diagnostic_stream(previous_diagnostics);
    return status;
}
