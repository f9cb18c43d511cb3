// The whole comparison of two streams: the loop over their passes, the five figures' or the
// detailed one, with the sinks, and the figures worked out from what it measured.
#include "compare/comparison.h"

#include "compare/measure.h"
#include "compare/wide_passes.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"

namespace {

// The channels and rate of a stream as its header gives them.
stream_shape shape_of(const sound_file& file)
{
    stream_shape shape;
    const sound_info& info = file.info();
    if (info.has_format) {
        shape.channels = info.channels;
        shape.rate = info.sample_rate;
    }
    return shape;
}

// The channel count for the figures of each channel: both streams' when they agree, else 0.
int common_channels(const sound_file& first, const sound_file& second)
{
    stream_shape a = shape_of(first);
    stream_shape b = shape_of(second);
    return a.channels == b.channels ? a.channels : 0;
}

} // namespace

int start_comparison(comparison& result, const sound_file& first, const sound_file& second,
                     const comparison_options& options)
{
    result.first_length = first.info().length;
    result.second_length = second.info().length;
    result.compared = compared_positions(first, second);
    result.shape = shape_of(first);
    result.wide = holds_wide_samples(first.info()) || holds_wide_samples(second.info());
    result.detailed = options.detail;
    result.plotted = options.plot;
    result.shifted = options.offset != nullptr;
    if (options.offset)
        result.offset = *options.offset;
    if (options.detail && !start_detail(result.detail, common_channels(first, second), result.wide)) {
        first.diag.error(messages::no_memory, nullptr);
        return 0;
    }
    return 1;
}

int run_comparison(comparison& result, sound_file& first, sound_file& second, std::FILE* out, block_sink* other)
{
    // The picture's columns, and the first position of the largest error unless the detailed
    // loop finds it.
    plot_sink plotter(result.plot, result.compared, !result.detailed);
    block_sink* sink_list[2];
    std::size_t sink_count = 0;
    if (other)
        sink_list[sink_count++] = other;
    if (result.plotted)
        sink_list[sink_count++] = &plotter;
    block_sinks sinks(sink_list, sink_count);
    bool sink_failed = false;
    if (result.wide) {
        // A wide pair takes a loop of its own, so that the loops of 16-bit pairs stay as they are.
        int compared = compare_wide_passes(result, first, second, out, sinks, sink_failed);
        if (!compared)
            return 0;
    } else if (result.detailed)
        result.sum_squares = compare_passes(first, second, out, sinks, sink_failed,
                                            [&](const int16_t* a, const int16_t* b, int count, int64_t start) {
                                                return add_detail(a, b, count, start, result.max_abs_first,
                                                                  result.max_abs_second, result.max_error,
                                                                  result.detail);
                                            });
    else
        result.sum_squares = compare_passes(first, second, out, sinks, sink_failed,
                                            [&](const int16_t* a, const int16_t* b, int count, int64_t) {
                                                return accumulate_block(a, b, count, result.max_abs_first,
                                                                        result.max_abs_second, result.max_error);
                                            });
    // A file that failed to read has been reported; its figures would be wrong. So has a sink
    // that failed.
    if (first.read_error != 0 || second.read_error != 0 || sink_failed)
        return 0;
    finish_comparison(result);
    return 1;
}

void finish_comparison(comparison& result)
{
    bool differs = result.wide ? result.exact.max_error > 0.0 : result.max_error > 0;
    result.identical = result.first_length == result.second_length && !differs;
    result.mean_square = result.sum_squares / static_cast<double>(result.compared);
    result.root_mean_square = std::sqrt(result.mean_square);
    // Positions differ exactly where an error is above 0; the sum of their squares is 0 without one.
    result.psnr_db = differs ? psnr_db(result.root_mean_square) : INFINITY;
    result.snr_db = result.detailed ? snr_db(result.detail.sum_first_squares, result.sum_squares) : NAN;
    result.max_error_at = result.detailed ? result.detail.max_error_at : result.plotted ? result.plot.max_error_at : -1;
    result.correlation = result.shifted && result.offset.searched ? result.offset.correlation : NAN;
    detail_figures& detail = result.detail;
    finish_detail(detail);
    for (int c = 0; c < detail.channels; ++c) {
        channel_figures& f = detail.per_channel[c];
        f.positions = result.compared / detail.channels + (c < result.compared % detail.channels ? 1 : 0);
        f.mean_square = f.sum_squares / static_cast<double>(f.positions);
        f.root_mean_square = std::sqrt(f.mean_square);
        f.snr_db = snr_db(f.sum_first_squares, f.sum_squares);
    }
}

double snr_db(double signal, double noise)
{
    if (noise == 0.0)
        return INFINITY;
    if (signal == 0.0)
        return -INFINITY;
    return 10.0 * std::log10(signal / noise);
}

double psnr_db(double root_mean_square_error)
{
    if (root_mean_square_error == 0.0)
        return INFINITY;
    return 20.0 * std::log10(32767.0 / root_mean_square_error);
}
