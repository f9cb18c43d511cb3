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

// The loops that accumulate_block can run on.
enum class block_kernel { scalar, sse2, avx2 };

// Whether this build and this processor can run kernel; scalar always can.
bool has_block_kernel(block_kernel kernel);

// The fastest kernel that this processor runs, found once.
block_kernel best_block_kernel();

// Adds count positions (fewer than 2^21, so that the sum stays exact) to figures, which start
// from zero. kernel must be one that has_block_kernel accepts.
void add_positions(block_kernel kernel, const int16_t* first, const int16_t* second, int count,
                   block_figures& figures);
