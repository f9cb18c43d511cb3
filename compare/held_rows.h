// The figures of each of many channels from frames held row by row: a row is one frame, its
// samples channel after channel, and the figures of each channel are kept array by array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/allocation.h"

// The channels that the vector loops take at a time: the arrays of held_channel_figures and the
// rows of held frames hold whole groups of them (zeros past the last channel).
inline constexpr int held_lanes = 16;

// The running figures of each channel, array by array; the sums are exact.
struct held_channel_figures {
    c_array<uint16_t> max_abs_first;  // at most 32768
    c_array<uint16_t> max_abs_second;
    c_array<uint16_t> max_error;      // at most 65535
    c_array<int64_t> max_error_frame; // the first frame that holds max_error; 0 while max_error is 0
    c_array<int64_t> differing;
    c_array<int64_t> sum_squares;       // of the differences
    c_array<int64_t> sum_first_squares; // of the first file's samples
    int64_t largest_sum = 0;            // the largest of all the sums
};

// Adds rows row_lo to row_hi (excluded, at most 65535 rows), stride samples apart, row 0 at frame
// base_frame, to the figures of each of channels lo to hi (excluded). The rows hold lo and hi
// rounded to whole groups of held_lanes; first and second point at row 0. On the copy of the
// vector loops that running_vector_code() names.
void add_held_rows(const int16_t* first, const int16_t* second, std::size_t stride, int row_lo, int row_hi, int lo,
                   int hi, int64_t base_frame, held_channel_figures& figures);
