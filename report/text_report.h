// The text report: the five lines of the figures, the detailed report's lines after them, and
// the line of the offset.
#pragma once

#include <cstdio>

#include "compare/comparison.h"
#include "compare/offsets.h"

// Prints the five lines of the report: the largest magnitude in each file, the largest error,
// the mean square error and its root.
void print_figures(const comparison& result, std::FILE* out);

// Prints the lines of the detailed report after the five lines, with those of the offset when
// the streams were set at one; result is detailed.
void print_detail(const comparison& result, std::FILE* out);

// The line after "Comparing..." that says what the offset left out of which file, given the
// channel counts that the files declare (0 for none): the frames of the file, or its samples
// where the offset, which counts the first file's frames, leaves out of a second file of another
// count.
void print_offset(const stream_offset& taken, int first_channels, int second_channels, std::FILE* out);
