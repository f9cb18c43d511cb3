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

int start_detail(detail_figures& figures, int channels)
{
    figures = detail_figures();
    if (channels <= 1)
        return 1;
    figures.per_channel = allocate_array<channel_figures>(static_cast<std::size_t>(channels), true);
    if (!figures.per_channel)
        return 0;
    figures.channels = channels;
    if (channels >= block_samples) {
        std::size_t held = static_cast<std::size_t>(detail_stage_frames) * held_row_samples(channels);
        figures.stage_first = allocate_array<int16_t>(held);
        figures.stage_second = allocate_array<int16_t>(held);
        auto count = static_cast<std::size_t>(channels);
        held_channel_figures& h = figures.held;
        h.max_abs_first = allocate_array<int32_t>(count, true);
        h.max_abs_second = allocate_array<int32_t>(count, true);
        h.max_error = allocate_array<int32_t>(count, true);
        h.differing = allocate_array<int64_t>(count, true);
        h.sum_squares = allocate_array<double>(count, true);
        h.sum_first_squares = allocate_array<double>(count, true);
        if (!figures.stage_first || !figures.stage_second || !h.max_abs_first || !h.max_abs_second || !h.max_error
            || !h.differing || !h.sum_squares || !h.sum_first_squares)
            return 0;
    }
    return 1;
}

