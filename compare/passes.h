// The loop over the passes of a comparison: both files read in step, block by block, the shorter
// one padded with zeros, each pass given to the figures and then to the sinks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>

#include "sound/sound_file.h"

// Samples asked of each file in every pass of the comparison.
inline constexpr int block_samples = 4096;

// What takes the compared positions of every pass of a comparison besides its figures: a file of
// the differences, a picture of where the files differ.
class block_sink {
public:
    block_sink() = default;
    virtual ~block_sink() = default;
    block_sink(const block_sink&) = delete;
    block_sink& operator=(const block_sink&) = delete;

    // Takes count positions (1 to block_samples) from position start of the compared streams, in
    // order, after the figures of the same pass; first and second hold count samples each, zeros
    // past the end of a file. 0 when it failed, which it has reported: the comparison stops.
    virtual int take(const int16_t* first, const int16_t* second, int count, int64_t start) = 0;
    // The same for a comparison of wide samples (see holds_wide_samples): the samples' exact
    // values on the 16-bit scale.
    virtual int take_reals(const double* first, const double* second, int count, int64_t start) = 0;
};

// The sinks of a comparison, each given every pass in turn.
using block_sinks = std::span<block_sink* const>;

// Gives one pass to every sink, in order; 0 as soon as one fails.
inline int feed_sinks(block_sinks sinks, const int16_t* first, const int16_t* second, int count, int64_t start)
{
    for (block_sink* sink : sinks)
        if (!sink->take(first, second, count, start))
            return 0;
    return 1;
}

// Gives one pass of wide samples to every sink, in order; 0 as soon as one fails.
inline int feed_sinks(block_sinks sinks, const double* first, const double* second, int count, int64_t start)
{
    for (block_sink* sink : sinks)
        if (!sink->take_reals(first, second, count, start))
            return 0;
    return 1;
}

// Reads both files to their ends in passes of block_samples, the shorter one padded with zeros:
// prints the size-mismatch line on out unless out is null, gives each pass to
// add(first, second, count, start), which returns its sum of squared differences, then to the
// sinks, and returns the sum of add's sums. sink_failed is set when a sink failed, which ends the
// loop, as does a file whose read_error is set (reported by the reader: the sum then means nothing).
template <typename pass_figures>
double compare_passes(sound_file& first, sound_file& second, std::FILE* out, block_sinks sinks, bool& sink_failed,
                      pass_figures add)
{
    if (out && first.info().length != second.info().length)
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
            sink_failed = true;
            break;
        }
        position += pair_count;
    }
    return sum_squares;
}

// The positions that a comparison divides by: the larger of the two lengths.
inline int64_t compared_positions(const sound_file& first, const sound_file& second)
{
    return std::max(first.info().length, second.info().length);
}
