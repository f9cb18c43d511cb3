// The detailed figures of each pass of a comparison.
#include "compare/detail_figures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compare/block_figures.h"
#include "compare/detail_lanes.h"
#include "platform/vector_code.h"

namespace {

// The samples between the starts of two held frames: the channels, rounded up to whole cache lines
// and one line more, so that the frames do not fall on the same sets of the caches.
std::size_t held_row_samples(int channels)
{
    constexpr std::size_t line = 32;
    return (static_cast<std::size_t>(channels) + line - 1) / line * line + line;
}

} // namespace

int start_detail(detail_figures& figures, int channels, bool wide)
{
    figures = detail_figures();
    if (channels <= 1)
        return 1;
    figures.per_channel = allocate_array<channel_figures>(static_cast<std::size_t>(channels), true);
    if (!figures.per_channel)
        return 0;
    figures.channels = channels;
    if (wide) {
        figures.wide_sums = allocate_array<wide_channel_sums>(static_cast<std::size_t>(channels), true);
        return figures.wide_sums ? 1 : 0;
    }
    int most_gathered =
        running_vector_code() == vector_code::portable ? most_gathered_channels_portable : most_gathered_channels;
    if (channels > most_gathered) {
        std::size_t held = static_cast<std::size_t>(held_frames(channels)) * held_row_samples(channels);
        figures.stage_first = allocate_array<int16_t>(held, true);
        figures.stage_second = allocate_array<int16_t>(held, true);
        auto count = (static_cast<std::size_t>(channels) + held_lanes - 1) / held_lanes * held_lanes;
        held_channel_figures& h = figures.held;
        h.max_abs_first = allocate_array<uint16_t>(count, true);
        h.max_abs_second = allocate_array<uint16_t>(count, true);
        h.max_error = allocate_array<uint16_t>(count, true);
        h.max_error_frame = allocate_array<int64_t>(count, true);
        h.differing = allocate_array<int64_t>(count, true);
        h.sum_squares = allocate_array<int64_t>(count, true);
        h.sum_first_squares = allocate_array<int64_t>(count, true);
        if (!figures.stage_first || !figures.stage_second || !h.max_abs_first || !h.max_abs_second || !h.max_error
            || !h.max_error_frame || !h.differing || !h.sum_squares || !h.sum_first_squares)
            return 0;
        figures.held_exact = true;
        figures.holds = true;
    }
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

// The figures of each channel from count positions at most block_samples channels wide, at least
// one of each of channels [0, count); frame is the frame of the first. Each channel's exact sums
// over the block, rounded once, as add_channel adds them.
void add_channels_plainly(const int16_t* first, const int16_t* second, int count, int start_channel, int channels,
                          int64_t frame, channel_figures* per_channel)
{
    int last = std::min(channels, count);
    for (int at = 0; at < last; ++at) {
        int32_t max_abs_first = 0;
        int32_t max_abs_second = 0;
        int32_t max_error = 0;
        int error_at = 0;
        int64_t differing = 0;
        int64_t sum_squares = 0;
        int64_t sum_first_squares = 0;
        int k = 0;
        for (int i = at; i < count; i += channels, ++k) {
            int32_t a = first[i];
            int32_t b = second[i];
            int32_t d = std::abs(a - b);
            max_abs_first = std::max(max_abs_first, std::abs(a));
            max_abs_second = std::max(max_abs_second, std::abs(b));
            if (d > max_error) {
                max_error = d;
                error_at = k;
            }
            differing += d != 0;
            sum_squares += int64_t{d} * d;
            sum_first_squares += int64_t{a} * a;
        }
        channel_figures& f = per_channel[(start_channel + at) % channels];
        f.max_abs_first = std::max(f.max_abs_first, max_abs_first);
        f.max_abs_second = std::max(f.max_abs_second, max_abs_second);
        if (max_error > f.max_error) {
            f.max_error = max_error;
            f.max_error_frame = frame + (start_channel + at) / channels + error_at;
        }
        f.differing += differing;
        f.sum_squares += static_cast<double>(sum_squares);
        f.sum_first_squares += static_cast<double>(sum_first_squares);
    }
}

// Adds the held positions to the figures of each channel and lets them go. The held frames start
// with frame stage_start / channels, whose first stage_start % channels positions are not held.
void add_held(detail_figures& figures)
{
    if (figures.stage_count == 0)
        return;
    int channels = figures.channels;
    int64_t base_frame = figures.stage_start / channels;
    int64_t begin = figures.stage_start % channels;
    int64_t end = begin + figures.stage_count;
    auto rows = static_cast<int>(end / channels);
    auto rest = static_cast<int>(end % channels);
    // Each channel's frames in order: the first row, from the first position held, then the
    // whole rows, then the part of the last one.
    const int16_t* first = figures.stage_first.get();
    const int16_t* second = figures.stage_second.get();
    std::size_t stride = held_row_samples(channels);
    add_held_rows(first, second, stride, 0, 1, static_cast<int>(begin),
                  static_cast<int>(std::min<int64_t>(end, channels)), base_frame, figures.held);
    if (rows > 1)
        add_held_rows(first, second, stride, 1, rows, 0, channels, base_frame, figures.held);
    if (rows >= 1 && rest > 0)
        add_held_rows(first, second, stride, rows, rows + 1, 0, rest, base_frame, figures.held);
    figures.stage_start += figures.stage_count;
    figures.stage_count = 0;
}

// Holds count positions from position start on for the figures of each channel, adding what is
// held whenever the frames are full.
void hold(const int16_t* first, const int16_t* second, int count, int64_t start, detail_figures& figures)
{
    if (start != figures.stage_start + figures.stage_count) {
        add_held(figures);
        figures.stage_start = start;
    }
    int channels = figures.channels;
    std::size_t stride = held_row_samples(channels);
    int rows = held_frames(channels);
    int64_t at = figures.stage_start % channels + figures.stage_count;
    auto row = static_cast<int>(at / channels);
    auto column = static_cast<int>(at % channels);
    while (count > 0) {
        int n = std::min(count, channels - column);
        std::size_t offset = static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column);
        int16_t* first_to = figures.stage_first.get() + offset;
        int16_t* second_to = figures.stage_second.get() + offset;
        if (n <= 16) {
            // Rows of few channels: too short for a call to memcpy to pay.
            for (int k = 0; k < n; ++k) {
                first_to[k] = first[k];
                second_to[k] = second[k];
            }
        } else {
            std::memcpy(first_to, first, static_cast<std::size_t>(n) * sizeof(int16_t));
            std::memcpy(second_to, second, static_cast<std::size_t>(n) * sizeof(int16_t));
        }
        figures.stage_count += n;
        first += n;
        second += n;
        count -= n;
        column += n;
        if (column == channels) {
            column = 0;
            // The frames are full: they start the next ones with a whole frame.
            if (++row == rows) {
                add_held(figures);
                row = 0;
            }
        }
    }
}

