// The figures that the detailed report adds to the five: where the files differ, how many
// positions differ, the signal-to-noise ratios and the figures of each channel. A loop of its
// own gathers them, so that the five-line report keeps its loop untouched.
#pragma once

#include <cstdint>
#include <cstdio>

#include "compare/passes.h"
#include "platform/allocation.h"
#include "sound/sound_file.h"

// The figures of one channel; all zero at the start.
struct channel_figures {
    int32_t max_abs_first;
    int32_t max_abs_second;
    int32_t max_error;
    int64_t max_error_frame;   // the first frame that holds max_error; 0 while max_error is 0
    int64_t differing;         // positions whose samples differ
    double sum_squares;        // of the differences
    double sum_first_squares;  // of the first file's samples
};

// The figures of a whole comparison. Positions are 0-based sample positions in the compared
// stream, -1 where there is none.
struct detail_figures {
    int64_t compared = 0;           // positions: the larger of the two lengths
    int64_t differing = 0;
    int64_t first_difference = -1;
    int64_t last_difference = -1;
    int64_t max_error_at = -1;      // the first position of the largest error
    int32_t max_error_first = 0;    // the two samples there
    int32_t max_error_second = 0;
    double sum_squares = 0.0;       // of the differences, the same sum as the mean square error's
    double sum_first_squares = 0.0; // of the first file's samples
    int64_t diff_clipped = -1;      // positions saturated in the difference file; -1 without one
    int channels = 0;               // per-channel figures are kept when this is above 1
    c_array<channel_figures> per_channel;
    // The samples of one channel of a block, gathered for the vector loops.
    int16_t first_run[block_samples];
    int16_t second_run[block_samples];
};

// Clears figures for a comparison, with the figures of each channel when channels is above 1.
// 0 when their memory cannot be had.
int start_detail(detail_figures& figures, int channels);

// Adds count positions (at most block_samples) from position start on: to the three maxima as
// accumulate_block does, and to figures. Returns the block's sum of squared differences, the same
// double as accumulate_block's.
double add_detail(const int16_t* first, const int16_t* second, int count, int64_t start, int32_t& max_abs_first,
                  int32_t& max_abs_second, int32_t& max_error, detail_figures& figures);

// measure_difference with the detailed figures too, from the same passes over both files; figures
// has been started. Returns the same mean square error; out may be null. The sinks as there.
double measure_detail(sound_file& first, sound_file& second, int32_t& max_abs_first, int32_t& max_abs_second,
                      int32_t& max_error, detail_figures& figures, std::FILE* out, block_sinks sinks = {},
                      bool* sink_failed = nullptr);

// The signal-to-noise ratio in dB of a reference whose squares sum to signal against differences
// whose squares sum to noise: +inf when noise is 0, -inf when only signal is 0.
double snr_db(double signal, double noise);

// The peak signal-to-noise ratio in dB of a root mean square error: +inf when it is 0.
double psnr_db(double root_mean_square_error);
