// The detailed figures of a run of interleaved positions of one or two channels, from one pass
// over both files' samples, and the searches for the positions of a difference in a run.
#pragma once

#include <cstdint>

// The figures of one channel of a run; the sums are exact.
struct lane_figures {
    int32_t max_abs_first = 0;
    int32_t max_abs_second = 0;
    int32_t max_error = 0;
    int64_t sum_squares = 0;       // of the differences
    int64_t sum_first_squares = 0; // of the first file's samples
    int64_t differing = 0;         // positions whose samples differ
};

// Adds count interleaved positions (fewer than 2^21) of channels channels, 1 or 2, to figures[0]
// and, for 2, figures[1]: figures[k] takes the positions k, k + channels, ... of the run. On the
// copy of the vector loops that running_vector_code() names.
void add_detail_lanes(const int16_t* first, const int16_t* second, int count, int channels, lane_figures* figures);

// The first and the last of count positions whose samples differ; -1 when none do.
int first_differing(const int16_t* first, const int16_t* second, int count);
int last_differing(const int16_t* first, const int16_t* second, int count);

// The first of the positions channel, channel + channels, ... below count (channels 1 or 2)
// whose samples differ by error (0..65535); -1 when none does.
int first_with_error(const int16_t* first, const int16_t* second, int count, int32_t error, int channels,
                     int channel);
