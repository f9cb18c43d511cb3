// The --plot picture as SVG text: a title and the five figures, a legend, then three lanes on one
// time axis (the envelope of each file and the largest difference on a logarithmic scale).
#include "report/plot_svg.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "report/json_report.h"
#include "report/sample_text.h"
#include "report/svg_text.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"

namespace {

// Where things stand, in pixels from the top left corner. Column c of the lanes is the pixel
// column plot_left + c.
constexpr int plot_left = 120;
constexpr int plot_right = plot_left + plot_columns;

struct lane_box {
    int top;
    int height; // rows top to top + height - 1 hold the data
    int bottom() const { return top + height; }
};
constexpr lane_box first_lane{84, 100};
constexpr lane_box second_lane{200, 100};
constexpr lane_box error_lane{316, 116};

// Dark inks that stay apart in grey too, and light lines behind them.
constexpr char first_ink[] = "#1f4e8c";
constexpr char second_ink[] = "#2e6b30";
constexpr char error_ink[] = "#a31515";
constexpr char text_ink[] = "#111111";
constexpr char grid_ink[] = "#e2e2e2";
constexpr char zero_ink[] = "#b8b8b8";
constexpr char frame_ink[] = "#666666";

// The error scale: a difference e >= 1 at 1 + log2(e) of 17 steps, log2 taken as the exponent
// and a linear fraction between powers of two (whole numbers only: the same on every system).
constexpr int scale_fraction_bits = 12;
constexpr int64_t error_scale_top = int64_t{17} << scale_fraction_bits;

// The row of value (-32768 to 32767) in a lane: 32767 at the top row, -32768 at the bottom one.
int value_row(const lane_box& lane, int value)
{
    return lane.top + static_cast<int>(int64_t{32767 - value} * (lane.height - 1) / 65535);
}

// The column whose data a pixel column shows: its own when it holds positions; when none falls
// in it (fewer positions than columns), the one of the position whose span covers it; -1 when
// no position was taken there at all.
struct column_sources {
    int source[plot_columns];
};

void find_sources(const comparison& result, column_sources& sources)
{
    int previous = -1;
    for (int c = 0; c < plot_columns; ++c) {
        const run_extremes& e = result.plot.columns[c];
        const real_extremes& r = result.plot.real_columns[c];
        bool holds_positions = column_start(c, plot_columns, result.compared)
            < column_start(c + 1, plot_columns, result.compared);
        if (result.wide ? r.min_first <= r.max_first : e.min_first <= e.max_first)
            previous = c;
        else if (holds_positions)
            previous = -1;
        sources.source[c] = previous;
    }
}

// Adds the steps of one edge of a filled shape over columns from..to (either way round): for each
// column its row, a vertical move where the row changes and a horizontal one across the column.
template <typename Row>
void add_edge(svg_text& svg, int from, int to, int& current_row, Row row_of)
{
    int step = from <= to ? 1 : -1;
    int run = 0;
    for (int c = from;; c += step) {
        int row = row_of(c);
        if (row != current_row) {
            if (run != 0)
                svg.addf("h%d", run);
            svg.addf("V%d", row);
            current_row = row;
            run = 0;
        }
        run += step;
        if (c == to)
            break;
    }
    if (run != 0)
        svg.addf("h%d", run);
}

// Calls draw(from, to) for each run of columns that have a source.
template <typename Draw>
void for_each_run(const column_sources& sources, Draw draw)
{
    for (int c = 0; c < plot_columns;) {
        if (sources.source[c] < 0) {
            ++c;
            continue;
        }
        int end = c;
        while (end + 1 < plot_columns && sources.source[end + 1] >= 0)
            ++end;
        draw(c, end);
        c = end + 1;
    }
}

// The value of a lane's rows that an exact value falls on: the whole number at or below it, or
// the lane's edge beyond it.
int lane_value(double value)
{
    if (value >= 32767.0)
        return 32767;
    if (value <= -32768.0)
        return -32768;
    return static_cast<int>(std::floor(value));
}

// The envelope of one file: from the greatest to the least sample of each column, one row at
// least, reaching to the column before it where the two do not meet, as the signal passes
// between them: a trace without gaps.
void add_envelope(svg_text& svg, const comparison& result, const column_sources& sources, const lane_box& lane,
                  bool first, const char* ink)
{
    const plot_figures& figures = result.plot;
    auto low = [&](int c) -> int {
        if (result.wide) {
            const real_extremes& r = figures.real_columns[sources.source[c]];
            return lane_value(first ? r.min_first : r.min_second);
        }
        const run_extremes& e = figures.columns[sources.source[c]];
        return first ? e.min_first : e.min_second;
    };
    auto high = [&](int c) -> int {
        if (result.wide) {
            const real_extremes& r = figures.real_columns[sources.source[c]];
            return lane_value(first ? r.max_first : r.max_second);
        }
        const run_extremes& e = figures.columns[sources.source[c]];
        return first ? e.max_first : e.max_second;
    };
    auto joined = [&](int c) { return c > 0 && sources.source[c - 1] >= 0; };
    auto top_row = [&](int c) { return value_row(lane, joined(c) ? std::max(high(c), low(c - 1)) : high(c)); };
    auto bottom_row = [&](int c) { return value_row(lane, joined(c) ? std::min(low(c), high(c - 1)) : low(c)) + 1; };
    svg.addf("<path fill=\"%s\" d=\"", ink);
    for_each_run(sources, [&](int from, int to) {
        int row = top_row(from);
        svg.addf("M%d %d", plot_left + from, row);
        add_edge(svg, from, to, row, top_row);
        add_edge(svg, to, from, row, bottom_row);
        svg.add("z");
    });
    svg.add("\"/>\n");
}

int error_row(uint32_t error)
{
    return error_lane.bottom() - error_bar_height(error, error_lane.height);
}

int error_row(double error, const error_scale& scale)
{
    return error_lane.bottom() - error_bar_height(error, error_lane.height, scale);
}

// The bars of the largest difference of each column, up from the lane's bottom: on scale for a
// wide pair.
void add_error_bars(svg_text& svg, const comparison& result, const column_sources& sources, const error_scale& scale)
{
    const plot_figures& figures = result.plot;
    auto row_of = [&](int c) {
        if (result.wide)
            return error_row(figures.real_columns[sources.source[c]].max_error, scale);
        return error_row(figures.columns[sources.source[c]].max_error);
    };
    svg.addf("<path fill=\"%s\" d=\"", error_ink);
    for_each_run(sources, [&](int from, int to) {
        int row = error_lane.bottom();
        svg.addf("M%d %d", plot_left + from, row);
        add_edge(svg, from, to, row, row_of);
        if (row != error_lane.bottom())
            svg.addf("V%d", error_lane.bottom());
        svg.add("z");
    });
    svg.add("\"/>\n");
}

// The column that position falls in.
int column_of(int64_t position, int64_t compared)
{
    int low = 0;
    int high = plot_columns - 1;
    while (low < high) {
        int middle = (low + high + 1) / 2;
        if (column_start(middle, plot_columns, compared) <= position)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// The time axis: ticks every step of the unit (seconds, or positions when no rate is known),
// step = mantissa x 10^exponent, at most ten steps over the compared positions.
struct axis_step {
    int64_t mantissa = 1;
    int exponent = 0;
};

// 10^n as a double, exact for n up to 22; 10^-n as the division of 1 by it.
double power_of_ten(int n)
{
    double p = 1.0;
    for (int i = 0; i < (n < 0 ? -n : n); ++i)
        p *= 10.0;
    return n < 0 ? 1.0 / p : p;
}

axis_step choose_step(double span, bool seconds)
{
    static const int64_t mantissas[] = {1, 2, 5};
    for (int exponent = seconds ? -9 : 0; exponent < 18; ++exponent)
        for (int64_t m : mantissas)
            if (span <= 10.0 * (static_cast<double>(m) * power_of_ten(exponent)))
                return {m, exponent};
    return {1, 18};
}

// Writes n x 10^exponent in decimal, with as many decimals as a negative exponent asks.
void format_tick(char* text, std::size_t size, uint64_t n, int exponent)
{
    if (exponent >= 0) {
        for (int i = 0; i < exponent; ++i)
            n *= 10;
        std::snprintf(text, size, "%" PRIu64, n);
        return;
    }
    uint64_t scale = 1;
    for (int i = 0; i < -exponent; ++i)
        scale *= 10;
    std::snprintf(text, size, "%" PRIu64 ".%0*" PRIu64, n / scale, -exponent, n % scale);
}

// The gridlines and labels of the time axis under the lanes.
void add_time_axis(svg_text& svg, const comparison& result)
{
    uint32_t rate = result.shape.rate;
    bool seconds = rate > 0;
    int channels = result.shape.channels > 0 ? result.shape.channels : 1;
    // Positions in one unit of the axis.
    double per_unit = seconds ? static_cast<double>(channels) * static_cast<double>(rate) : 1.0;
    if (result.compared > 0) {
        double span = static_cast<double>(result.compared) / per_unit;
        axis_step step = choose_step(span, seconds);
        double step_units = static_cast<double>(step.mantissa) * power_of_ten(step.exponent);
        // The columns of the ticks, gathered first: the grid goes behind every lane.
        int tick_columns[12];
        uint64_t tick_values[12];
        int ticks = 0;
        for (uint64_t i = 0; ticks < 12; ++i) {
            double at = static_cast<double>(i) * step_units;
            if (at > span)
                break;
            double column = at * per_unit / static_cast<double>(result.compared) * plot_columns;
            tick_columns[ticks] = column >= plot_columns ? plot_columns : static_cast<int>(column);
            tick_values[ticks] = i * static_cast<uint64_t>(step.mantissa);
            ++ticks;
        }
        svg.addf("<path fill=\"%s\" d=\"", grid_ink);
        for (const lane_box& lane : {first_lane, second_lane, error_lane})
            for (int t = 0; t < ticks; ++t)
                if (tick_columns[t] < plot_columns)
                    svg.addf("M%d %dv%dh1v-%dz", plot_left + tick_columns[t], lane.top, lane.height, lane.height);
        svg.add("\"/>\n");
        svg.addf("<path fill=\"%s\" d=\"", frame_ink);
        for (int t = 0; t < ticks; ++t)
            svg.addf("M%d %dv5h1v-5z", plot_left + tick_columns[t], error_lane.bottom() + 1);
        svg.add("\"/>\n<g text-anchor=\"middle\">\n");
        for (int t = 0; t < ticks; ++t) {
            char text[64];
            format_tick(text, sizeof text, tick_values[t], step.exponent);
            svg.addf("<text x=\"%d\" y=\"%d\">%s</text>\n", plot_left + tick_columns[t], error_lane.bottom() + 18, text);
        }
        svg.add("</g>\n");
    }
    if (seconds)
        svg.addf("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">time in seconds (%" PRIu32 " Hz, %d channel%s)</text>\n",
                 (plot_left + plot_right) / 2, error_lane.bottom() + 38, rate, channels, channels == 1 ? "" : "s");
    else
        svg.addf("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">position in samples (no sample rate known)</text>\n",
                 (plot_left + plot_right) / 2, error_lane.bottom() + 38);
}

// A lane's frame, name and value labels; the frame lies just outside the rows of the data.
void add_lane_frame(svg_text& svg, const lane_box& lane, const char* name, const char* note)
{
    svg.addf("<rect x=\"%d.5\" y=\"%d.5\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"%s\"/>\n", plot_left - 1,
             lane.top - 1, plot_columns + 1, lane.height + 1, frame_ink);
    svg.addf("<text x=\"8\" y=\"%d\" font-weight=\"bold\" font-size=\"12\">%s</text>\n", lane.top + 13, name);
    svg.addf("<text x=\"8\" y=\"%d\" font-size=\"10\">%s</text>\n", lane.top + 27, note);
}

void add_envelope_lane(svg_text& svg, const lane_box& lane, const char* name, const sound_file& file, bool empty)
{
    add_lane_frame(svg, lane, name, file.info().type);
    svg.addf("<path fill=\"%s\" d=\"M%d %dh%dv1h-%dz\"/>\n", zero_ink, plot_left, value_row(lane, 0), plot_columns,
             plot_columns);
    svg.addf("<g text-anchor=\"end\" font-size=\"10\">\n"
             "<text x=\"%d\" y=\"%d\">32767</text>\n<text x=\"%d\" y=\"%d\">0</text>\n"
             "<text x=\"%d\" y=\"%d\">-32768</text>\n</g>\n",
             plot_left - 5, lane.top + 8, plot_left - 5, value_row(lane, 0) + 4, plot_left - 5, lane.bottom() - 1);
    if (empty)
        svg.addf("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">no samples</text>\n", (plot_left + plot_right) / 2,
                 lane.top + lane.height / 2 - 6);
}

// The powers of ten marked on the error scale of a wide pair: 10^k for every k that is a multiple
// of stride, from the top of the scale down to its bottom, with stride the least of 1, 2, 5, 10,
// 20, ... that sets the marks 12 rows apart or more.
struct scale_marks {
    int count = 0;
    int exponents[16];
};

// Whether marks stride decades apart stand 12 rows apart or more on scale: a decade spans
// log2(10) steps, taken as 3321928 / 10^6, of (height - 1) / steps rows each.
bool marks_apart(int64_t stride, const error_scale& scale)
{
    return stride * 3321928 * (error_lane.height - 1) >= int64_t{12} * 1000000 * scale.steps;
}

scale_marks marks_of(const error_scale& scale)
{
    int stride = 1;
    for (int base = 1; !marks_apart(stride, scale); base *= 10)
        for (int s : {base, 2 * base, 5 * base})
            if (!marks_apart(stride, scale))
                stride = s;
    double top = std::ldexp(1.0, scale.bottom + scale.steps - 1);
    double bottom = std::ldexp(1.0, scale.bottom);
    // At most 2^1025 on a scale (see wide_error_scale): 10^308 or less.
    int k = 0;
    while (k + stride <= 308 && power_of_ten(k + stride) <= top)
        k += stride;
    scale_marks marks;
    for (; marks.count < 16 && power_of_ten(k) >= bottom; k -= stride)
        marks.exponents[marks.count++] = k;
    return marks;
}

// The text of 10^k: its decimals from 10^-6 to 10^6, else "1e<k>".
void power_of_ten_text(char* text, std::size_t size, int k)
{
    if (k >= 0 && k <= 6)
        std::snprintf(text, size, "1%.*s", k, "000000");
    else if (k < 0 && k >= -6)
        std::snprintf(text, size, "0.%.*s1", -k - 1, "00000");
    else
        std::snprintf(text, size, "1e%d", k);
}

// The error lane's frame, its marks of powers of ten and their labels: 1 to 10000 for a 16-bit
// pair, or those of marks_of on the scale of a wide pair, null for a 16-bit one.
void add_error_lane_frame(svg_text& svg, bool empty, const error_scale* wide)
{
    add_lane_frame(svg, error_lane, "|a \xe2\x88\x92 b|", "per column,");
    svg.addf("<text x=\"8\" y=\"%d\" font-size=\"10\">log scale</text>\n", error_lane.top + 39);
    if (wide) {
        scale_marks marks = marks_of(*wide);
        svg.addf("<path fill=\"%s\" d=\"", grid_ink);
        for (int m = 0; m < marks.count; ++m)
            svg.addf("M%d %dh%dv1h-%dz", plot_left, error_row(power_of_ten(marks.exponents[m]), *wide), plot_columns,
                     plot_columns);
        svg.add("\"/>\n<g text-anchor=\"end\" font-size=\"10\">\n");
        for (int m = 0; m < marks.count; ++m) {
            char text[32];
            power_of_ten_text(text, sizeof text, marks.exponents[m]);
            svg.addf("<text x=\"%d\" y=\"%d\">%s</text>\n", plot_left - 5,
                     error_row(power_of_ten(marks.exponents[m]), *wide) + 4, text);
        }
        svg.add("</g>\n");
    } else {
        static const uint32_t marks[] = {1, 10, 100, 1000, 10000};
        svg.addf("<path fill=\"%s\" d=\"", grid_ink);
        for (uint32_t mark : marks)
            svg.addf("M%d %dh%dv1h-%dz", plot_left, error_row(mark), plot_columns, plot_columns);
        svg.add("\"/>\n<g text-anchor=\"end\" font-size=\"10\">\n");
        for (uint32_t mark : marks)
            svg.addf("<text x=\"%d\" y=\"%d\">%" PRIu32 "</text>\n", plot_left - 5, error_row(mark) + 4, mark);
        svg.add("</g>\n");
    }
    if (empty)
        svg.addf("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">no samples</text>\n", (plot_left + plot_right) / 2,
                 error_lane.top + error_lane.height / 2);
}

// The --max-error line: a difference above the limit reaches over it. On the scale of a wide
// pair, wide; null for a 16-bit one.
void add_limit_line(svg_text& svg, const tolerance& limit, const error_scale* wide)
{
    uint32_t value = limit.limit >= 65535.0 ? 65535u : static_cast<uint32_t>(limit.limit);
    int row = (wide ? error_row(limit.limit, *wide) : error_row(value)) - 1;
    svg.addf("<path d=\"M%d %d.5h%d\" stroke=\"%s\" stroke-dasharray=\"6 4\"/>\n", plot_left, row, plot_columns, text_ink);
    svg.addf("<text x=\"%d\" y=\"%d\" font-size=\"10\">limit ", plot_right + 6, row + 4);
    svg.add_escaped(limit.text ? limit.text : "");
    svg.add("</text>\n");
}

// The mark over the first column of the largest difference, and its size and place.
void add_max_error_mark(svg_text& svg, const comparison& result)
{
    int x = plot_left + column_of(result.max_error_at, result.compared);
    svg.addf("<path d=\"M%d %dh9l-4.5 8z\" fill=\"%s\"/>\n", x - 4, error_lane.top + 1, text_ink);
    char place[96];
    if (result.shape.rate > 0) {
        int64_t frame = result.max_error_at / (result.shape.channels > 0 ? result.shape.channels : 1);
        std::snprintf(place, sizeof place, "%.3f s", static_cast<double>(frame) / result.shape.rate);
    } else {
        std::snprintf(place, sizeof place, "position %" PRId64, result.max_error_at);
    }
    bool left_side = x > plot_left + plot_columns * 3 / 4;
    if (result.wide) {
        svg.addf("<text x=\"%d\" y=\"%d\" text-anchor=\"%s\" stroke=\"#ffffff\" stroke-width=\"3\" "
                 "paint-order=\"stroke\">max. error ",
                 left_side ? x - 8 : x + 8, error_lane.top + 11, left_side ? "end" : "start");
        svg.add(sample_value_text(result.exact.max_error).c_str());
        svg.addf(" at %s</text>\n", place);
        return;
    }
    svg.addf("<text x=\"%d\" y=\"%d\" text-anchor=\"%s\" stroke=\"#ffffff\" stroke-width=\"3\" "
             "paint-order=\"stroke\">max. error %" PRIu32 " at %s</text>\n",
             left_side ? x - 8 : x + 8, error_lane.top + 11, left_side ? "end" : "start",
             static_cast<uint32_t>(result.max_error), place);
}

// The legend row: a sample of each ink and what it stands for.
void add_legend(svg_text& svg, bool limit)
{
    constexpr int row = 62;
    struct entry {
        int x;
        const char* ink; // a square of this ink, or null for the mark of the largest error
        const char* text;
    };
    const entry entries[] = {
        {8, first_ink, "1st file: lowest to highest sample"},
        {236, second_ink, "2nd file: the same"},
        {364, error_ink, "largest |a \xe2\x88\x92 b| per column"},
        {544, nullptr, "the largest error"},
    };
    for (const entry& e : entries) {
        if (e.ink)
            svg.addf("<rect x=\"%d\" y=\"%d\" width=\"10\" height=\"10\" fill=\"%s\"/>\n", e.x, row - 9, e.ink);
        else
            svg.addf("<path d=\"M%d %dh9l-4.5 8z\"/>\n", e.x, row - 8);
        svg.addf("<text x=\"%d\" y=\"%d\">%s</text>\n", e.x + 14, row, e.text);
    }
    if (limit)
        svg.addf("<path d=\"M668 %d.5h24\" stroke=\"%s\" stroke-dasharray=\"6 4\"/>\n"
                 "<text x=\"698\" y=\"%d\">the --max-error limit</text>\n",
                 row - 5, text_ink, row);
}

// The name of a file as XML text: made valid UTF-8 first.
void add_name(svg_text& svg, const sound_file& file)
{
    bool valid = true;
    svg.add_escaped(valid_utf8(file.path.get(), valid));
}

// The title: both names, formats and lengths.
void add_title(svg_text& svg, const plot_labels& labels)
{
    add_name(svg, *labels.first);
    svg.addf(" (%s, %" PRId64 " samples) against ", labels.first->info().type, labels.first->info().length);
    add_name(svg, *labels.second);
    svg.addf(" (%s, %" PRId64 " samples)", labels.second->info().type, labels.second->info().length);
}

// The five figures of a wide pair, the maxima as the text report prints them: each value's
// shortest decimal, which may be longer than a piece of addf.
void add_wide_figures(svg_text& svg, const comparison& result)
{
    svg.add("<text x=\"8\" y=\"41\" font-size=\"12\">Max. abs. value in the 1st file: ");
    svg.add(sample_value_text(result.exact.max_abs_first).c_str());
    svg.add(", in the 2nd file: ");
    svg.add(sample_value_text(result.exact.max_abs_second).c_str());
    svg.add(" \xc2\xb7 Max. error: ");
    svg.add(sample_value_text(result.exact.max_error).c_str());
    svg.addf(" \xc2\xb7 Mean square error: %g \xc2\xb7 Root mean square error: %.6f</text>\n", result.mean_square,
             result.root_mean_square);
}

void add_picture(svg_text& svg, const comparison& result, const plot_labels& labels)
{
    bool empty = result.compared == 0;
    svg.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg.addf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
             "font-family=\"sans-serif\" font-size=\"11\" fill=\"%s\" shape-rendering=\"crispEdges\">\n",
             plot_width, plot_height, plot_width, plot_height, text_ink);
    svg.add("<title>");
    add_title(svg, labels);
    svg.add("</title>\n");
    svg.addf("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", plot_width, plot_height);
    svg.add("<text x=\"8\" y=\"21\" font-size=\"14\" font-weight=\"bold\">");
    add_title(svg, labels);
    svg.add("</text>\n");
    if (empty)
        svg.add("<text x=\"8\" y=\"41\" font-size=\"12\">Both files are empty: there are no samples to compare.</text>\n");
    else if (result.wide)
        add_wide_figures(svg, result);
    else
        svg.addf("<text x=\"8\" y=\"41\" font-size=\"12\">Max. abs. value in the 1st file: %" PRId32
                 ", in the 2nd file: %" PRId32 " \xc2\xb7 Max. error: %" PRId32 " \xc2\xb7 Mean square error: %g"
                 " \xc2\xb7 Root mean square error: %.3f</text>\n",
                 result.max_abs_first, result.max_abs_second, result.max_error, result.mean_square,
                 result.root_mean_square);
    add_legend(svg, labels.max_error_limit.given);
    if (!empty)
        svg.addf("<text x=\"%d\" y=\"62\" text-anchor=\"end\">%" PRId64 " positions in %d columns</text>\n",
                 plot_width - 8, result.compared, plot_columns);

    // Behind the data: the time grid and each lane's frame, zero line and scale.
    add_time_axis(svg, result);
    add_envelope_lane(svg, first_lane, "1st file", *labels.first, empty);
    add_envelope_lane(svg, second_lane, "2nd file", *labels.second, empty);
    error_scale scale;
    if (result.wide) {
        double largest = 0.0;
        for (const real_extremes& r : result.plot.real_columns)
            largest = std::max(largest, r.max_error);
        scale = wide_error_scale(result.plot.least_error, largest);
    }
    const error_scale* wide = result.wide ? &scale : nullptr;
    add_error_lane_frame(svg, empty, wide);
    if (!empty) {
        column_sources sources;
        find_sources(result, sources);
        add_envelope(svg, result, sources, first_lane, true, first_ink);
        add_envelope(svg, result, sources, second_lane, false, second_ink);
        add_error_bars(svg, result, sources, scale);
        if (result.max_error_at >= 0)
            add_max_error_mark(svg, result);
    }
    if (labels.max_error_limit.given)
        add_limit_line(svg, labels.max_error_limit, wide);
    svg.add("</svg>\n");
}

} // namespace

int error_bar_height(uint32_t error, int height)
{
    if (error == 0)
        return 0;
    int exponent = std::bit_width(error) - 1;
    int64_t fraction = (int64_t{error} - (int64_t{1} << exponent)) << scale_fraction_bits >> exponent;
    int64_t level = (int64_t{exponent + 1} << scale_fraction_bits) + fraction;
    return static_cast<int>(level * (height - 1) / error_scale_top);
}

namespace {

// The exponent of a finite e above 0: e lies in [2^exponent, 2^(exponent + 1)).
int exponent_of(double e)
{
    int k = 0;
    std::frexp(e, &k);
    return k - 1;
}

} // namespace

error_scale wide_error_scale(double least_error, double max_error)
{
    error_scale scale;
    if (least_error > 0.0 && std::isfinite(least_error))
        scale.bottom = std::min(0, exponent_of(least_error));
    int top = 16;
    if (max_error > 0.0)
        top = std::max(top, std::isfinite(max_error) ? exponent_of(max_error) + 1 : 1025);
    scale.steps = top - scale.bottom + 1;
    return scale;
}

int error_bar_height(double error, int height, const error_scale& scale)
{
    if (!(error > 0.0))
        return 0;
    int64_t top = int64_t{scale.steps} << scale_fraction_bits;
    int64_t level = top;
    if (std::isfinite(error)) {
        // e = m x 2^k with m in [0.5, 1): exponent k - 1 and fraction 2m - 1, both exact.
        int k = 0;
        double m = std::frexp(error, &k);
        auto fraction = static_cast<int64_t>((2.0 * m - 1.0) * (1 << scale_fraction_bits));
        level = int64_t{k - scale.bottom} * (int64_t{1} << scale_fraction_bits) + fraction;
    }
    level = std::clamp<int64_t>(level, 0, top);
    // A scale of many steps sets the least differences below one row: they still show.
    return std::max(height > 1 ? 1 : 0, static_cast<int>(level * (height - 1) / top));
}

int write_plot(const comparison& result, const plot_labels& labels, safe_output& output)
{
    svg_text svg(output);
    try {
        add_picture(svg, result, labels);
    } catch (const std::bad_alloc&) {
        // The names made valid UTF-8 are the only text that takes memory.
        report_error(messages::no_memory, nullptr);
        return 0;
    }
    return svg.ok ? 1 : 0;
}
