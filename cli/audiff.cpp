// audiff: the command line, the comparison of the two files and its reports.
#include "cli/audiff.h"

#include <cinttypes>
#include <cstring>
#include <memory>

#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/standard_input.h"
#include "cli/temporary_prefixes.h"
#include "compare/comparison.h"
#include "compare/offsets.h"
#include "formats/library_file.h"
#include "output/difference_file.h"
#include "output/messages.h"
#include "platform/platform.h"
#include "report/json_report.h"
#include "report/plot_svg.h"
#include "report/text_report.h"
#include "report/tolerances.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"

const char version_text[] = "v1.0 beta  Copyright (C) 2026 The audiff developers";
const char version_line[] = "audiff " AUDIFF_RELEASE "\n";

namespace {

using audiff_messages::cannot_open;
using audiff_messages::input_only_once;
using audiff_messages::outputs_share_file;
using audiff_messages::outputs_share_standard_output;
using audiff_messages::plot_needs_quiet;

// Says when the headers of both files give channel counts, or rates, that differ; a value of 0
// gives none. The samples are compared all the same.
void warn_of_mismatch(const sound_file& first, const sound_file& second, diagnostics& channel)
{
    const sound_info& a = first.info();
    const sound_info& b = second.info();
    if (!a.has_format || !b.has_format)
        return;
    char line[128];
    if (a.channels != 0 && b.channels != 0 && a.channels != b.channels) {
        std::snprintf(line, sizeof line, audiff_formats::different_channels, a.channels, b.channels);
        channel.line(line);
    }
    if (a.sample_rate != 0 && b.sample_rate != 0 && a.sample_rate != b.sample_rate) {
        std::snprintf(line, sizeof line, audiff_formats::different_rates, a.sample_rate, b.sample_rate);
        channel.line(line);
    }
}

// The channel count that a file's header, or the command line, gives; 0 for none.
int declared_channels(const sound_file& file)
{
    return file.info().has_format ? file.info().channels : 0;
}

// Prints the information lines, compares the two files and prints the report, and the detailed
// lines when asked for, all on out unless it is null; checks the limits; prints the JSON object
// on json_out unless it is null; writes the difference file unless difference is null, which
// takes its name only once the report is out, and the picture to plot_output, chosen, unless it
// is null. Its files and the comparison report to channel. The exit status.
int compare(sound_file& first, sound_file& second, const command_line& command, std::FILE* out,
            std::FILE* json_out, difference_file* difference, safe_output* plot_output, diagnostics& channel)
{
    apply_format_options(command, first);
    apply_format_options(command, second);
    if (out) {
        std::fprintf(out, "%s\t%s\t%" PRId64 " samples\n", first.path.get(), first.info().type, first.info().length);
        std::fprintf(out, "%s\t%s\t%" PRId64 " samples\n", second.path.get(), second.info().type, second.info().length);
    }
    warn_of_mismatch(first, second, channel);
    // With an offset the comparison reads the files through streams that leave out its samples.
    bool shifted = command.offset_given || command.align_seconds > 0.0;
    aligned_file aligned_first(first);
    aligned_file aligned_second(second);
    stream_offset taken;
    offset_request request{command.offset_given, command.offset, command.align_seconds};
    if (shifted && !set_offset(request, aligned_first, aligned_second, taken))
        return exit_failed;
    sound_file& compared_first = shifted ? static_cast<sound_file&>(aligned_first) : first;
    sound_file& compared_second = shifted ? static_cast<sound_file&>(aligned_second) : second;
    if (out)
        std::fputs("Comparing...\n", out);
    if (out && shifted)
        print_offset(taken, declared_channels(first), declared_channels(second), out);
    // The five figures alone keep a loop of their own, the fastest; the SNR needs the other.
    comparison_options options;
    options.detail = command.detail || command.json || command.limits.min_snr.given;
    options.plot = plot_output != nullptr;
    options.offset = shifted ? &taken : nullptr;
    comparison result;
    if (!start_comparison(result, compared_first, compared_second, options))
        return exit_failed;
    // The header of the difference holds the length of the compared streams.
    if (difference && !difference->start(compared_first, compared_second))
        return exit_failed;
    if (!run_comparison(result, compared_first, compared_second, out, difference))
        return exit_failed;
    if (difference)
        result.diff_clipped = difference->clipped;
    if (out) {
        print_figures(result, out);
        if (command.detail)
            print_detail(result, out);
    }
    verdict judged = judge(result, command.limits, channel);
    bool beyond = judged == verdict::beyond_tolerance || (command.quiet && judged == verdict::different);
    int status = beyond ? exit_beyond_tolerance : exit_success;
    if (json_out && !print_json(first, second, result, judged, json_out))
        return exit_failed;
    // A report that could not be written is a failure (run reports it), which leaves no file.
    for (std::FILE* stream : {out, json_out})
        if (stream && (std::fflush(stream) != 0 || std::ferror(stream)))
            return exit_failed;
    // The picture waits whole in its temporary file while the difference takes its name, so that
    // a failure of either leaves neither, but for a last rename that fails.
    if (plot_output) {
        plot_labels labels{&first, &second, command.limits.max_error};
        if (!plot_output->open() || !write_plot(result, labels, *plot_output))
            return exit_failed;
    }
    if (difference && !difference->finish())
        return exit_failed;
    if (plot_output && !plot_output->finish())
        return exit_failed;
    // The outputs are whole and in place: a signal from here on no longer ends the run with its
    // own status.
    if (difference || plot_output)
        platform::outputs_done();
    return status;
}

// Decides where the output of --diff or --plot writes before any file is read, through the output
// guard: exit_success when target is good. Otherwise the exit status after the diagnostic; for a
// target that the report needs, the banner (unless printed before), the line rejected, against
// subject unless it is null, and the usage text.
int choose_target(safe_output& output, const char* target, const command_line& command, bool banner_printed,
                  const char* rejected, const char* subject, std::FILE* out)
{
    switch (output.guard(target, {command.name1, command.name2}, out, !command.quiet)) {
    case output_choice::chosen:
        return exit_success;
    case output_choice::refused:
        return exit_failed;
    case output_choice::rejected:
        break;
    }
    if (!banner_printed)
        std::fprintf(out, "Sound signal comparator %s\n", version_text);
    report_error(rejected, subject);
    print_usage(out);
    return exit_usage;
}

// What one run holds from the choice of its outputs to its end. The copy of standard input goes
// after both files, which may read it; the first file goes before the second.
struct run_state {
    standard_input_copy input_copy;
    std::unique_ptr<sound_file> second;
    std::unique_ptr<sound_file> first;
    difference_file difference;
    safe_output plot_output;
};

// Answers a command line that asks for no comparison: --version (printed in place of the
// banner), --help, or a rejected line, whose reason and usage it prints. True with status set
// when it did.
bool answer_without_files(int parsed, const command_line& command, std::FILE* out, int& status)
{
    if (command.version)
        return true;
    if (command.help) {
        print_help(out);
        return true;
    }
    if (parsed)
        return false;
    report_rejection(command);
    print_usage(out);
    status = exit_usage;
    return true;
}

// Decides where --diff and --plot write before any file is read: exit_success, or the exit
// status after the diagnostic. Neither may share its target with the other: one file under two
// names, or standard output and the file that it writes.
int choose_outputs(const command_line& command, run_state& run, bool banner_printed, std::FILE* out)
{
    int status = exit_success;
    // The line of a rejected --diff comes without the banner.
    if (command.diff
        && (status = choose_target(run.difference.destination(), command.diff, command, true,
                                   audiff_messages::diff_needs_quiet, command.diff, out)) != exit_success)
        return status;
    if (command.plot
        && (status = choose_target(run.plot_output, command.plot, command, banner_printed, plot_needs_quiet, nullptr,
                                   out)) != exit_success)
        return status;
    if (!command.diff || !command.plot)
        return exit_success;
    const safe_output& difference = run.difference.destination();
    const safe_output& plot = run.plot_output;
    // Two outputs on standard output are no same file: same_target leaves them to the line below.
    if (difference.same_target(plot)) {
        report_error(outputs_share_file, command.plot);
        return exit_failed;
    }
    // The file that standard output writes is standard output, under whatever name.
    bool shared = (difference.writes_standard_output() && plot.writes_standard_output())
        || (difference.writes_standard_output() && plot.writes_file_of_standard_output())
        || (plot.writes_standard_output() && difference.writes_file_of_standard_output());
    if (shared) {
        report_error(outputs_share_standard_output, nullptr);
        print_usage(out);
        return exit_usage;
    }
    return exit_success;
}

// Opens both inputs, the first before the second, reporting to channel; standard input, which
// one of them may name, is made readable as a file first. exit_success, or exit_failed after the
// diagnostics.
int open_inputs(const command_line& command, run_state& run, diagnostics& channel)
{
    bool first_is_input = platform::is_standard_input(command.name1);
    bool second_is_input = platform::is_standard_input(command.name2);
    if (first_is_input && second_is_input) {
        channel.error(input_only_once, nullptr);
        channel.line(cannot_open);
        return exit_failed;
    }
    if ((first_is_input || second_is_input) && !run.input_copy.prepare()) {
        channel.line(cannot_open);
        return exit_failed;
    }
    if (!(run.first = open_sound_file(command.name1, command.type1, channel))
        || !(run.second = open_sound_file(command.name2, command.type2, channel))) {
        channel.line(cannot_open);
        return exit_failed;
    }
    return exit_success;
}

} // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    // The temporary files of this run are named as audiff's own.
    platform::set_temporary_prefix(audiff_temporary_prefix);
    std::FILE* previous_diagnostics = set_diagnostic_stream(err);
    std::FILE* previous_output = set_output_stream(out);
    command_line command;
    int parsed = parse_command_line(argc, argv, command);
    // --quiet keeps the banner of a comparison off the output; a rejected line still has it.
    // --version prints its line in its place, --help its text alone.
    bool answered = command.help || command.version;
    bool quiet = parsed && command.quiet && !answered;
    bool json = parsed && command.json && !answered;
    if (command.version) {
        std::fputs(version_line, out);
        // The second line: whether the formats of the sound-file library are read.
        if (const char* library = library_formats_version())
            std::fprintf(out, "Formats through libsndfile %s\n", library);
        else
            std::fputs("Built without libsndfile: WAV, ACM and raw samples only\n", out);
    }
    else if (!command.help && !quiet && !json)
        std::fprintf(out, "Sound signal comparator %s\n", version_text);
    // The tokens after the second name are named right after the banner.
    if (parsed && !answered)
        report_ignored_tokens(command);

    int status = exit_success;
    run_state state;
    if (!answer_without_files(parsed, command, out, status)) {
        // The comparison and its files report through one channel, handed to each.
        diagnostics& channel = process_diagnostics();
        status = choose_outputs(command, state, !quiet && !json, out);
        if (status == exit_success)
            status = open_inputs(command, state, channel);
        if (status == exit_success)
            status = compare(*state.first, *state.second, command, quiet || command.json ? nullptr : out,
                             quiet || !command.json ? nullptr : out, command.diff ? &state.difference : nullptr,
                             command.plot ? &state.plot_output : nullptr, channel);
    }
    // The first file is destroyed before the second.
    state.first.reset();
    state.second.reset();

    set_output_stream(previous_output);
    // A picture on standard output, which holds nothing else then, has said why it failed.
    bool output_reported = status == exit_failed && command.plot && state.plot_output.writes_standard_output();
    if (!output_reported && (std::fflush(out) != 0 || std::ferror(out))) {
        report_stream_failure(out, output_messages::output_subject);
        status = exit_failed;
    }
    set_diagnostic_stream(previous_diagnostics);
    return status;
}
