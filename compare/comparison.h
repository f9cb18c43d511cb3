// One comparison of two streams: every figure that it measures and those worked out from them,
// each in one place, which the reports and outputs then show as they stand.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "compare/detail_figures.h"
#include "compare/offsets.h"
#include "compare/passes.h"
#include "compare/plot_figures.h"
#include "sound/sound_file.h"

// The positions of a stream as the reference gives them: channels and rate, 0 when unknown.
struct stream_shape {
    int channels = 0;
    uint32_t rate = 0;
};

// What a comparison gathers besides the five figures, and where its streams stand.
struct comparison_options {
    bool detail = false;                   // the detailed figures: positions, ratios, channels
    bool plot = false;                     // the picture's columns
    const stream_offset* offset = nullptr; // the offset that the streams were set at; null without one
};

// The figures of a comparison. Positions are 0-based sample positions in the compared streams,
// -1 where there is none.
struct comparison {
    // The compared streams: their lengths, the larger one, over which every figure runs (the
    // shorter stream counts as padded with zeros), and the first file's shape, as its header
    // gives it.
    int64_t first_length = 0;
    int64_t second_length = 0;
    int64_t compared = 0;
    stream_shape shape;

    // The five figures as measured: the maxima, and the sum of the squared differences.
    int32_t max_abs_first = 0;
    int32_t max_abs_second = 0;
    int32_t max_error = 0;
    double sum_squares = 0.0;

    // A pair in which either file holds wide samples (see holds_wide_samples) is compared on the
    // samples' exact values: then wide is set, and the three maxima are those of exact, on the
    // 16-bit scale, in place of the 16-bit ones above, which stay 0.
    bool wide = false;
    // The sum of squares above is then the exact sum rounded once for a pair of integer samples,
    // and a compensated sum (within 1e-12 of the exact one) for a pair with float samples.
    struct exact_maxima {
        double max_abs_first = 0.0;
        double max_abs_second = 0.0;
        double max_error = 0.0;
    } exact;

    // The detailed figures, gathered when detailed is set; of each channel too when both files
    // have the same channel count, above 1.
    bool detailed = false;
    detail_figures detail;

    // The offset that the streams were set at, when shifted is set.
    bool shifted = false;
    stream_offset offset;

    // Positions whose difference the difference file saturated; -1 without one, whose writer
    // sets it.
    int64_t diff_clipped = -1;

    // The picture's columns, gathered when plotted is set.
    bool plotted = false;
    plot_figures plot;

    // Worked out from the above by finish_comparison.
    bool identical = false;        // equal lengths and no error
    double mean_square = NAN;      // of the differences: NaN for two empty streams
    double root_mean_square = NAN;
    double snr_db = NAN;           // detailed only: see snr_db(); +inf without error
    double psnr_db = NAN;          // see psnr_db(); +inf without error
    int64_t max_error_at = -1;     // the first position of the largest error, found by the detailed
                                   // loop or else by the picture's; -1 when neither looked
    double correlation = NAN;      // of the offset that --align searched for; NaN without a search
};

// Readies result, as constructed, for a comparison of the streams first and second (opened, and
// set at the offset, if any, that options names): their lengths and shape, and the memory of
// the detailed figures of each channel. 1, or 0 after the diagnostic when that memory cannot be
// had.
int start_comparison(comparison& result, const sound_file& first, const sound_file& second,
                     const comparison_options& options);

// Reads the streams that result was started for to their ends in passes of block_samples, the
// shorter one padded with zeros: the five figures, and the detailed ones in a loop of their own
// when asked for, so that the five alone keep the fastest; then the picture's columns, when
// asked for, and other, unless it is null, take each pass. Prints the size-mismatch line on out
// unless out is null, and finishes result. 1, or 0 when a file failed to read or other failed,
// which has been reported: the figures then mean nothing.
int run_comparison(comparison& result, sound_file& first, sound_file& second, std::FILE* out, block_sink* other);

// Works out the figures that follow from the measured ones.
void finish_comparison(comparison& result);

// The signal-to-noise ratio in dB of a reference whose squares sum to signal against differences
// whose squares sum to noise: +inf when noise is 0, -inf when only signal is 0.
double snr_db(double signal, double noise);

// The peak signal-to-noise ratio in dB of a root mean square error: +inf when it is 0.
double psnr_db(double root_mean_square_error);
