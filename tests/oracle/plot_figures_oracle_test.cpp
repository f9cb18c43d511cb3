// The figures of the --plot picture against plain code, one position at a time: the extremes of a
// run on each copy of the vector loops, the column of each position, and the columns that the
// sink gathers from passes of every size, of 16-bit samples and of the exact values of wide ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "compare/plot_figures.h"
#include "tests/oracle/each_vector_code.h"
#include "tests/support/random.h"

// Found by the tests' lookup next to run_extremes, in the global namespace.
inline bool operator==(const run_extremes& a, const run_extremes& b)
{
    return a.min_first == b.min_first && a.max_first == b.max_first && a.min_second == b.min_second
        && a.max_second == b.max_second && a.max_error == b.max_error;
}

inline bool operator==(const real_extremes& a, const real_extremes& b)
{
    return a.min_first == b.min_first && a.max_first == b.max_first && a.min_second == b.min_second
        && a.max_second == b.max_second && a.max_error == b.max_error;
}

inline std::ostream& operator<<(std::ostream& out, const real_extremes& e)
{
    return out << "{" << e.min_first << ", " << e.max_first << ", " << e.min_second << ", " << e.max_second << ", "
               << e.max_error << "}";
}

inline std::ostream& operator<<(std::ostream& out, const run_extremes& e)
{
    return out << "{" << e.min_first << ", " << e.max_first << ", " << e.min_second << ", " << e.max_second << ", "
               << e.max_error << "}";
}

