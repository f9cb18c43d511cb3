// The lines of the text report that follow the five: the detailed figures and the offset.
#pragma once

#include <cstdint>
#include <cstdio>

#include "compare/detail_figures.h"
#include "compare/offsets.h"

// The positions of a stream as the reference gives them: channels and rate, 0 when unknown.
struct stream_shape {
    int channels = 0;
    uint32_t rate = 0;
};

// Prints the lines of the detailed report after the five lines.
void print_detail(const detail_figures& figures, double mean_square, const stream_shape& shape, std::FILE* out);

// Prints the detailed report's lines of an offset (frames of shape, or samples when its channels
// are unknown), with its time where the shape gives a rate, and of the correlation at it unless
// that is NaN.
void print_detail_offset(int64_t offset, double correlation, const stream_shape& shape, std::FILE* out);

// The line after "Comparing..." that says what the offset left out.
void print_offset(const stream_offset& taken, std::FILE* out);
