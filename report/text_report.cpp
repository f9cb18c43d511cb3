// The five lines of the report, the detailed report's lines and the line of the offset.
#include "report/text_report.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "report/sample_text.h"

namespace {

// Prints a NaN without the sign that 0.0 / 0.0 leaves on some processors.
double unsigned_nan(double value)
{
    return std::isnan(value) ? std::fabs(value) : value;
}

// Width of the labels, so that the values stand in one column.
constexpr int label_width = 21;

// "inf", "-inf" and "nan" alike on every system, else the value with three decimals (or as many
// as decimals says).
void print_fixed(double value, std::FILE* out, int decimals = 3)
{
    if (std::isnan(value))
        std::fputs("nan", out);
    else if (std::isinf(value))
        std::fputs(value > 0 ? "inf" : "-inf", out);
    else
        std::fprintf(out, "%.*f", decimals, value);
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

// "frame", "frames", "sample" or "samples".
const char* unit(int64_t count, bool in_frames)
{
    if (in_frames)
        return count == 1 || count == -1 ? "frame" : "frames";
    return count == 1 || count == -1 ? "sample" : "samples";
}

// The detailed report's lines of an offset (frames of shape, or samples when its channels are
// unknown), with its time where the shape gives a rate, and of the correlation at it unless that
// is NaN.
void print_detail_offset(int64_t offset, double correlation, const stream_shape& shape, std::FILE* out)
{
    print_label("Offset:", out);
    std::fprintf(out, "%" PRId64 " %s", offset, unit(offset, shape.channels > 0));
    if (shape.channels > 0 && shape.rate > 0)
        std::fprintf(out, " (%.6f s)", static_cast<double>(offset) / shape.rate);
    std::fputc('\n', out);
    if (std::isnan(correlation))
        return;
    print_label("Correlation:", out);
    std::fprintf(out, "%.4f\n", correlation);
}

// A sample value or a difference of a wide pair: its shortest fixed decimal; a float sample of
// -0 as 0, the value that it stands for.
void print_value(double value, std::FILE* out)
{
    char text[sample_text_size];
    write_sample_value(value == 0.0 ? 0.0 : value, text);
    std::fputs(text, out);
}

// The five lines of a wide pair: the maxima as exact values, the root mean square error with six
// decimals, for errors that may lie far below a 16-bit step.
void print_wide_figures(const comparison& result, std::FILE* out)
{
    std::fputs("Max. abs. value in the 1st file: ", out);
    print_value(result.exact.max_abs_first, out);
    std::fputs("\nMax. abs. value in the 2nd file: ", out);
    print_value(result.exact.max_abs_second, out);
    std::fputs("\nMax. error: ", out);
    print_value(result.exact.max_error, out);
    std::fprintf(out, "\nMean square error: %g\n", unsigned_nan(result.mean_square));
    std::fprintf(out, "Root mean square error: %10.6f\n", unsigned_nan(result.root_mean_square));
}

// The maxima of a channel: "max. abs. A and B, max. error E", of 16-bit samples or exact values.
void print_channel_maxima(const channel_figures& f, bool wide, std::FILE* out)
{
    if (!wide) {
        std::fprintf(out, "max. abs. %" PRId32 " and %" PRId32 ", max. error %" PRId32, f.max_abs_first,
                     f.max_abs_second, f.max_error);
        return;
    }
    std::fputs("max. abs. ", out);
    print_value(f.exact_max_abs_first, out);
    std::fputs(" and ", out);
    print_value(f.exact_max_abs_second, out);
    std::fputs(", max. error ", out);
    print_value(f.exact_max_error, out);
}

} // namespace

void print_figures(const comparison& result, std::FILE* out)
{
    if (result.wide) {
        print_wide_figures(result, out);
        return;
    }
    std::fprintf(out, "Max. abs. value in the 1st file: %" PRId32 "\n", result.max_abs_first);
    std::fprintf(out, "Max. abs. value in the 2nd file: %" PRId32 "\n", result.max_abs_second);
    std::fprintf(out, "Max. error: %" PRId32 "\n", result.max_error);
    std::fprintf(out, "Mean square error: %g\n", unsigned_nan(result.mean_square));
    std::fprintf(out, "Root mean square error: %10.3f\n", unsigned_nan(result.root_mean_square));
}

void print_detail(const comparison& result, std::FILE* out)
{
    const detail_figures& figures = result.detail;
    const stream_shape& shape = result.shape;
    print_label("Differing positions:", out);
    double percent = result.compared > 0
        ? 100.0 * static_cast<double>(figures.differing) / static_cast<double>(result.compared) : 0.0;
    std::fprintf(out, "%" PRId64 " of %" PRId64 " (%.3f%%)\n", figures.differing, result.compared, percent);
    print_label("First difference:", out);
    print_position(figures.first_difference, shape, out);
    std::fputc('\n', out);
    print_label("Last difference:", out);
    print_position(figures.last_difference, shape, out);
    std::fputc('\n', out);
    print_label("Max. error at:", out);
    print_position(result.max_error_at, shape, out);
    if (result.max_error_at >= 0 && result.wide) {
        std::fputs(": ", out);
        print_value(figures.exact_error_first, out);
        std::fputs(" and ", out);
        print_value(figures.exact_error_second, out);
    } else if (result.max_error_at >= 0) {
        std::fprintf(out, ": %" PRId32 " and %" PRId32, figures.max_error_first, figures.max_error_second);
    }
    std::fputc('\n', out);
    print_label("SNR:", out);
    print_db(result.snr_db, out);
    std::fputc('\n', out);
    print_label("PSNR:", out);
    print_db(result.psnr_db, out);
    std::fputc('\n', out);
    if (result.diff_clipped >= 0) {
        print_label("Clipped differences:", out);
        std::fprintf(out, "%" PRId64 "\n", result.diff_clipped);
    }
    for (int c = 0; c < figures.channels; ++c) {
        const channel_figures& f = figures.per_channel[c];
        std::fprintf(out, "Channel %d: ", c + 1);
        print_channel_maxima(f, result.wide, out);
        if (result.wide ? f.exact_max_error > 0.0 : f.max_error > 0)
            std::fprintf(out, " at frame %" PRId64, f.max_error_frame);
        std::fputs(", RMS error ", out);
        // A wide pair's with six decimals, as its root mean square error.
        print_fixed(f.root_mean_square, out, result.wide ? 6 : 3);
        std::fputs(", SNR ", out);
        print_db(f.snr_db, out);
        std::fprintf(out, ", differing %" PRId64 "\n", f.differing);
    }
    if (result.shifted)
        print_detail_offset(result.offset.frames, result.correlation, shape, out);
}

void print_offset(const stream_offset& taken, int first_channels, int second_channels, std::FILE* out)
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
    // The offset counts the first file's frames: of a second file whose frames are others (or
    // which declares none) the line counts the samples left out, at most 2^63 x 65535.
    if (taken.frames > 0 && taken.in_frames && second_channels != first_channels) {
        __extension__ typedef unsigned __int128 wide;
        wide samples = static_cast<wide>(count) * static_cast<unsigned>(first_channels);
        char digits[48];
        char* start = digits + sizeof digits - 1;
        *start = 0;
        do {
            *--start = static_cast<char>('0' + static_cast<int>(samples % 10));
            samples /= 10;
        } while (samples != 0);
        if (std::strcmp(start, "1") == 0)
            std::fprintf(out, ": the first sample of the %s file is left out.\n", file);
        else
            std::fprintf(out, ": the first %s samples of the %s file are left out.\n", start, file);
        return;
    }
    if (count == 1)
        std::fprintf(out, ": the first %s of the %s file is left out.\n", unit(1, taken.in_frames), file);
    else
        std::fprintf(out, ": the first %" PRIu64 " %s of the %s file are left out.\n", count,
                     unit(2, taken.in_frames), file);
}
