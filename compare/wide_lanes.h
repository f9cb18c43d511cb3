// The figures of a pass of a wide pair (see holds_wide_samples) of one or two channels, in the
// lanes of plain vector loops: samples in units of 2^-8 of the 16-bit scale (pairs of 24-bit and
// narrower samples), or the samples' exact values as doubles (pairs with float samples).
#pragma once

#include <cstdint>

// The figures of the positions of a run that fall on one channel, all zero at the start. For
// units every figure is exact: |sample| < 2^24 units, so |difference| < 2^25, its square below
// 2^50, and the sums of a pass (at most block_samples positions) below 2^62.
struct unit_lane_figures {
    int32_t max_abs_first;
    int32_t max_abs_second;
    int32_t max_error;
    int64_t sum_squares;       // of the differences
    int64_t sum_first_squares; // of the first file's samples; with detail only
    int64_t differing;         // positions whose samples differ; with detail only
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
// first file's squares and the differing positions too, else those stay 0. Samples are units
// of magnitude below 2^24. On the copy of the vector loops that running_vector_code() names;
// both give the same figures.
void add_unit_lanes(const int32_t* first, const int32_t* second, int count, int channels, bool detail,
                    unit_lane_figures* figures);

// The same for doubles, finite, whose squares are finite. Each lane sums its positions in
// order, from 0.0; figures[k] sums the lanes k, k + channels, ... in order, from 0.0: the same
// doubles on every copy of the vector loops.
void add_real_lanes(const double* first, const double* second, int count, int channels, bool detail,
                    real_lane_figures* figures);
