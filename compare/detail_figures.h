// The figures that the detailed report adds to the five: where the files differ, how many
// positions differ, the sums behind the signal-to-noise ratios and the figures of each channel.
// A loop of its own gathers them, so that the five-line report keeps its loop untouched.
#pragma once

#include <cstdint>

#include "compare/exact_sums.h"
#include "compare/held_rows.h"
#include "compare/passes.h"
#include "platform/allocation.h"

// The figures of one channel; all zero at the start.
struct channel_figures {
    int32_t max_abs_first;
    int32_t max_abs_second;
    int32_t max_error;
    int64_t max_error_frame;   // the first frame that holds max_error; 0 while max_error is 0
    // Of a wide pair (see comparison::wide) the three maxima are these exact values on the 16-bit
    // scale, in place of the ones above, which stay 0.
    double exact_max_abs_first;
    double exact_max_abs_second;
    double exact_max_error;
    int64_t differing;         // positions whose samples differ
    double sum_squares;        // of the differences
    double sum_first_squares;  // of the first file's samples
    // Worked out once the comparison is finished: the channel's positions among the compared
    // ones, the mean square of its differences (NaN without positions), its root and the
    // signal-to-noise ratio in dB.
    int64_t positions;
    double mean_square;
    double root_mean_square;
    double snr_db;
};

// The detailed figures of a whole comparison. Positions are 0-based sample positions in the
// compared streams, -1 where there is none.
struct detail_figures {
    int64_t differing = 0;
    int64_t first_difference = -1;
    int64_t last_difference = -1;
    int64_t max_error_at = -1;      // the first position of the largest error
    int32_t max_error_first = 0;    // the two samples there
    int32_t max_error_second = 0;
    double exact_error_first = 0.0;  // of a wide pair: the exact values there, in place of the two
    double exact_error_second = 0.0; // above, which stay 0
    double sum_first_squares = 0.0; // of the first file's samples
    int channels = 0;               // per-channel figures are kept when this is above 1
    c_array<channel_figures> per_channel;
    // Of a wide pair, the running sums of each channel, which finish_wide_detail puts into
    // per_channel.
    c_array<wide_channel_sums> wide_sums;
    // Above most_gathered_channels (of the vector code that runs) the positions of up to held_frames(channels) frames
    // of both files are kept here, from position stage_start on, a frame to a row, and their
    // figures of each channel added in one go, when the frames are full or finish_detail asks.
    c_array<int16_t> stage_first;
    c_array<int16_t> stage_second;
    int64_t stage_start = 0;
    int64_t stage_count = 0;
    // Meanwhile the figures of each channel are kept in held, with exact sums: while no sum can
    // pass exact_limit, 2^53, the doubles that the sums of each block add up to, one block after
    // the other, are those exact sums. Before one could, held goes into per_channel and the
    // blocks are added there (held_exact turns false).
    held_channel_figures held;
    bool held_exact = false;
    int64_t exact_limit = int64_t{1} << 53;
    bool holds = false; // whether frames are held
    // The samples of one channel of a block, gathered for the vector loops.
    int16_t first_run[block_samples];
    int16_t second_run[block_samples];
};

// Above this many channels the figures of each channel come from frames held; on the portable
// copy of the vector loops, above most_gathered_channels_portable.
inline constexpr int most_gathered_channels = 7;
inline constexpr int most_gathered_channels_portable = 32;

// The fewest frames held at a time.
inline constexpr int detail_stage_frames = 16;

// The frames held at a time for channels channels (above most_gathered_channels): rows of about
// 2^15 samples in all, padded as they are held, and at least detail_stage_frames of them.
inline constexpr int held_frames(int channels)
{
    int padded = (channels + 31) / 32 * 32;
    return padded >= (1 << 15) / detail_stage_frames ? detail_stage_frames : (1 << 15) / padded;
}

// Clears figures for a comparison, with the figures of each channel when channels is above 1.
// 0 when their memory cannot be had. Those of a wide pair (wide set) are gathered by the wide
// comparison's own loop (compare/wide_passes.h), which holds no frames.
int start_detail(detail_figures& figures, int channels, bool wide = false);

// Adds what the figures of each channel still keep: once, after the last add_detail, before the
// figures of each channel are read.
void finish_detail(detail_figures& figures);

// Adds count positions (at most block_samples) from position start on: to the three maxima as
// accumulate_block does, and to figures. Returns the block's sum of squared differences, the same
// double as accumulate_block's, which the caller adds up.
double add_detail(const int16_t* first, const int16_t* second, int count, int64_t start, int32_t& max_abs_first,
                  int32_t& max_abs_second, int32_t& max_error, detail_figures& figures);
