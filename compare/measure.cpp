// The five figures' own loop over the passes of a comparison.
#include "compare/measure.h"

#include <algorithm>
#include <cstdlib>

#include "compare/block_figures.h"

namespace {

// Positions whose sum of squared differences is below 2^53 whatever the samples
// (2^21 * 65535^2 < 2^53), so that a running double sum of them is exact too.
constexpr int exact_positions = 1 << 21;

} // namespace

double accumulate_block(const int16_t* first_samples, const int16_t* second_samples, int pair_count,
                        int32_t& max_abs_first, int32_t& max_abs_second, int32_t& max_error)
{
    if (pair_count <= 0)
        return 0.0;
    // Summed as exact integers and converted once; beyond exact_positions a running double sum
    // rounds, so the rest is added the same way, one square at a time.
    int exact_count = pair_count < exact_positions ? pair_count : exact_positions;
    block_figures figures;
    add_positions(first_samples, second_samples, exact_count, figures);
    double block_sum = static_cast<double>(figures.sum_squares);
    for (int i = exact_count; i < pair_count; ++i) {
        // Widened before abs(): the magnitude of -32768 does not fit in 16 bits.
        int32_t a = first_samples[i];
        int32_t b = second_samples[i];
        int32_t d = std::abs(a - b);
        figures.max_abs_first = std::max(figures.max_abs_first, std::abs(a));
        figures.max_abs_second = std::max(figures.max_abs_second, std::abs(b));
        figures.max_error = std::max(figures.max_error, d);
        block_sum += static_cast<double>(d) * static_cast<double>(d);
    }
    if (figures.max_abs_first > max_abs_first)
        max_abs_first = figures.max_abs_first;
    if (figures.max_abs_second > max_abs_second)
        max_abs_second = figures.max_abs_second;
    if (figures.max_error > max_error)
        max_error = figures.max_error;
    return block_sum;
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
