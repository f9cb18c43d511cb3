// The --plot picture: an SVG file of where two compared files differ, drawn from plot_figures.
// Every coordinate is a whole or fixed-decimal number and every text is formatted without the
// locale, so that the same comparison gives the same bytes on every system.
#pragma once

#include <cstdint>

#include "compare/plot_figures.h"
#include "report/tolerances.h"
#include "output/safe_output.h"
#include "sound/sound_file.h"

// Width and height of the picture.
inline constexpr int plot_width = 1200;
inline constexpr int plot_height = 500;

// What the picture tells besides its columns: the files, the five figures, the time axis.
struct plot_labels {
    const sound_file* first = nullptr;
    const sound_file* second = nullptr;
    int32_t max_abs_first = 0;
    int32_t max_abs_second = 0;
    int32_t max_error = 0;
    double mean_square = 0.0;
    int channels = 0;        // the first file's, for the time axis: 0 when unknown
    uint32_t rate = 0;       // seconds when known, else sample positions
    tolerance max_error_limit; // --max-error, drawn as a line when given
};

// Writes the whole picture to output, opened. 1, or 0 after a diagnostic.
int write_plot(const plot_figures& figures, const plot_labels& labels, safe_output& output);

// The vertical extent, in pixels of a lane height pixels high, of a bar for a difference of
// error (0 to 65535) on the logarithmic scale: 0 for 0, at least 1 for 1 and height - 1 at most.
int error_bar_height(uint32_t error, int height);
