// The five figures of a pass of a comparison: the three maxima and the sum of squared differences,
// in the loop of their own that the plain report runs.
#pragma once

#include <cstdint>

#include "compare/passes.h"

// Updates the three maxima over pair_count positions, fewer than 2^21 (a pass of the comparison
// holds block_samples), and returns the sum of the squared differences: below 2^53, exact.
// Nothing changes when pair_count is 0 or less.
double accumulate_block(const int16_t* first_samples, const int16_t* second_samples, int pair_count,
                        int32_t& max_abs_first, int32_t& max_abs_second, int32_t& max_error);
