// The --plot picture: an SVG file of where two compared files differ, drawn from a comparison and
// its columns.
// Every coordinate is a whole or fixed-decimal number and every text is formatted without the
// locale, so that the same comparison gives the same bytes on every system.
#pragma once

#include <cstdint>

#include "compare/comparison.h"
#include "report/tolerances.h"
#include "output/safe_output.h"
#include "sound/sound_file.h"

// Width and height of the picture.
inline constexpr int plot_width = 1200;
inline constexpr int plot_height = 500;

// What the picture tells that is no figure of the comparison: the files and the limit.
struct plot_labels {
    const sound_file* first = nullptr;
    const sound_file* second = nullptr;
    tolerance max_error_limit; // --max-error, drawn as a line when given
};

// Writes the whole picture of result, which gathered the columns, to output, opened. 1, or 0
// after a diagnostic.
int write_plot(const comparison& result, const plot_labels& labels, safe_output& output);

// The vertical extent, in pixels of a lane height pixels high, of a bar for a difference of
// error (0 to 65535) on the logarithmic scale: 0 for 0, at least 1 for 1 and height - 1 at most.
int error_bar_height(uint32_t error, int height);

// The logarithmic scale of the error lane of a wide pair: a difference e above 0 at
// 1 + log2(e) - bottom of steps steps, log2 taken as the exponent and a linear fraction between
// powers of two. bottom is the exponent of the least difference above 0, or 0 when that is 1 or
// more; the top is 2^16, or the power of two above the largest difference when that is more.
// Without a difference below 1 or above 65535 it is the scale of a 16-bit pair.
struct error_scale {
    int bottom = 0;
    int steps = 17;
};
error_scale wide_error_scale(double least_error, double max_error);
// The extent of a bar for a difference of error (0 or more) on scale, in a lane height pixels
// high: 0 for 0, at least 1 for any other (in a lane of 2 rows or more), height - 1 at most.
int error_bar_height(double error, int height, const error_scale& scale);
