// The detailed report's lines and the line of the offset.
#include "report/text_report.h"

#include <cinttypes>
#include <cmath>

namespace {

// Width of the labels, so that the values stand in one column.
constexpr int label_width = 21;

// "inf", "-inf" and "nan" alike on every system, else the value with three decimals.
void print_fixed(double value, std::FILE* out)
{
    if (std::isnan(value))
        std::fputs("nan", out);
    else if (std::isinf(value))
        std::fputs(value > 0 ? "inf" : "-inf", out);
    else
        std::fprintf(out, "%.3f", value);
}

void print_db(double value, std::FILE* out)
{
    print_fixed(value, out);
    if (std::isfinite(value))
        std::fputs(" dB", out);
}

// A position, with its frame, channel and time where the shape gives them; "none" for -1.
void print_position(int64_t position, const stream_shape& shape, std::FILE* out)
{
    if (position < 0) {
        std::fputs("none", out);
        return;
    }
    std::fprintf(out, "%" PRId64, position);
    if (shape.channels <= 0)
        return;
    int64_t frame = position / shape.channels;
    std::fprintf(out, " (frame %" PRId64 ", channel %d", frame, static_cast<int>(position % shape.channels) + 1);
    if (shape.rate > 0)
        std::fprintf(out, ", %.3f s", static_cast<double>(frame) / shape.rate);
    std::fputc(')', out);
}

// A label padded to the column of the values.
void print_label(const char* label, std::FILE* out)
{
    std::fprintf(out, "%-*s", label_width, label);
}

// Positions of channel (0-based) among compared positions of channels channels.
int64_t channel_positions(int64_t compared, int channels, int channel)
{
    return compared / channels + (channel < compared % channels ? 1 : 0);
}


// "frame", "frames", "sample" or "samples".
const char* unit(int64_t count, bool in_frames)
{
    if (in_frames)
        return count == 1 || count == -1 ? "frame" : "frames";
    return count == 1 || count == -1 ? "sample" : "samples";
}

} // namespace

void print_detail(const detail_figures& figures, double mean_square, const stream_shape& shape, std::FILE* out)
{
    print_label("Differing positions:", out);
    double percent = figures.compared > 0
        ? 100.0 * static_cast<double>(figures.differing) / static_cast<double>(figures.compared) : 0.0;
    std::fprintf(out, "%" PRId64 " of %" PRId64 " (%.3f%%)\n", figures.differing, figures.compared, percent);
    print_label("First difference:", out);
    print_position(figures.first_difference, shape, out);
    std::fputc('\n', out);
    print_label("Last difference:", out);
    print_position(figures.last_difference, shape, out);
    std::fputc('\n', out);
    print_label("Max. error at:", out);
    print_position(figures.max_error_at, shape, out);
    if (figures.max_error_at >= 0)
        std::fprintf(out, ": %" PRId32 " and %" PRId32, figures.max_error_first, figures.max_error_second);
    bool differs = figures.differing > 0;
    std::fputc('\n', out);
    print_label("SNR:", out);
    print_db(differs ? snr_db(figures.sum_first_squares, figures.sum_squares) : INFINITY, out);
    std::fputc('\n', out);
    print_label("PSNR:", out);
    print_db(differs ? psnr_db(std::sqrt(mean_square)) : INFINITY, out);
    std::fputc('\n', out);
    if (figures.diff_clipped >= 0) {
        print_label("Clipped differences:", out);
        std::fprintf(out, "%" PRId64 "\n", figures.diff_clipped);
    }
    for (int c = 0; c < figures.channels; ++c) {
        const channel_figures& f = figures.per_channel[c];
        int64_t positions = channel_positions(figures.compared, figures.channels, c);
        std::fprintf(out, "Channel %d: max. abs. %" PRId32 " and %" PRId32 ", max. error %" PRId32, c + 1,
                     f.max_abs_first, f.max_abs_second, f.max_error);
        if (f.max_error > 0)
            std::fprintf(out, " at frame %" PRId64, f.max_error_frame);
        std::fputs(", RMS error ", out);
        print_fixed(std::sqrt(f.sum_squares / static_cast<double>(positions)), out);
        std::fputs(", SNR ", out);
        print_db(snr_db(f.sum_first_squares, f.sum_squares), out);
        std::fprintf(out, ", differing %" PRId64 "\n", f.differing);
    }
}

void print_detail_offset(int64_t offset, double correlation, const stream_shape& shape, std::FILE* out)
{
    print_label("Offset:", out);
    bool one = offset == 1 || offset == -1;
    const char* unit = shape.channels > 0 ? (one ? "frame" : "frames") : (one ? "sample" : "samples");
    std::fprintf(out, "%" PRId64 " %s", offset, unit);
    if (shape.channels > 0 && shape.rate > 0)
        std::fprintf(out, " (%.6f s)", static_cast<double>(offset) / shape.rate);
    std::fputc('\n', out);
    if (std::isnan(correlation))
        return;
    print_label("Correlation:", out);
    std::fprintf(out, "%.4f\n", correlation);
}

void print_offset(const stream_offset& taken, std::FILE* out)
{
    std::fprintf(out, "Offset %" PRId64 " %s", taken.frames, unit(taken.frames, taken.in_frames));
    if (taken.searched && taken.found)
        std::fprintf(out, " (found at correlation %.4f)", taken.correlation);
    else if (taken.searched)
        std::fputs(" (none found)", out);
    if (taken.frames == 0) {
        std::fputs(": nothing is left out.\n", out);
        return;
    }
    const char* file = taken.frames > 0 ? "2nd" : "1st";
    uint64_t count = taken.frames < 0 ? 0 - static_cast<uint64_t>(taken.frames) : static_cast<uint64_t>(taken.frames);
    if (count == 1)
        std::fprintf(out, ": the first %s of the %s file is left out.\n", unit(1, taken.in_frames), file);
    else
        std::fprintf(out, ": the first %" PRIu64 " %s of the %s file are left out.\n", count,
                     unit(2, taken.in_frames), file);
}
