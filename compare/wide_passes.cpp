// The comparison of a wide pair: its loop over the passes, the figures of each pass from the
// vector loops or, for the detailed figures of more than two channels, from a plain one.
#include "compare/wide_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "compare/wide_lanes.h"
#include "platform/allocation.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"

namespace {

// The samples of one pass of both files: the units of integer pairs, and the exact values, read
// as such or made from the units for the sinks.
// Each array starts a cache line, so that no vector of the loops that write and read them
// straddles two (malloc gives 16 bytes of alignment); see aligned_pass_buffers.
struct pass_buffers {
    alignas(64) int32_t first_units[block_samples];
    alignas(64) int32_t second_units[block_samples];
    alignas(64) double first_reals[block_samples];
    alignas(64) double second_reals[block_samples];
};

// The pass buffers at a multiple of their alignment within storage of sizeof(pass_buffers) +
// alignof(pass_buffers) - 1 bytes from malloc: no constructor runs, the samples are plain numbers.
pass_buffers* aligned_pass_buffers(unsigned char* storage)
{
    void* at = storage;
    std::size_t room = sizeof(pass_buffers) + alignof(pass_buffers) - 1;
    return new (std::align(alignof(pass_buffers), sizeof(pass_buffers), at, room)) pass_buffers;
}

// What the loop keeps besides the comparison's own figures: the kind of pair and its sums.
//
// The sums of doubles stay within 1e-12 of the exact sums of the squares, relative to them, for
// any length. No term is negative, so a plain sum of n terms lies within (n - 1) * 2^-53 of its
// exact sum, relative to it: a pass adds at most block_samples squares, each rounded once (and
// its difference once), in lanes of at most block_samples / wide_lanes of them that are then
// added in order, or in one plain sum (more than two channels), so each pass's sum is within
// (block_samples + 3) * 2^-53 < 5e-13 of the exact one. The passes' sums go into a compensated
// total, which lies within about 2^-52 of their exact sum however many there are.
struct wide_run {
    comparison& result;
    bool reals;     // either file holds float samples: both are read as doubles
    int fraction;   // of an integer pair: the finer file's fraction bits, its units those of both
    double unit;    // 2^-fraction
    exact_sum squares;
    exact_sum first_squares;
    compensated_sum real_squares;
    compensated_sum real_first_squares;
};

// The magnitude of the difference of two samples in the units of the pair, and as a double.
inline uint64_t unit_error(int32_t a, int32_t b)
{
    int64_t d = int64_t{a} - b;
    return static_cast<uint64_t>(d < 0 ? -d : d);
}

inline double real_error(double a, double b)
{
    return std::fabs(a - b);
}

inline double error_of(const int32_t* a, const int32_t* b, int i, double unit)
{
    return static_cast<double>(unit_error(a[i], b[i])) * unit;
}

inline double error_of(const double* a, const double* b, int i, double)
{
    return real_error(a[i], b[i]);
}

inline double value_of(const int32_t* samples, int i, double unit)
{
    return samples[i] * unit;
}

inline double value_of(const double* samples, int i, double)
{
    return samples[i];
}

// The first of the positions offset, offset + stride, ... below count whose error is error;
// count when none is.
template <typename T>
int first_with(const T* a, const T* b, int count, double error, int stride, int offset, double unit)
{
    for (int i = offset; i < count; i += stride)
        if (error_of(a, b, i, unit) == error)
            return i;
    return count;
}

template <typename T>
int first_differing_at(const T* a, const T* b, int count)
{
    int i = 0;
    while (i < count && a[i] == b[i])
        ++i;
    return i;
}

template <typename T>
int last_differing_at(const T* a, const T* b, int count)
{
    int i = count - 1;
    while (i > 0 && a[i] == b[i])
        --i;
    return i;
}

// Adds the positions of a pass where the files differ, differing of them, and its largest error
// max_error (units or a double) to the detailed figures, which find where they lie.
template <typename T>
void note_differences(const wide_run& run, const T* a, const T* b, int count, int64_t start, int64_t differing,
                      double max_error, double max_error_before)
{
    detail_figures& figures = run.result.detail;
    if (differing > 0) {
        figures.differing += differing;
        if (figures.first_difference < 0)
            figures.first_difference = start + first_differing_at(a, b, count);
        figures.last_difference = start + last_differing_at(a, b, count);
    }
    // The first occurrence of a larger error than any before lies in this pass.
    if (max_error > max_error_before) {
        int i = first_with(a, b, count, max_error, 1, 0, run.unit);
        figures.max_error_at = start + i;
        figures.exact_error_first = value_of(a, i, run.unit);
        figures.exact_error_second = value_of(b, i, run.unit);
    }
}

void raise(double& high, double value)
{
    high = std::max(high, value);
}

// The figures of one channel of a pass from lanes: its maxima, and its largest error's frame,
// found among the positions offset, offset + 2, ... of the pass, which starts at position start.
template <typename T, typename lanes>
void add_lane_channel(const wide_run& run, const T* a, const T* b, int count, int64_t start, int offset,
                      const lanes& l, double scale, channel_figures& f)
{
    raise(f.exact_max_abs_first, l.max_abs_first * scale);
    raise(f.exact_max_abs_second, l.max_abs_second * scale);
    double error = l.max_error * scale;
    if (error > f.exact_max_error) {
        f.exact_max_error = error;
        int j = first_with(a, b, count, error, 2, offset, run.unit);
        f.max_error_frame = (start + j) / 2;
    }
    f.differing += l.differing;
}

// A pass of an integer pair, of one channel or two, on the vector loops.
void add_unit_pass(wide_run& run, const int32_t* a, const int32_t* b, int count, int64_t start)
{
    comparison& result = run.result;
    bool detail = result.detailed;
    int channels = detail && result.detail.channels == 2 ? 2 : 1;
    unit_lane_figures lanes[2] = {};
    add_unit_lanes(a, b, count, channels, detail, run.fraction, lanes);
    uint32_t max_error = 0;
    int64_t differing = 0;
    for (int k = 0; k < channels; ++k) {
        const unit_lane_figures& l = lanes[k];
        raise(result.exact.max_abs_first, l.max_abs_first * run.unit);
        raise(result.exact.max_abs_second, l.max_abs_second * run.unit);
        max_error = std::max(max_error, l.max_error);
        run.squares += l.sum_squares;
        run.first_squares += l.sum_first_squares;
        differing += l.differing;
        if (channels == 2) {
            int channel = static_cast<int>((start + k) % 2);
            add_lane_channel(run, a, b, count, start, k, l, run.unit, result.detail.per_channel[channel]);
            wide_channel_sums& sums = result.detail.wide_sums[channel];
            sums.squares += l.sum_squares;
            sums.first_squares += l.sum_first_squares;
        }
    }
    double before = result.exact.max_error;
    raise(result.exact.max_error, static_cast<double>(max_error) * run.unit);
    if (detail)
        note_differences(run, a, b, count, start, differing, result.exact.max_error, before);
}

// A pass of a pair with float samples, of one channel or two, on the vector loops.
void add_real_pass(wide_run& run, const double* a, const double* b, int count, int64_t start)
{
    comparison& result = run.result;
    bool detail = result.detailed;
    int channels = detail && result.detail.channels == 2 ? 2 : 1;
    real_lane_figures lanes[2] = {};
    add_real_lanes(a, b, count, channels, detail, lanes);
    double max_error = 0.0;
    int64_t differing = 0;
    for (int k = 0; k < channels; ++k) {
        const real_lane_figures& l = lanes[k];
        raise(result.exact.max_abs_first, l.max_abs_first);
        raise(result.exact.max_abs_second, l.max_abs_second);
        raise(max_error, l.max_error);
        add_compensated(run.real_squares, l.sum_squares);
        add_compensated(run.real_first_squares, l.sum_first_squares);
        differing += l.differing;
        if (channels == 2) {
            int channel = static_cast<int>((start + k) % 2);
            add_lane_channel(run, a, b, count, start, k, l, 1.0, result.detail.per_channel[channel]);
            wide_channel_sums& sums = result.detail.wide_sums[channel];
            add_compensated(sums.real_squares, l.sum_squares);
            add_compensated(sums.real_first_squares, l.sum_first_squares);
        }
    }
    double before = result.exact.max_error;
    raise(result.exact.max_error, max_error);
    if (detail)
        note_differences(run, a, b, count, start, differing, result.exact.max_error, before);
}

// The squares of a sample and of a difference, in the pair's units squared (below 2^64) or as
// doubles, added to a pass's sums.
inline void add_square(exact_sum& sum, uint64_t magnitude)
{
    sum += magnitude * magnitude;
}

inline void add_square(double& sum, double value)
{
    double square = value * value;
    sum += square;
}

// The sums of one pass, or of one channel over a pass, as the pair keeps them.
template <typename T>
struct pass_sums;

template <>
struct pass_sums<int32_t> {
    exact_sum squares = 0;
    exact_sum first_squares = 0;
    void add(int32_t a, int32_t b)
    {
        add_square(squares, unit_error(a, b));
        add_square(first_squares, unit_error(a, 0));
    }
    void into(exact_sum& total_squares, exact_sum& total_first_squares, compensated_sum&, compensated_sum&) const
    {
        total_squares += squares;
        total_first_squares += first_squares;
    }
};

template <>
struct pass_sums<double> {
    double squares = 0.0;
    double first_squares = 0.0;
    void add(double a, double b)
    {
        add_square(squares, a - b);
        add_square(first_squares, a);
    }
    void into(exact_sum&, exact_sum&, compensated_sum& total_squares, compensated_sum& total_first_squares) const
    {
        add_compensated(total_squares, squares);
        add_compensated(total_first_squares, first_squares);
    }
};

// A pass of any pair, one position at a time: the detailed figures of more than two channels.
template <typename T>
void add_pass_plainly(wide_run& run, const T* a, const T* b, int count, int64_t start)
{
    comparison& result = run.result;
    detail_figures& figures = result.detail;
    bool detail = result.detailed;
    int channels = detail && figures.channels > 1 ? figures.channels : 0;
    double before = result.exact.max_error;
    double max_error = 0.0;
    double max_abs_first = 0.0;
    double max_abs_second = 0.0;
    int64_t differing = 0;
    pass_sums<T> sums;
    for (int i = 0; i < count; ++i) {
        double x = value_of(a, i, run.unit);
        double y = value_of(b, i, run.unit);
        double error = error_of(a, b, i, run.unit);
        max_abs_first = std::max(max_abs_first, std::fabs(x));
        max_abs_second = std::max(max_abs_second, std::fabs(y));
        max_error = std::max(max_error, error);
        sums.add(a[i], b[i]);
        differing += a[i] != b[i];
    }
    if (channels > 0) {
        // Channel by channel, so that each channel's sums over the pass are those of its own
        // positions in order.
        int start_channel = static_cast<int>(start % channels);
        int64_t start_frame = start / channels;
        for (int at = 0; at < std::min(channels, count); ++at) {
            int c = (start_channel + at) % channels;
            channel_figures& f = figures.per_channel[c];
            pass_sums<T> channel_sums;
            int64_t frame = start_frame + (start_channel + at) / channels;
            for (int i = at; i < count; i += channels, ++frame) {
                double error = error_of(a, b, i, run.unit);
                raise(f.exact_max_abs_first, std::fabs(value_of(a, i, run.unit)));
                raise(f.exact_max_abs_second, std::fabs(value_of(b, i, run.unit)));
                if (error > f.exact_max_error) {
                    f.exact_max_error = error;
                    f.max_error_frame = frame;
                }
                f.differing += a[i] != b[i];
                channel_sums.add(a[i], b[i]);
            }
            wide_channel_sums& s = figures.wide_sums[c];
            channel_sums.into(s.squares, s.first_squares, s.real_squares, s.real_first_squares);
        }
    }
    raise(result.exact.max_abs_first, max_abs_first);
    raise(result.exact.max_abs_second, max_abs_second);
    raise(result.exact.max_error, max_error);
    sums.into(run.squares, run.first_squares, run.real_squares, run.real_first_squares);
    if (detail)
        note_differences(run, a, b, count, start, differing, result.exact.max_error, before);
}

// The value of a sum of squares in units of 2^-fraction: rounded once.
double squares_value(exact_sum sum, int fraction)
{
    return std::ldexp(static_cast<double>(sum), -2 * fraction);
}

// Puts the sums of the whole comparison and of each channel into the figures.
void finish_sums(const wide_run& run)
{
    comparison& result = run.result;
    detail_figures& figures = result.detail;
    result.sum_squares = run.reals ? compensated_value(run.real_squares) : squares_value(run.squares, run.fraction);
    if (!result.detailed)
        return;
    figures.sum_first_squares =
        run.reals ? compensated_value(run.real_first_squares) : squares_value(run.first_squares, run.fraction);
    for (int c = 0; c < figures.channels; ++c) {
        const wide_channel_sums& s = figures.wide_sums[c];
        channel_figures& f = figures.per_channel[c];
        f.sum_squares = run.reals ? compensated_value(s.real_squares) : squares_value(s.squares, run.fraction);
        f.sum_first_squares =
            run.reals ? compensated_value(s.real_first_squares) : squares_value(s.first_squares, run.fraction);
    }
}

// Brings count units to a finer unit: multiplied by 2^shift. Every sample of 8 to 32 bits then
// fits: at most 2^31 in magnitude at 16 fraction bits, 2^23 at 8.
void refine(int32_t* units, int count, int shift)
{
    const int32_t factor = int32_t{1} << shift;
    for (int i = 0; i < count; ++i)
        units[i] *= factor;
}

void units_to_reals(const int32_t* units, double* reals, int count, double unit)
{
    for (int i = 0; i < count; ++i)
        reals[i] = units[i] * unit;
}

} // namespace

