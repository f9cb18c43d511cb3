// The loops behind accumulate_block: one position at a time, and in 16-bit vector lanes.
#pragma once

#include <cstdint>

// The figures of a run of positions; the sum of squares is exact.
struct block_figures {
    int32_t max_abs_first = 0;
    int32_t max_abs_second = 0;
    int32_t max_error = 0;
    int64_t sum_squares = 0;
};

// Adds count positions (fewer than 2^21, so that the sum stays exact) to figures, which start
// from zero, on the copy of the vector loops that running_vector_code() names.
void add_positions(const int16_t* first, const int16_t* second, int count, block_figures& figures);
