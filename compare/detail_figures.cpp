// The detailed figures of each pass of a comparison.
#include "compare/detail_figures.h"

#include <algorithm>
#include <cstdlib>

#include "compare/block_figures.h"
#include "compare/detail_lanes.h"

int start_detail(detail_figures& figures, int channels)
{
    figures = detail_figures();
    if (channels <= 1)
        return 1;
    figures.per_channel = allocate_array<channel_figures>(static_cast<std::size_t>(channels), true);
    if (!figures.per_channel)
        return 0;
    figures.channels = channels;
    return 1;
}

namespace {

// The second file of the sums of the first file's squares.
constexpr int16_t silence[block_samples] = {};

// Positions of count whose samples differ. A plain loop that the compilers turn into vector code.
int count_differing(const int16_t* first, const int16_t* second, int count)
{
    int differing = 0;
    for (int i = 0; i < count; ++i)
        differing += first[i] != second[i];
    return differing;
}

// The sum of the squares of count samples (at most block_samples), on the block figures' vector loops.
int64_t sum_of_squares(const int16_t* samples, int count)
{
    block_figures squares;
    add_positions(samples, silence, count, squares);
    return squares.sum_squares;
}

// Every stride-th of n samples: a loop of a fixed stride, which the compilers turn into vector code.
template <int stride>
void gather(const int16_t* samples, int n, int16_t* run)
{
    for (int k = 0; k < n; ++k)
        run[k] = samples[k * stride];
}

// The figures of one channel over a block, its samples gathered into runs of their own that the
// vector loops take; frame is the frame of the first. Returns the block's sum of the first file's
// squares, adds its differing positions to differing and its figures to block.
int64_t add_channel(const int16_t* first, const int16_t* second, int count, int at, int channels, int64_t frame,
                    channel_figures& f, int64_t& differing, block_figures& block, detail_figures& scratch)
{
    int16_t* first_run = scratch.first_run;
    int16_t* second_run = scratch.second_run;
    int n = (count - at + channels - 1) / channels;
    if (channels == 2) {
        gather<2>(first + at, n, first_run);
        gather<2>(second + at, n, second_run);
    } else if (channels == 4) {
        gather<4>(first + at, n, first_run);
        gather<4>(second + at, n, second_run);
    } else {
        for (int k = 0; k < n; ++k) {
            first_run[k] = first[at + k * channels];
            second_run[k] = second[at + k * channels];
        }
    }
    block_figures figures;
    add_positions(first_run, second_run, n, figures);
    int64_t first_squares = sum_of_squares(first_run, n);
    int channel_differing = count_differing(first_run, second_run, n);
    f.max_abs_first = std::max(f.max_abs_first, figures.max_abs_first);
    f.max_abs_second = std::max(f.max_abs_second, figures.max_abs_second);
    if (figures.max_error > f.max_error) {
        f.max_error = figures.max_error;
        f.max_error_frame = frame + first_with_error(first_run, second_run, n, figures.max_error, 1, 0);
    }
    f.differing += channel_differing;
    differing += channel_differing;
    block.max_abs_first = std::max(block.max_abs_first, figures.max_abs_first);
    block.max_abs_second = std::max(block.max_abs_second, figures.max_abs_second);
    block.max_error = std::max(block.max_error, figures.max_error);
    block.sum_squares += figures.sum_squares;
    // Exact within a block (4096 squares below 2^32 each), rounded once per block.
    f.sum_squares += static_cast<double>(figures.sum_squares);
    f.sum_first_squares += static_cast<double>(first_squares);
    return first_squares;
}

} // namespace

double add_detail(const int16_t* first, const int16_t* second, int count, int64_t start, int32_t& max_abs_first,
                  int32_t& max_abs_second, int32_t& max_error, detail_figures& figures)
{
    if (count <= 0)
        return 0.0;
    int32_t max_error_before = max_error;
    double block_sum = 0.0;
    int64_t differing = 0;
    int64_t first_squares = 0;
    if (figures.channels <= 2) {
        // One pass over both files' interleaved samples: the lanes' figures of each channel.
        int channels = figures.channels > 1 ? 2 : 1;
        lane_figures lanes[2];
        add_detail_lanes(first, second, count, channels, lanes);
        int64_t block_squares = 0;
        for (int k = 0; k < channels && k < count; ++k) {
            const lane_figures& l = lanes[k];
            max_abs_first = std::max(max_abs_first, l.max_abs_first);
            max_abs_second = std::max(max_abs_second, l.max_abs_second);
            max_error = std::max(max_error, l.max_error);
            block_squares += l.sum_squares;
            first_squares += l.sum_first_squares;
            differing += l.differing;
            if (channels == 1)
                break;
            int start_channel = static_cast<int>(start % 2);
            channel_figures& f = figures.per_channel[(start_channel + k) % 2];
            f.max_abs_first = std::max(f.max_abs_first, l.max_abs_first);
            f.max_abs_second = std::max(f.max_abs_second, l.max_abs_second);
            if (l.max_error > f.max_error) {
                f.max_error = l.max_error;
                // Position j of the block is position start_channel + j of frame start / 2.
                int j = first_with_error(first, second, count, l.max_error, 2, k);
                f.max_error_frame = start / 2 + (start_channel + j) / 2;
            }
            f.differing += l.differing;
            // Exact within a block, rounded once per block.
            f.sum_squares += static_cast<double>(l.sum_squares);
            f.sum_first_squares += static_cast<double>(l.sum_first_squares);
        }
        block_sum = static_cast<double>(block_squares);
    } else {
        // The whole block's figures, counts and sums are those of its channels: its exact sum of
        // squares, rounded once, is the one that accumulate_block would return.
        block_figures block;
        int channels = figures.channels;
        int start_channel = static_cast<int>(start % channels);
        int64_t start_frame = start / channels;
        int last = std::min(channels, count);
        for (int at = 0; at < last; ++at) {
            int channel = (start_channel + at) % channels;
            int64_t frame = start_frame + (start_channel + at) / channels;
            first_squares += add_channel(first, second, count, at, channels, frame, figures.per_channel[channel],
                                         differing, block, figures);
        }
        max_abs_first = std::max(max_abs_first, block.max_abs_first);
        max_abs_second = std::max(max_abs_second, block.max_abs_second);
        max_error = std::max(max_error, block.max_error);
        block_sum = static_cast<double>(block.sum_squares);
    }
    figures.sum_first_squares += static_cast<double>(first_squares);
    if (differing > 0) {
        figures.differing += differing;
        if (figures.first_difference < 0)
            figures.first_difference = start + first_differing(first, second, count);
        figures.last_difference = start + last_differing(first, second, count);
    }
    // The first occurrence of a larger error than any before lies in this block.
    if (max_error > max_error_before) {
        int i = first_with_error(first, second, count, max_error, 1, 0);
        figures.max_error_at = start + i;
        figures.max_error_first = first[i];
        figures.max_error_second = second[i];
    }
    return block_sum;
}
