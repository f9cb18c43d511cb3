// The figures of the picture that --plot draws: for each pixel column of the time axis, the
// envelope (least and greatest sample) of both files and the largest difference, gathered from
// the passes of the comparison in constant memory, as 16-bit samples or, for a pair of wide
// samples, as their exact values.
#pragma once

#include <cmath>
#include <cstdint>

#include "compare/passes.h"

// Pixel columns of the time axis.
inline constexpr int plot_columns = 1000;

// The extremes of a run of positions. An empty run leaves the start values: the least values
// above the greatest.
struct run_extremes {
    int16_t min_first = INT16_MAX;
    int16_t max_first = INT16_MIN;
    int16_t min_second = INT16_MAX;
    int16_t max_second = INT16_MIN;
    uint16_t max_error = 0; // |a - b|, 0 to 65535
};

// Takes count positions (0 or more) into extremes, on the copy of the vector loops that
// running_vector_code() names.
void add_run_extremes(const int16_t* first, const int16_t* second, int count, run_extremes& extremes);

// The same of the exact values of a pair of wide samples, on the 16-bit scale.
struct real_extremes {
    double min_first = INFINITY;
    double max_first = -INFINITY;
    double min_second = INFINITY;
    double max_second = -INFINITY;
    double max_error = 0.0; // |a - b|
};

// Takes count positions (0 or more) into extremes, and into least_error the least |a - b| above
// 0 among them when it is less.
void add_real_extremes(const double* first, const double* second, int count, real_extremes& extremes,
                       double& least_error);

// The first position of a column of columns columns over compared positions: position p falls
// in column floor(p * columns / compared). Exact for every compared, without overflow.
int64_t column_start(int column, int columns, int64_t compared);

// The figures of the whole picture: columns from a 16-bit pair, real_columns from a wide one
// (see holds_wide_samples), the others left at their start values.
struct plot_figures {
    run_extremes columns[plot_columns];
    real_extremes real_columns[plot_columns];
    double least_error = INFINITY; // of a wide pair: the least |a - b| above 0; +inf without one
    int64_t max_error_at = -1; // the first position of the largest difference, when the sink
                               // looked for it; -1 without one
};

// Gathers plot_figures from every pass of a comparison over compared positions; the first
// position of the largest difference too when locate_max_error is set, for a comparison whose
// own loop does not find it.
class plot_sink : public block_sink {
public:
    plot_sink(plot_figures& figures, int64_t compared, bool locate_max_error);
    int take(const int16_t* first, const int16_t* second, int count, int64_t start) override;
    int take_reals(const double* first, const double* second, int count, int64_t start) override;

private:
    // Moves to the column of position, the next one taken, and returns how many of the count
    // positions from it fall there (1 to count).
    int column_piece(int64_t position, int count);

    plot_figures& figures;
    int64_t compared;
    bool locate_max_error;
    uint16_t largest_error = 0;    // the largest difference taken, while it is located
    double largest_real_error = 0; // the same of a wide pair
    int column = 0;                // the column of the last position taken
    int64_t next_start = 0;        // the first position of the column after it
};
