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
