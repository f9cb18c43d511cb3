// The five figures' own loop over the passes of a comparison.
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

double measure_difference(sound_file& first, sound_file& second, int32_t& max_abs_first,
                          int32_t& max_abs_second, int32_t& max_error, std::FILE* out, block_sinks sinks,
                          bool* sink_failed)
{
    max_abs_first = 0;
    max_abs_second = 0;
    max_error = 0;
    double sum_squares = compare_passes(first, second, out, sinks, sink_failed,
                                        [&](const int16_t* a, const int16_t* b, int count, int64_t) {
                                            return accumulate_block(a, b, count, max_abs_first, max_abs_second,
                                                                    max_error);
                                        });
    return sum_squares / static_cast<double>(compared_positions(first, second));
}
