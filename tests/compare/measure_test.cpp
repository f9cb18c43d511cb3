// The block figures, and the comparison loop against a reader that breaks the rule of read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "compare/comparison.h"
#include "compare/measure.h"
#include "tests/support/capture.h"

namespace {

// The maxima and the sum are what accumulate_block should give when its maxima start at 0.
// pair_count stands apart from the vectors' sizes, so that it can be smaller than them, zero or
// negative.
struct block_case {
    const char* name;
    std::vector<int16_t> first;
    std::vector<int16_t> second;
    int pair_count;
    int32_t max_abs_first, max_abs_second, max_error;
    double sum;
};

TEST(accumulate_block, figures_at_the_extremes)
{
    // The magnitude of -32768 does not fit 16 bits, nor does a difference of 65535, so the figures
    // must be worked out in a wider type. The square, 65535² = 4294836225, is past the range of
    // int32_t as well.
    const block_case cases[] = {
        {"-32768 has magnitude 32768", {-32768}, {0}, 1, 32768, 0, 32768, 32768.0 * 32768.0},
        {"widest difference", {32767}, {-32768}, 1, 32767, 32768, 65535, 4294836225.0},
        {"widest difference reversed", {-32768}, {32767}, 1, 32768, 32767, 65535, 4294836225.0},
        {"identical", {5, -7, 0}, {5, -7, 0}, 3, 7, 7, 0, 0.0},
        {"mixed", {1, -2, 3}, {-1, 2, 0}, 3, 3, 2, 4, 4.0 + 16.0 + 9.0},
        {"pair_count 0 changes nothing", {30000}, {-30000}, 0, 0, 0, 0, 0.0},
        {"negative pair_count changes nothing", {30000}, {-30000}, -5, 0, 0, 0, 0.0},
        {"only the first pair_count positions", {1, 30000}, {0, 0}, 1, 1, 0, 1, 1.0},
    };
    for (const block_case& c : cases) {
        int32_t a = 0, b = 0, e = 0;
        // The three maxima go in and come out by reference, while the returned sum covers this
        // block alone.
        double sum = accumulate_block(c.first.data(), c.second.data(), c.pair_count, a, b, e);
        EXPECT_EQ(sum, c.sum) << c.name;
        EXPECT_EQ(a, c.max_abs_first) << c.name;
        EXPECT_EQ(b, c.max_abs_second) << c.name;
        EXPECT_EQ(e, c.max_error) << c.name;
    }
}

TEST(accumulate_block, keeps_larger_maxima_from_earlier_blocks)
{
    const int16_t first[] = {3};
    const int16_t second[] = {1};
    // Each starting value is above what the block holds (3, 1 and a difference of 2), so a maximum
    // that was overwritten instead of raised would show.
    int32_t a = 100, b = 200, e = 300;
    EXPECT_EQ(accumulate_block(first, second, 1, a, b, e), 4.0);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(e, 300);
}

TEST(accumulate_block, full_block_of_widest_differences_is_exact)
{
    std::vector<int16_t> first(block_samples, 32767);
    std::vector<int16_t> second(block_samples, -32768);
    int32_t a = 0, b = 0, e = 0;
    double sum = accumulate_block(first.data(), second.data(), block_samples, a, b, e);
    // The sum is 17591649177600: far past 32 bits, but below 2^53, so a double can hold it exactly
    // and the test can ask for equality.
    EXPECT_EQ(sum, 4096.0 * 4294836225.0);
}

// A reader of n samples of value 1 that breaks the rule of read in its second read, as fault
// says: one sample short, remaining not lowered, or a dropped block as the ACM reader declares it.
class faulty_file : public sound_file {
public:
    // one_short and dropped_block both deliver one sample too few. They differ in that the second
    // announces it through dropped_samples, which makes it allowed.
    enum class fault { none, one_short, remaining_kept, dropped_block };
    faulty_file(int64_t n, fault given) : sound_file("faulty"), planted(given)
    {
        // The length and remaining are set here because the test reads from the object without
        // calling open.
        declared.type = "FAULTY";
        declared.length = remaining = n;
    }
    int open(int) override { return 1; }

protected:
    int read_samples(int16_t* buffer, int count) override
    {
        int n = static_cast<int>(std::min<int64_t>(count, remaining));
        // Every read must be counted, so that the fault strikes the second and no other.
        bool now = ++reads == 2;
        if (now && (planted == fault::one_short || planted == fault::dropped_block))
            --n;
        // Assigned on each read, so the mark from the second does not last into the third.
        dropped_samples = now && planted == fault::dropped_block;
        // The whole buffer is filled, with zeros past the n samples delivered.
        for (int i = 0; i < count; ++i)
            buffer[i] = i < n ? 1 : 0;
        // For remaining_kept the count returned is right, but remaining does not fall to match it.
        if (!(now && planted == fault::remaining_kept))
            remaining -= n;
        return n;
    }

private:
    fault planted;
    int reads = 0;
};

TEST(run_comparison, a_reader_that_breaks_the_rule_of_read_fails_its_stream_and_ends_the_loop)
{
    using fault = faulty_file::fault;
    struct fault_case {
        const char* name;
        fault planted;
        int read_error;
        const char* diagnostics;
    };
    const fault_case cases[] = {
        {"a reader that keeps the rule", fault::none, 0, ""},
        {"one sample short", fault::one_short, EIO, "Error: Input/output error: 'faulty'\n"},
        {"remaining not lowered", fault::remaining_kept, EIO, "Error: Input/output error: 'faulty'\n"},
        {"a block dropped as the format says", fault::dropped_block, 0, ""},
    };
    for (const fault_case& c : cases) {
        diagnostics_capture capture;
        // Three blocks put the fault in the middle: one good pass before it, and one after it that
        // must not run.
        faulty_file first(3 * block_samples, c.planted);
        faulty_file second(3 * block_samples, fault::none);
        comparison result;
        ASSERT_EQ(start_comparison(result, first, second, {}), 1);
        EXPECT_EQ(run_comparison(result, first, second, nullptr, nullptr), c.read_error ? 0 : 1) << c.name;
        // faulty_file sets no read_error itself; the error must come from the check made around
        // read_samples.
        EXPECT_EQ(first.read_error, c.read_error) << c.name;
        EXPECT_EQ(capture.take(), c.diagnostics) << c.name;
        // A failed stream delivers nothing more, and the loop has stopped at it; else both are read
        // to their ends.
        EXPECT_EQ(first.remaining, 0) << c.name;
        // The sound second file still has its third block, which shows that the loop stopped and
        // did not go on against zeros.
        if (c.read_error)
            EXPECT_GT(second.remaining, 0) << c.name;
        else
            EXPECT_EQ(second.remaining, 0) << c.name;
    }
}

} // namespace
