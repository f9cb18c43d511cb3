// The comparator: command line, comparison loop, block figures and report.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/block_sink.h"
#include "driver/tolerances.h"
#include "formats/open_sound_file.h"

// Samples asked of each file in every pass of the comparison.
inline constexpr int block_samples = 4096;

// What the banner prints after its title.
extern const char version_text[];

// Exit statuses of a run.
inline constexpr int exit_compared = 0;        // the five report lines were printed
inline constexpr int exit_failed = 1;          // a file could not be opened or read, or output failed
inline constexpr int exit_usage = 2;           // the command line was rejected
inline constexpr int exit_beyond_tolerance = 3; // a limit was broken; with --quiet alone, the files differ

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

// The one line that --version prints.
extern const char version_line[];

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

// Updates the three maxima over pair_count positions and returns the sum of the squared
// differences. Nothing changes when pair_count is 0 or less.
double accumulate_block(const int16_t* first_samples, const int16_t* second_samples, int pair_count,
                        int32_t& max_abs_first, int32_t& max_abs_second, int32_t& max_error);

// Reads both files to their ends in passes of block_samples, the shorter one padded with zeros:
// prints the size-mismatch line on out unless out is null, gives each pass to
// add(first, second, count, start), which returns its sum of squared differences, then to the
// sinks, and returns the sum of add's sums. sink_failed is set when a sink failed, which ends the
// loop, as does a file whose read_error is set (reported by the reader: the sum then means nothing).
template <typename pass_figures>
double compare_passes(sound_file& first, sound_file& second, std::FILE* out, block_sinks sinks, bool* sink_failed,
                      pass_figures add)
{
    if (out && first.length != second.length)
        std::fputs("The files are of different sizes. The gap is filled with zero.\n", out);
    double sum_squares = 0.0;
    int16_t first_samples[block_samples];
    int16_t second_samples[block_samples];
    int64_t position = 0;
    while ((first.remaining > 0 || second.remaining > 0) && first.read_error == 0 && second.read_error == 0) {
        // The readers may lend their own samples instead of copying them into the arrays.
        const int16_t* first_view = nullptr;
        const int16_t* second_view = nullptr;
        int c1 = first.read_view(first_samples, block_samples, first_view);
        int c2 = second.read_view(second_samples, block_samples, second_view);
        int pair_count = c1 > c2 ? c1 : c2;
        sum_squares += add(first_view, second_view, pair_count, position);
        if (!sinks.empty() && pair_count > 0 && !feed_sinks(sinks, first_view, second_view, pair_count, position)) {
            if (sink_failed)
                *sink_failed = true;
            break;
        }
        position += pair_count;
    }
    return sum_squares;
}

// The positions that a comparison divides by: the larger of the two lengths.
inline int64_t compared_positions(const sound_file& first, const sound_file& second)
{
    return first.length > second.length ? first.length : second.length;
}

// Reads both files to their ends in passes of block_samples, the shorter one padded with zeros,
// and returns the mean square error over the larger length. Prints the size-mismatch line on out
// unless out is null. Gives every pass to the sinks after its figures; sink_failed is set when one
// failed, which ends the loop.
// Stops at a file whose read_error is set, which it has reported: the figures then mean nothing.
double measure_difference(sound_file& first, sound_file& second, int32_t& max_abs_first,
                          int32_t& max_abs_second, int32_t& max_error, std::FILE* out,
                          block_sinks sinks = {}, bool* sink_failed = nullptr);

// The whole program: banner, command line, both files, comparison and report. Returns the
// exit status. Diagnostics go to err.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
