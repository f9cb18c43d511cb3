// The figures of the --plot picture: each pass is split at column boundaries and each piece
// goes through one plain loop of 16-bit minima and maxima, which the compiler vectorises.
#include "compare/plot_figures.h"

#include <algorithm>
#include <cmath>

#include "platform/vector_code.h"

namespace {

// The loop of both copies: every value a 16-bit lane, so that the compiler keeps 8 (SSE2) or
// 16 (AVX2) positions in a vector. |a - b| is the greater minus the lesser, taken modulo 2^16:
// 0 to 65535, an unsigned 16-bit maximum (pmaxuw on AVX2, two instructions on SSE2).
[[gnu::always_inline]] inline void scan_run(const int16_t* first, const int16_t* second, int count,
                                            run_extremes& extremes)
{
    int16_t min_first = extremes.min_first;
    int16_t max_first = extremes.max_first;
    int16_t min_second = extremes.min_second;
    int16_t max_second = extremes.max_second;
    uint16_t max_error = extremes.max_error;
    for (int i = 0; i < count; ++i) {
        int16_t a = first[i];
        int16_t b = second[i];
        min_first = std::min(min_first, a);
        max_first = std::max(max_first, a);
        min_second = std::min(min_second, b);
        max_second = std::max(max_second, b);
        // Two selects of one comparison, which the compiler makes a pmaxsw and a pminsw.
        int16_t greater = a > b ? a : b;
        int16_t lesser = a > b ? b : a;
        auto error = static_cast<uint16_t>(static_cast<uint16_t>(greater) - static_cast<uint16_t>(lesser));
        max_error = std::max(max_error, error);
    }
    extremes.min_first = min_first;
    extremes.max_first = max_first;
    extremes.min_second = min_second;
    extremes.max_second = max_second;
    extremes.max_error = max_error;
}

void scan_run_portable(const int16_t* first, const int16_t* second, int count, run_extremes& extremes)
{
    scan_run(first, second, count, extremes);
}

#if AUDIFF_HAS_AVX2_COPY
AUDIFF_AVX2_TARGET void scan_run_avx2(const int16_t* first, const int16_t* second, int count, run_extremes& extremes)
{
    scan_run(first, second, count, extremes);
}
#endif

// The first i below count where |first[i] - second[i]| is error; count when there is none.
int first_error_at(const int16_t* first, const int16_t* second, int count, uint16_t error)
{
    for (int i = 0; i < count; ++i) {
        int32_t d = int32_t{first[i]} - int32_t{second[i]};
        if ((d < 0 ? -d : d) == error)
            return i;
    }
    return count;
}

// The same of exact values.
int first_real_error_at(const double* first, const double* second, int count, double error)
{
    for (int i = 0; i < count; ++i)
        if (std::fabs(first[i] - second[i]) == error)
            return i;
    return count;
}

} // namespace

void add_run_extremes(const int16_t* first, const int16_t* second, int count, run_extremes& extremes)
{
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2) {
        scan_run_avx2(first, second, count, extremes);
        return;
    }
#endif
    scan_run_portable(first, second, count, extremes);
}

void add_real_extremes(const double* first, const double* second, int count, real_extremes& extremes,
                       double& least_error)
{
    double min_first = extremes.min_first;
    double max_first = extremes.max_first;
    double min_second = extremes.min_second;
    double max_second = extremes.max_second;
    double max_error = extremes.max_error;
    double least = least_error;
    for (int i = 0; i < count; ++i) {
        double a = first[i];
        double b = second[i];
        min_first = std::min(min_first, a);
        max_first = std::max(max_first, a);
        min_second = std::min(min_second, b);
        max_second = std::max(max_second, b);
        double error = std::fabs(a - b);
        max_error = std::max(max_error, error);
        if (error > 0.0 && error < least)
            least = error;
    }
    extremes.min_first = min_first;
    extremes.max_first = max_first;
    extremes.min_second = min_second;
    extremes.max_second = max_second;
    extremes.max_error = max_error;
    least_error = least;
}

int64_t column_start(int column, int columns, int64_t compared)
{
    // column * compared / columns, rounded up, as column * q + column * r / columns with
    // compared = q * columns + r: neither product leaves 64 bits.
    int64_t q = compared / columns;
    int64_t r = compared % columns;
    return column * q + (column * r + columns - 1) / columns;
}

plot_sink::plot_sink(plot_figures& given, int64_t given_compared, bool locate)
    : figures(given), compared(given_compared), locate_max_error(locate)
{
    figures = plot_figures{};
    next_start = column_start(1, plot_columns, compared);
}

int plot_sink::column_piece(int64_t position, int count)
{
    // Positions come in order; any beyond the compared length stay in the last column.
    while (column < plot_columns - 1 && position >= next_start)
        next_start = column_start(++column + 1, plot_columns, compared);
    if (column < plot_columns - 1 && next_start - position < count)
        return static_cast<int>(next_start - position);
    return count;
}

int plot_sink::take(const int16_t* first, const int16_t* second, int count, int64_t start)
{
    int done = 0;
    while (done < count) {
        int64_t position = start + done;
        int piece = column_piece(position, count - done);
        run_extremes& extremes = figures.columns[column];
        uint16_t before = extremes.max_error;
        add_run_extremes(first + done, second + done, piece, extremes);
        // A new largest difference of the whole comparison: its first position is looked up in
        // the piece alone, which happens seldom after the first passes.
        if (locate_max_error && extremes.max_error > before && extremes.max_error > largest_error) {
            largest_error = extremes.max_error;
            figures.max_error_at = position + first_error_at(first + done, second + done, piece, extremes.max_error);
        }
        done += piece;
    }
    return 1;
}

int plot_sink::take_reals(const double* first, const double* second, int count, int64_t start)
{
    int done = 0;
    while (done < count) {
        int64_t position = start + done;
        int piece = column_piece(position, count - done);
        real_extremes& extremes = figures.real_columns[column];
        double before = extremes.max_error;
        add_real_extremes(first + done, second + done, piece, extremes, figures.least_error);
        if (locate_max_error && extremes.max_error > before && extremes.max_error > largest_real_error) {
            largest_real_error = extremes.max_error;
            figures.max_error_at
                = position + first_real_error_at(first + done, second + done, piece, extremes.max_error);
        }
        done += piece;
    }
    return 1;
}
