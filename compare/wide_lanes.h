// The figures of a pass of a wide pair (see holds_wide_samples) of one or two channels, in the
// lanes of plain vector loops: integer samples in units of 2^-fraction of the 16-bit scale, or
// the samples' exact values as doubles (pairs with float samples).
#pragma once

#include <cstdint>

#include "compare/exact_sums.h"

// The figures of the positions of a run that fall on one channel, all zero at the start. For
// units every figure is exact: magnitudes up to 2^31 units, differences below 2^32, their squares
// below 2^64.
struct unit_lane_figures {
    uint32_t max_abs_first;
    uint32_t max_abs_second;
    uint32_t max_error;
    exact_sum sum_squares;       // of the differences
    exact_sum sum_first_squares; // of the first file's samples; with detail only
    int64_t differing;           // positions whose samples differ; with detail only
};

// The same of doubles; the sums are plain sums in the lanes' order (see add_real_lanes).
struct real_lane_figures {
    double max_abs_first;
    double max_abs_second;
    double max_error;
    double sum_squares;
    double sum_first_squares;
    int64_t differing;
};

// The lanes of both loops: position i of a run falls on lane i % wide_lanes.
inline constexpr int wide_lanes = 8;

// Adds count positions (0 to block_samples) of both files to figures[k] for the positions
// k, k + channels, ... (channels 1 or 2), which start from zero; with detail the sum of the
// first file's squares and the differing positions too, else those stay 0. Samples are units of
// fraction bits 8 or fewer (magnitudes below 2^24, whose squares a pass sums in 64 bits) or 16
// (any 32-bit unit; each square is summed in two parts). On the copy of the vector loops that
// running_vector_code() names; both give the same figures.
void add_unit_lanes(const int32_t* first, const int32_t* second, int count, int channels, bool detail, int fraction,
                    unit_lane_figures* figures);

// The same for doubles, finite, whose squares are finite. Each lane sums its positions in
// order, from 0.0; figures[k] sums the lanes k, k + channels, ... in order, from 0.0: the same
// doubles on every copy of the vector loops.
void add_real_lanes(const double* first, const double* second, int count, int channels, bool detail,
                    real_lane_figures* figures);
