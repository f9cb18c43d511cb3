// The plain block figures that the fast ones must match: one position at a time, the squares
// added to a double in order.
#pragma once

#include <cstdint>
#include <cstdlib>

inline double plain_accumulate_block(const int16_t* first_samples, const int16_t* second_samples, int pair_count,
                                     int32_t& max_abs_first, int32_t& max_abs_second, int32_t& max_error)
{
    double block_sum = 0.0;
    for (int i = 0; i < pair_count; ++i) {
        int32_t a = first_samples[i];
        int32_t b = second_samples[i];
        if (std::abs(a) > max_abs_first)
            max_abs_first = std::abs(a);
        if (std::abs(b) > max_abs_second)
            max_abs_second = std::abs(b);
        int32_t d = std::abs(a - b);
        if (d > max_error)
            max_error = d;
        block_sum += static_cast<double>(d) * static_cast<double>(d);
    }
    return block_sum;
}
