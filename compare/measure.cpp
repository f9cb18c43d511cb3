// The five figures of a pass, on the block figures' vector loops.
#include "compare/measure.h"

#include "compare/block_figures.h"

double accumulate_block(const int16_t* first_samples, const int16_t* second_samples, int pair_count,
                        int32_t& max_abs_first, int32_t& max_abs_second, int32_t& max_error)
{
    if (pair_count <= 0)
        return 0.0;
    // Summed as exact integers and converted once: the same double as a running sum of the
    // squares, which stays exact below 2^53.
    block_figures figures;
    add_positions(first_samples, second_samples, pair_count, figures);
    if (figures.max_abs_first > max_abs_first)
        max_abs_first = figures.max_abs_first;
    if (figures.max_abs_second > max_abs_second)
        max_abs_second = figures.max_abs_second;
    if (figures.max_error > max_error)
        max_error = figures.max_error;
    return static_cast<double>(figures.sum_squares);
}