// Adds what is held and puts the figures of each channel into per_channel, their sums as the
// doubles they stand for (exact below exact_limit), for the blocks to come to be added there.
void let_go_of_held(detail_figures& figures)
{
    add_held(figures);
    const held_channel_figures& h = figures.held;
    for (std::size_t c = 0; c < static_cast<std::size_t>(figures.channels); ++c) {
        channel_figures& f = figures.per_channel[c];
        f.max_abs_first = h.max_abs_first[c];
        f.max_abs_second = h.max_abs_second[c];
        f.max_error = h.max_error[c];
        f.max_error_frame = h.max_error_frame[c];
        f.differing = h.differing[c];
        f.sum_squares = static_cast<double>(h.sum_squares[c]);
        f.sum_first_squares = static_cast<double>(h.sum_first_squares[c]);
    }
    figures.held_exact = false;
}

} // namespace

void finish_detail(detail_figures& figures)
{
    if (figures.held_exact)
        let_go_of_held(figures);
}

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
    } else if (figures.holds) {
        // The whole block's figures from one pass over it, as one channel's; those of each
        // channel held until there are frames of them, or, once the exact sums near their
        // limit, from plain loops over the block.
        lane_figures whole;
        add_detail_lanes(first, second, count, 1, &whole);
        max_abs_first = std::max(max_abs_first, whole.max_abs_first);
        max_abs_second = std::max(max_abs_second, whole.max_abs_second);
        max_error = std::max(max_error, whole.max_error);
        first_squares = whole.sum_first_squares;
        differing = whole.differing;
        block_sum = static_cast<double>(whole.sum_squares);
        int channels = figures.channels;
        // A frame adds less than 2^32 to each sum: the frames held and those of this block,
        // which may fall in one more each way.
        if (figures.held_exact
            && figures.held.largest_sum
                   > figures.exact_limit - (int64_t{held_frames(channels)} + count / channels + 2) * (int64_t{1} << 32))
            let_go_of_held(figures);
        if (figures.held_exact)
            hold(first, second, count, start, figures);
        else
            add_channels_plainly(first, second, count, static_cast<int>(start % channels), channels,
                                 start / channels, figures.per_channel.get());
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
