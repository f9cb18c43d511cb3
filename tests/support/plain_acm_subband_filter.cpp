// The plain subband reconstruction, kept for the tests as the oracle of the fast one.
#include "tests/support/plain_acm_subband_filter.h"

#include <cstddef>

namespace {

// Rebuilds a block in place by running a pair filter down the columns of ever narrower views of
// the same memory. reconstruct loads each column's two history values from state, lets run_column
// update them and stores them back. Blocks of a stream must therefore pass through one object in
// order.
int32_t wrapped(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// The pair step down column c of the view of rows x width values; the arithmetic wraps.
void run_column(int32_t* block, int width, int rows, int c, int32_t& p0, int32_t& p1)
{
    for (int j = 0; j < rows / 2; ++j) {
        int32_t& upper = block[static_cast<std::ptrdiff_t>(2 * j) * width + c];
        int32_t& lower = block[static_cast<std::ptrdiff_t>(2 * j + 1) * width + c];
        uint32_t x0 = static_cast<uint32_t>(upper);
        uint32_t x1 = static_cast<uint32_t>(lower);
        // With p0 = 1, p1 = 2 and inputs 10 and 4, the pair becomes 1 + 4 + 10 = 15 and 20 - 2 - 4
        // = 14, and the history becomes 10 and 4, the inputs rather than the results.
        upper = wrapped(static_cast<uint32_t>(p0) + 2u * static_cast<uint32_t>(p1) + x0);
        lower = wrapped(2u * x0 - static_cast<uint32_t>(p1) - x1);
        p0 = wrapped(x0);
        p1 = wrapped(x1);
    }
}

} // namespace

// The first pass keeps one word per column, later ones two: 3 levels need 4 + 4 + 2 = 10 = 3 * 4 -
// 2.
plain_acm_subband_filter::plain_acm_subband_filter(int levels_)
    : levels(levels_), columns(1 << levels_),
      state(levels_ == 0 ? 0 : 3 * static_cast<std::size_t>(columns / 2) - 2, 0) {}

void plain_acm_subband_filter::reconstruct(int32_t* block, int subblocks)
{
    if (levels == 0)
        return;
    int width = columns / 2;
    int rows = 2 * subblocks;
    for (int c = 0; c < width; ++c) {
        uint32_t& word = state[static_cast<std::size_t>(c)];
        int32_t p0 = static_cast<int16_t>(static_cast<uint16_t>(word & 0xffff));
        int32_t p1 = static_cast<int16_t>(static_cast<uint16_t>(word >> 16));
        run_column(block, width, rows, c, p0, p1);
        // Only the low 16 bits survive between calls in this pass: 40000 comes back as -25536.
        word = (static_cast<uint32_t>(p0) & 0xffff) | (static_cast<uint32_t>(p1) & 0xffff) << 16;
    }
    for (int r = 0; r < rows; ++r) {
        int32_t& value = block[static_cast<std::ptrdiff_t>(r) * width];
        value = wrapped(static_cast<uint32_t>(value) + 1u);
    }
    std::size_t offset = static_cast<std::size_t>(width);
    // Halving the width doubles the rows, so each view covers the whole block; with 1 level this
    // loop does not run.
    for (width /= 2, rows *= 2; width >= 1; width /= 2, rows *= 2) {
        for (int c = 0; c < width; ++c) {
            uint32_t& first = state[offset + 2 * static_cast<std::size_t>(c)];
            uint32_t& second = state[offset + 2 * static_cast<std::size_t>(c) + 1];
            int32_t p0 = wrapped(first);
            int32_t p1 = wrapped(second);
            run_column(block, width, rows, c, p0, p1);
            first = static_cast<uint32_t>(p0);
            second = static_cast<uint32_t>(p1);
        }
        offset += 2 * static_cast<std::size_t>(width);
    }
}