namespace {

void plain_extremes(const int16_t* first, const int16_t* second, int count, run_extremes& e)
{
    for (int i = 0; i < count; ++i) {
        e.min_first = std::min(e.min_first, first[i]);
        e.max_first = std::max(e.max_first, first[i]);
        e.min_second = std::min(e.min_second, second[i]);
        e.max_second = std::max(e.max_second, second[i]);
        e.max_error = std::max<uint16_t>(e.max_error, static_cast<uint16_t>(std::abs(int32_t{first[i]} - second[i])));
    }
}

class plot_extremes : public on_each_vector_code {};

TEST_P(plot_extremes, match_the_plain_loop)
{
    splitmix64 random(0x706c6f74);
    // Samples of small noise, of the whole range, and the extremes that give |a - b| = 65535 in
    // one lane and 65534 or 1 elsewhere; every length around the vector widths and a pass.
    for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 4095, 4096}) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<int16_t> a(static_cast<std::size_t>(count) + 1);
            std::vector<int16_t> b(a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                int span = kind == 0 ? 4 : 32767;
                a[i] = static_cast<int16_t>(random.between(-span - (kind > 0), span));
                b[i] = static_cast<int16_t>(random.between(-span - (kind > 0), span));
                if (kind == 2) {
                    a[i] = random.between(0, 1) ? 32767 : -32768;
                    b[i] = random.between(0, 1) ? 32767 : -32767;
                }
            }
            if (kind == 2 && count > 0) {
                std::size_t at = static_cast<std::size_t>(random.between(0, count - 1));
                a[at] = 32767;
                b[at] = -32768;
            }
            // A start from an earlier run, and the empty start.
            for (bool fresh : {true, false}) {
                run_extremes fast;
                if (!fresh)
                    fast = {-3, 2, -1, 5, 6};
                run_extremes plain = fast;
                add_run_extremes(a.data() + 1, b.data() + 1, count, fast);
                plain_extremes(a.data() + 1, b.data() + 1, count, plain);
                EXPECT_EQ(fast, plain) << "count " << count << ", kind " << kind;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(each_code, plot_extremes, every_vector_code, vector_code_param_name);

// position * columns / compared in 128 bits.
int64_t plain_column(int64_t position, int columns, int64_t compared)
{
    __extension__ typedef unsigned __int128 wide;
    return static_cast<int64_t>(static_cast<wide>(position) * static_cast<wide>(columns) / static_cast<wide>(compared));
}

TEST(plot_columns, each_position_falls_in_column_floor_of_p_times_width_by_compared)
{
    // column_start(c) is the least position in column c or after it (a column holds none when
    // there are fewer positions than columns): the position before it lies before column c.
    for (int64_t compared : {int64_t{1}, int64_t{2}, int64_t{999}, int64_t{1000}, int64_t{1001}, int64_t{3000},
                             int64_t{1000003}, int64_t{1} << 40, (int64_t{1} << 62) + 12345, INT64_MAX}) {
        for (int c = 0; c <= plot_columns; ++c) {
            int64_t start = column_start(c, plot_columns, compared);
            ASSERT_GE(start, 0) << compared;
            if (c == plot_columns) {
                EXPECT_EQ(start, compared);
                continue;
            }
            if (start < compared) {
                EXPECT_GE(plain_column(start, plot_columns, compared), c) << compared << " column " << c;
                if (compared >= plot_columns) {
                    EXPECT_EQ(plain_column(start, plot_columns, compared), c) << compared << " column " << c;
                }
            }
            if (start > 0) {
                EXPECT_LT(plain_column(start - 1, plot_columns, compared), c) << compared << " column " << c;
            }
        }
    }
}

TEST(plot_columns, the_sink_gathers_every_position_into_its_column)
{
    splitmix64 random(0x73696e6b);
    // Fewer positions than columns, as many, a few more, and columns across many passes; passes
    // of the comparison loop's size and of odd sizes.
    for (int64_t compared : {int64_t{1}, int64_t{3}, int64_t{999}, int64_t{1000}, int64_t{1001}, int64_t{20000},
                             int64_t{1000003}}) {
        for (int pass : {4096, 1, 333}) {
            if (pass == 1 && compared > 20000)
                continue;
            std::vector<int16_t> a(static_cast<std::size_t>(compared));
            std::vector<int16_t> b(a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                a[i] = static_cast<int16_t>(random.between(-32768, 32767));
                b[i] = static_cast<int16_t>(random.between(0, 7) == 0 ? random.between(-32768, 32767) : a[i]);
            }
            plot_figures figures;
            plot_sink sink(figures, compared, true);
            for (int64_t start = 0; start < compared; start += pass) {
                int count = static_cast<int>(std::min<int64_t>(pass, compared - start));
                ASSERT_EQ(sink.take(a.data() + start, b.data() + start, count, start), 1);
            }
            std::vector<run_extremes> plain(plot_columns);
            uint16_t max_error = 0;
            int64_t max_error_at = -1;
            for (int64_t p = 0; p < compared; ++p) {
                auto i = static_cast<std::size_t>(p);
                plain_extremes(&a[i], &b[i], 1, plain[static_cast<std::size_t>(plain_column(p, plot_columns, compared))]);
                auto d = static_cast<uint16_t>(std::abs(int32_t{a[i]} - b[i]));
                if (d > max_error) {
                    max_error = d;
                    max_error_at = p;
                }
            }
            for (int c = 0; c < plot_columns; ++c)
                ASSERT_EQ(figures.columns[c], plain[static_cast<std::size_t>(c)])
                    << "compared " << compared << ", passes of " << pass << ", column " << c;
            EXPECT_EQ(figures.max_error_at, max_error_at) << compared;
        }
    }
}

// The exact values of a wide pair: every column's extremes and largest |a - b| as doubles, the
// least |a - b| above 0 of all positions and the first position of the largest one.
TEST(plot_columns, the_sink_gathers_the_exact_values_of_wide_samples_into_their_columns)
{
    splitmix64 random(0x7265616c);
    for (int64_t compared : {int64_t{1}, int64_t{999}, int64_t{1001}, int64_t{20000}, int64_t{300007}}) {
        for (int pass : {4096, 333}) {
            std::vector<double> a(static_cast<std::size_t>(compared));
            std::vector<double> b(a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                // 24-bit values, a few beyond the 16-bit range as floats can be, and differences
                // from 2^-8 up; equal ones most often.
                a[i] = static_cast<double>(random.between(-(1 << 23), (1 << 23) - 1)) / 256.0;
                if (random.between(0, 99) == 0)
                    a[i] *= 3.0;
                int kind = random.between(0, 7);
                b[i] = kind == 0 ? static_cast<double>(random.between(-(1 << 23), (1 << 23) - 1)) / 256.0
                     : kind == 1 ? a[i] - static_cast<double>(random.between(1, 3)) / 256.0
                                 : a[i];
            }
            if (compared > 1000) {
                b[500] = a[500] + 0x1p-20; // the least difference, once
                b[700] = a[700] - 300000.0; // the largest, twice
                b[900] = a[900] + 300000.0;
            }
            plot_figures figures;
            plot_sink sink(figures, compared, true);
            for (int64_t start = 0; start < compared; start += pass) {
                int count = static_cast<int>(std::min<int64_t>(pass, compared - start));
                ASSERT_EQ(sink.take_reals(a.data() + start, b.data() + start, count, start), 1);
            }
            std::vector<real_extremes> plain(plot_columns);
            double max_error = 0.0;
            double least_error = INFINITY;
            int64_t max_error_at = -1;
            for (int64_t p = 0; p < compared; ++p) {
                auto i = static_cast<std::size_t>(p);
                real_extremes& e = plain[static_cast<std::size_t>(plain_column(p, plot_columns, compared))];
                e.min_first = std::min(e.min_first, a[i]);
                e.max_first = std::max(e.max_first, a[i]);
                e.min_second = std::min(e.min_second, b[i]);
                e.max_second = std::max(e.max_second, b[i]);
                double d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
                e.max_error = std::max(e.max_error, d);
                if (d > 0.0)
                    least_error = std::min(least_error, d);
                if (d > max_error) {
                    max_error = d;
                    max_error_at = p;
                }
            }
            for (int c = 0; c < plot_columns; ++c)
                ASSERT_EQ(figures.real_columns[c], plain[static_cast<std::size_t>(c)])
                    << "compared " << compared << ", passes of " << pass << ", column " << c;
            EXPECT_EQ(figures.least_error, least_error) << compared;
            EXPECT_EQ(figures.max_error_at, max_error_at) << compared;
            if (compared > 1000) {
                EXPECT_EQ(least_error, 0x1p-20);
                EXPECT_EQ(max_error_at, 700);
            }
        }
    }
}

} // namespace
