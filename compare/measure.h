// The five figures of a comparison: the three maxima and the sum of squared differences, in the
// loop of their own that the plain report runs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "compare/passes.h"

// Updates the three maxima over pair_count positions, fewer than 2^21 (a pass of the comparison
// holds block_samples), and returns the sum of the squared differences: below 2^53, exact.
// Nothing changes when pair_count is 0 or less.
double accumulate_block(const int16_t* first_samples, const int16_t* second_samples, int pair_count,
                        int32_t& max_abs_first, int32_t& max_abs_second, int32_t& max_error);

// Reads both files to their ends in passes of block_samples, the shorter one padded with zeros,
// and returns the mean square error over the larger length. Prints the size-mismatch line on out
// unless out is null. Gives every pass to the sinks after its figures; sink_failed is set when one
// failed, which ends the loop.
// Stops at a file whose read_error is set, which it has reported: the figures then mean nothing.
double measure_difference(sound_file& first, sound_file& second, int32_t& max_abs_first,
                          int32_t& max_abs_second, int32_t& max_error, std::FILE* out,
                          block_sinks sinks = {}, bool* sink_failed = nullptr);