namespace {

// Above this many channels a block holds too few positions of each for the vector loops over
// gathered runs: the figures of the whole block come from one pass over it, those of each
// channel from plain loops.
constexpr int most_gathered_channels = 64;
// The channels that the figures of held frames take at a time.
constexpr int tile_channels = 256;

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

// The figures of a tile of at most tile_channels channels, copied out of held_channel_figures
// and back (arrays of their own, on the stack, which the caches hold apart from the frames).
struct held_tile {
    int32_t max_abs_first[tile_channels];
    int32_t max_abs_second[tile_channels];
    int32_t max_error[tile_channels];
    int32_t error_row[tile_channels]; // the first row of a larger max_error; -1 while there is none
    int32_t differing[tile_channels];
    double sum_squares[tile_channels];
    double sum_first_squares[tile_channels];
};

#if defined(__GNUC__) || defined(__clang__)
#define AUDIFF_INLINE_IN_EACH_COPY inline __attribute__((always_inline))
#else
#define AUDIFF_INLINE_IN_EACH_COPY inline
#endif

// Adds rows row_lo to row_hi (excluded), width samples each from first and second, to a tile.
// Free of branches, so that the compilers turn it into vector code of the copy that inlines it.
// Every position is a block's only one of its channel: its square is the block's sum, added as
// it is.
AUDIFF_INLINE_IN_EACH_COPY void add_tile_rows(const int16_t* first, const int16_t* second, std::size_t stride,
                                              int row_lo, int row_hi, int width, held_tile& t)
{
    for (int row = row_lo; row < row_hi; ++row) {
        const int16_t* a = first + static_cast<std::size_t>(row) * stride;
        const int16_t* b = second + static_cast<std::size_t>(row) * stride;
        for (int k = 0; k < width; ++k) {
            int32_t x = a[k];
            int32_t y = b[k];
            int32_t d = std::abs(x - y);
            t.max_abs_first[k] = std::max(t.max_abs_first[k], std::abs(x));
            t.max_abs_second[k] = std::max(t.max_abs_second[k], std::abs(y));
            bool larger = d > t.max_error[k];
            t.max_error[k] = larger ? d : t.max_error[k];
            t.error_row[k] = larger ? row : t.error_row[k];
            t.differing[k] += d != 0;
            // Both squares are exact in a double (below 2^32).
            t.sum_squares[k] += static_cast<double>(d) * static_cast<double>(d);
            t.sum_first_squares[k] += static_cast<double>(x * x);
        }
    }
}

void add_tile_rows_portable(const int16_t* first, const int16_t* second, std::size_t stride, int row_lo,
                            int row_hi, int width, held_tile& t)
{
    add_tile_rows(first, second, stride, row_lo, row_hi, width, t);
}

#if AUDIFF_HAS_AVX2_COPY
AUDIFF_AVX2_TARGET void add_tile_rows_avx2(const int16_t* first, const int16_t* second, std::size_t stride,
                                           int row_lo, int row_hi, int width, held_tile& t)
{
    add_tile_rows(first, second, stride, row_lo, row_hi, width, t);
}
#endif

// Adds rows row_lo to row_hi (excluded) of held frames, rows of held_row_samples, row 0 at frame
// base_frame, to the running figures of each of channels lo to hi (excluded).
void add_held_rows(detail_figures& figures, int row_lo, int row_hi, int lo, int hi, int64_t base_frame)
{
    auto add_rows = add_tile_rows_portable;
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2)
        add_rows = add_tile_rows_avx2;
#endif
    std::size_t stride = held_row_samples(figures.channels);
    held_channel_figures& h = figures.held;
    held_tile t;
    for (int tile = lo; tile < hi; tile += tile_channels) {
        int width = std::min(tile_channels, hi - tile);
        auto from = static_cast<std::size_t>(tile);
        auto n = static_cast<std::size_t>(width);
        std::copy_n(h.max_abs_first.get() + from, n, t.max_abs_first);
        std::copy_n(h.max_abs_second.get() + from, n, t.max_abs_second);
        std::copy_n(h.max_error.get() + from, n, t.max_error);
        std::copy_n(h.sum_squares.get() + from, n, t.sum_squares);
        std::copy_n(h.sum_first_squares.get() + from, n, t.sum_first_squares);
        std::fill_n(t.error_row, n, -1);
        std::fill_n(t.differing, n, 0);
        add_rows(figures.stage_first.get() + from, figures.stage_second.get() + from, stride, row_lo, row_hi, width,
                 t);
        std::copy_n(t.max_abs_first, n, h.max_abs_first.get() + from);
        std::copy_n(t.max_abs_second, n, h.max_abs_second.get() + from);
        std::copy_n(t.max_error, n, h.max_error.get() + from);
        std::copy_n(t.sum_squares, n, h.sum_squares.get() + from);
        std::copy_n(t.sum_first_squares, n, h.sum_first_squares.get() + from);
        for (std::size_t k = 0; k < n; ++k) {
            h.differing[from + k] += t.differing[k];
            if (t.error_row[k] >= 0)
                figures.per_channel[from + k].max_error_frame = base_frame + t.error_row[k];
        }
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
    add_held_rows(figures, 0, 1, static_cast<int>(begin), static_cast<int>(std::min<int64_t>(end, channels)),
                  base_frame);
    if (rows > 1)
        add_held_rows(figures, 1, rows, 0, channels, base_frame);
    if (rows >= 1 && rest > 0)
        add_held_rows(figures, rows, rows + 1, 0, rest, base_frame);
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
    int64_t room_end = int64_t{detail_stage_frames} * channels;
    while (count > 0) {
        int64_t at = figures.stage_start % channels + figures.stage_count;
        int64_t row = at / channels;
        int64_t column = at % channels;
        int n = static_cast<int>(std::min<int64_t>(count, channels - column));
        std::size_t offset = static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column);
        std::memcpy(figures.stage_first.get() + offset, first, static_cast<std::size_t>(n) * sizeof(int16_t));
        std::memcpy(figures.stage_second.get() + offset, second, static_cast<std::size_t>(n) * sizeof(int16_t));
        figures.stage_count += n;
        first += n;
        second += n;
        count -= n;
        if (at + n == room_end)
            add_held(figures);
    }
}

} // namespace

void finish_detail(detail_figures& figures)
{
    if (figures.channels < block_samples)
        return;
    add_held(figures);
    const held_channel_figures& h = figures.held;
    for (std::size_t c = 0; c < static_cast<std::size_t>(figures.channels); ++c) {
        channel_figures& f = figures.per_channel[c];
        f.max_abs_first = h.max_abs_first[c];
        f.max_abs_second = h.max_abs_second[c];
        f.max_error = h.max_error[c];
        f.differing = h.differing[c];
        f.sum_squares = h.sum_squares[c];
        f.sum_first_squares = h.sum_first_squares[c];
    }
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
    } else if (figures.channels > most_gathered_channels) {
        // The whole block's figures from one pass over it, as one channel's; those of each
        // channel plainly, or held until there are frames of them.
        lane_figures whole;
        add_detail_lanes(first, second, count, 1, &whole);
        max_abs_first = std::max(max_abs_first, whole.max_abs_first);
        max_abs_second = std::max(max_abs_second, whole.max_abs_second);
        max_error = std::max(max_error, whole.max_error);
        first_squares = whole.sum_first_squares;
        differing = whole.differing;
        block_sum = static_cast<double>(whole.sum_squares);
        int channels = figures.channels;
        if (channels >= block_samples)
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