int compare_wide_passes(comparison& result, sound_file& first, sound_file& second, std::FILE* out, block_sinks sinks,
                        bool& sink_failed)
{
    if (out && first.info().length != second.info().length)
        std::fputs("The files are of different sizes. The gap is filled with zero.\n", out);
    c_array<unsigned char> buffers = allocate_array<unsigned char>(sizeof(pass_buffers) + alignof(pass_buffers) - 1);
    if (!buffers) {
        first.diag.error(messages::no_memory, nullptr);
        return 0;
    }
    const sound_info& a = first.info();
    const sound_info& b = second.info();
    wide_run run{result, a.is_float || b.is_float, std::max(fraction_bits(a), fraction_bits(b)), 1.0, 0, 0, {}, {}};
    run.unit = std::ldexp(1.0, -run.fraction);
    int first_shift = run.fraction - fraction_bits(a);
    int second_shift = run.fraction - fraction_bits(b);
    // The vector loops take the figures of one or two channels.
    bool lanes = !result.detailed || result.detail.channels <= 2;
    pass_buffers& p = *aligned_pass_buffers(buffers.get());
    int64_t position = 0;
    while ((first.remaining > 0 || second.remaining > 0) && first.read_error == 0 && second.read_error == 0) {
        int count;
        if (run.reals) {
            int c1 = first.read_reals(p.first_reals, block_samples);
            int c2 = second.read_reals(p.second_reals, block_samples);
            count = std::max(c1, c2);
            if (lanes)
                add_real_pass(run, p.first_reals, p.second_reals, count, position);
            else
                add_pass_plainly(run, p.first_reals, p.second_reals, count, position);
        } else {
            int c1 = first.read_units(p.first_units, block_samples);
            int c2 = second.read_units(p.second_units, block_samples);
            count = std::max(c1, c2);
            if (first_shift > 0)
                refine(p.first_units, count, first_shift);
            if (second_shift > 0)
                refine(p.second_units, count, second_shift);
            if (lanes)
                add_unit_pass(run, p.first_units, p.second_units, count, position);
            else
                add_pass_plainly(run, p.first_units, p.second_units, count, position);
            if (!sinks.empty()) {
                units_to_reals(p.first_units, p.first_reals, count, run.unit);
                units_to_reals(p.second_units, p.second_reals, count, run.unit);
            }
        }
        if (!sinks.empty() && count > 0 && !feed_sinks(sinks, p.first_reals, p.second_reals, count, position)) {
            sink_failed = true;
            return 0;
        }
        position += count;
    }
    if (first.read_error != 0 || second.read_error != 0)
        return 0;
    finish_sums(run);
    return 1;
}
