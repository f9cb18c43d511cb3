// The plain lanes of a wide pair's figures that the vector loops must match bit for bit: one
// position at a time, each into its lane, the lanes then folded in order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "compare/wide_lanes.h"

// Computes reference peaks, sums of squares and counts of differing positions for two sample
// arrays, in integers and in doubles. Position i goes to lane i % wide_lanes, and lane k then
// folds into figures[k % channels], so position i reaches entry i % channels only if channels
// divides wide_lanes. The fold adds to what figures already holds, so totals can run on across
// calls.
inline void plain_unit_lanes(const int32_t* first, const int32_t* second, int count, int channels, bool detail,
                             unit_lane_figures* figures)
{
    unit_lane_figures lanes[wide_lanes] = {};
    for (int i = 0; i < count; ++i) {
        unit_lane_figures& l = lanes[i % wide_lanes];
        int64_t a = first[i];
        int64_t b = second[i];
        // 64 bits are needed: 2147483647 - (-2147483648) = 4294967295, which still fits the
        // uint32_t maximum.
        int64_t d = a - b;
        auto magnitude = [](int64_t v) { return static_cast<uint32_t>(v < 0 ? -v : v); };
        l.max_abs_first = std::max(l.max_abs_first, magnitude(a));
        l.max_abs_second = std::max(l.max_abs_second, magnitude(b));
        l.max_error = std::max(l.max_error, magnitude(d));
        // The largest square, 4294967295 squared, fits uint64_t but not int64_t, hence the
        // unsigned factors.
        l.sum_squares += static_cast<exact_sum>(static_cast<uint64_t>(d < 0 ? -d : d)) * static_cast<uint64_t>(d < 0 ? -d : d);
        if (detail) {
            l.sum_first_squares += static_cast<exact_sum>(static_cast<uint64_t>(a * a));
            l.differing += a != b;
        }
    }
    for (int k = 0; k < wide_lanes; ++k) {
        unit_lane_figures& f = figures[k % channels];
        f.max_abs_first = std::max(f.max_abs_first, lanes[k].max_abs_first);
        f.max_abs_second = std::max(f.max_abs_second, lanes[k].max_abs_second);
        f.max_error = std::max(f.max_error, lanes[k].max_error);
        f.sum_squares += lanes[k].sum_squares;
        f.sum_first_squares += lanes[k].sum_first_squares;
        f.differing += lanes[k].differing;
    }
}

inline void plain_real_lanes(const double* first, const double* second, int count, int channels, bool detail,
                             real_lane_figures* figures)
{
    real_lane_figures lanes[wide_lanes] = {};
    for (int i = 0; i < count; ++i) {
        real_lane_figures& l = lanes[i % wide_lanes];
        double a = first[i];
        double b = second[i];
        double d = a - b;
        // With a NaN, std::max keeps its first argument, so the peak stays while the sums turn
        // NaN.
        l.max_abs_first = std::max(l.max_abs_first, std::fabs(a));
        l.max_abs_second = std::max(l.max_abs_second, std::fabs(b));
        l.max_error = std::max(l.max_error, std::fabs(d));
        // Held in its own variable so that contraction within one expression cannot fuse product
        // and addition, which would round once instead of twice.
        double square = d * d;
        l.sum_squares += square;
        if (detail) {
            double first_square = a * a;
            l.sum_first_squares += first_square;
            l.differing += a != b;
        }
    }
    for (int k = 0; k < wide_lanes; ++k) {
        real_lane_figures& f = figures[k % channels];
        f.max_abs_first = std::max(f.max_abs_first, lanes[k].max_abs_first);
        f.max_abs_second = std::max(f.max_abs_second, lanes[k].max_abs_second);
        f.max_error = std::max(f.max_error, lanes[k].max_error);
        // Double addition rounds at each step, so the ascending lane order is part of the expected
        // result.
        f.sum_squares += lanes[k].sum_squares;
        f.sum_first_squares += lanes[k].sum_first_squares;
        f.differing += lanes[k].differing;
    }
}
