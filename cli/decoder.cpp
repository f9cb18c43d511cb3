// audiff-decode: writes the samples that audiff compares for an input as a 16-bit PCM WAV file
// (RF64 past the 4 GiB of the 32-bit sizes).
#include "cli/decoder.h"

#include <cstring>
#include <memory>

#include "cli/messages.h"
#include "cli/option_table.h"
#include "cli/option_words.h"
#include "cli/standard_input.h"
#include "cli/temporary_prefixes.h"
#include "compare/passes.h"
#include "output/messages.h"
#include "output/safe_output.h"
#include "output/wav_writer.h"
#include "platform/platform.h"
#include "sound/diagnostics.h"

const char decode_version_text[] = "audiff-decode " AUDIFF_RELEASE "\n"
                                   "Copyright (c) 2026 The audiff developers\n"
                                   "License: MIT. This is free software; there is NO WARRANTY.\n";

namespace {

constexpr char usage_line[] = "Usage: audiff-decode [OPTION]... [-8|-16|-wav|-acm] input output.wav\n";
constexpr char try_help[] = "Try 'audiff-decode --help' for more information.\n";
// What --help prints after the usage line: this, the lines of the long options from the option
// table, then help_after_options.
constexpr char help_before_options[] =
    "Writes the samples that audiff compares for input as a 16-bit PCM WAV file, so\n"
    "that 'audiff input output.wav' gives \"Max. error: 0\" for an input of 8 or 16\n"
    "bits. The input - is standard input, the output - standard output.\n"
    "\n"
    "The input is tried as WAV, then as ACM, and finally taken as raw 16-bit PCM,\n"
    "unless an option word right before it names its format (in any letter case):\n"
    "  -8             8-bit raw PCM, unsigned\n"
    "  -16            16-bit raw PCM, signed little-endian\n"
    "  -wav           WAV file\n"
    "  -acm           ACM file\n"
    "\n"
    "Options, anywhere on the line; a value follows '=' or is the next token:\n";
constexpr char help_after_options[] =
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

// Decodes command.input into command.output; the exit status.
int decode(const decode_command_line& command, std::FILE* out)
{
    // What the output stands for is known before the input is opened: a folder is refused at
    // once, and the input is checked against the file that would be written.
    safe_output output;
    if (output.guard(command.output, {command.input}, out, false) != output_choice::chosen)
        return exit_failed;
    // Standard input that cannot seek is copied to a file first, which goes after the input.
    standard_input_copy input_copy;
    if (platform::is_standard_input(command.input) && !input_copy.prepare())
        return exit_failed;
    std::unique_ptr<sound_file> input = open_sound_file(command.input, command.type);
    if (!input)
        return exit_failed;
    if (holds_wide_samples(input->info()))
        report_warning(decode_messages::wide_samples, input->path.get());
    // The header is written first and must be true: a length it cannot hold is refused here.
    // Past what a WAV file holds it is the RF64 header.
    if (input->info().length > max_rf64_samples_of(wav_samples::pcm16)) {
        report_error(decode_messages::too_long, input->path.get());
        return exit_failed;
    }
    int channels = default_channels;
    uint32_t sample_rate = default_sample_rate;
    if (!choose_wav_format(*input, command.channels, command.sample_rate, channels, sample_rate))
        return exit_failed;

    wav_writer wav(output);
    if (!output.open() || !wav.write_header(input->info().length, channels, sample_rate))
        return exit_failed;
    // The samples of the comparison: the declared length, with the zeros that read delivers
    // behind an early end. The blocks are those of audiff's own comparison loop.
    int16_t block[block_samples];
    for (int64_t left = input->info().length; left > 0;) {
        int count = left < block_samples ? static_cast<int>(left) : block_samples;
        const int16_t* samples = nullptr;
        input->read_view(block, count, samples);
        // The reader has reported it; the output is abandoned.
        if (input->read_error != 0)
            return exit_failed;
        if (!wav.write_samples(samples, count))
            return exit_failed;
        left -= count;
    }
    if (!output.finish())
        return exit_failed;
    // The output is whole and in place: a signal from here on no longer ends the run with its
    // own status.
    platform::outputs_done();
    return exit_success;
}

} // namespace

int parse_decode_command_line(int argc, const char* const* argv, decode_command_line& result)
{
    result = decode_command_line{};
    left_tokens tokens(tool::decode, argc, argv);
    long_option_result options;
    // The first fault of the grammar: its message, and the token that it names.
    const char* fault = nullptr;
    const char* fault_token = nullptr;
    int names = 0;
    while (const char* token = tokens.next(result, options)) {
        if (fault)
            continue;
        // "-" alone is a name: standard output as the output. After "--" every token is a name.
        if (!tokens.after_end() && is_option(token)) {
            file_type type = option_type(token);
            if (type == type_auto || names != 0) {
                fault = cli_messages::unknown_option;
                fault_token = token;
                continue;
            }
            // The token after a type word is the input, whatever it looks like.
            const char* input = tokens.next(result, options);
            if (!input) {
                fault = decode_messages::missing_name;
                continue;
            }
            result.type = type;
            result.input = input;
            names = 1;
            continue;
        }
        if (names == 0)
            result.input = token;
        else if (names == 1)
            result.output = token;
        else {
            fault = decode_messages::extra_operand;
            fault_token = token;
        }
        ++names;
    }
    // --help and --version win wherever they stand, then the long options' faults, then the
    // grammar's.
    if (options.action)
        return 1;
    if (options.error_token) {
        const option_match& error = options.error;
        switch (error.outcome) {
        case option_outcome::missing_value:
            return reject(cli_messages::value_needed, options.error_token);
        case option_outcome::no_value:
            return reject(cli_messages::takes_no_value, options.error_token);
        case option_outcome::invalid_value:
            return reject(error.option->invalid, error.value);
        case option_outcome::taken:
        case option_outcome::action:
        case option_outcome::end:
        case option_outcome::unknown:
            break;
        }
        return reject(cli_messages::unknown_option, options.error_token);
    }
    if (fault)
        return reject(fault, fault_token);
    if (names < 2)
        return reject(decode_messages::missing_name, nullptr);
    return 1;
}

int run_decode(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    // The temporary file of this run is named as audiff-decode's own.
    platform::set_temporary_prefix(decode_temporary_prefix);
    std::FILE* previous_diagnostics = set_diagnostic_stream(err);
    std::FILE* previous_output = set_output_stream(out);
    decode_command_line command;
    int status = exit_success;
    if (!parse_decode_command_line(argc, argv, command))
        status = exit_usage;
    else if (command.help) {
        std::fputs(usage_line, out);
        std::fputs(help_before_options, out);
        print_long_option_help(tool::decode, out);
        std::fputs(help_after_options, out);
    } else if (command.version)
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
