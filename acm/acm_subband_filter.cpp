// Turns an unpacked ACM block into samples in place, carrying two values per column and pass
// from each block into the next.
#include "acm/acm_subband_filter.h"

#include <new>

namespace {

// The decoder's arithmetic wraps modulo 2^32: it is done on uint32_t and converted back.
inline int32_t wrap(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// One pair step over rows x0 (upper) and x1 (lower) of one column, with the carried pair (p0, p1).
inline void pair_step(int32_t& p0, int32_t& p1, int32_t* x0, int32_t* x1)
{
    uint32_t a = static_cast<uint32_t>(*x0);
    uint32_t b = static_cast<uint32_t>(*x1);
    *x0 = wrap(static_cast<uint32_t>(p0) + 2u * static_cast<uint32_t>(p1) + a);
    *x1 = wrap(2u * a - static_cast<uint32_t>(p1) - b);
    p0 = wrap(a);
    p1 = wrap(b);
}

// One pass down every column of the view of rows x columns values, in memory order: row pair
// after row pair, all columns at once. Column c carries its pair in pairs[2c] and pairs[2c + 1].
inline void run_pass(int32_t* block, int rows, int columns, int32_t* pairs)
{
    for (int j = 0; j < rows; j += 2) {
        int32_t* upper = block + static_cast<std::ptrdiff_t>(j) * columns;
        int32_t* lower = upper + columns;
        for (int c = 0; c < columns; ++c)
            pair_step(pairs[2 * c], pairs[2 * c + 1], upper + c, lower + c);
    }
}

// The first pass's pairs are kept as two 16-bit values in one word: p0 low, p1 high.
inline int32_t low_half(uint32_t word)
{
    return static_cast<int16_t>(static_cast<uint16_t>(word & 0xffff));
}

inline int32_t high_half(uint32_t word)
{
    return static_cast<int16_t>(static_cast<uint16_t>(word >> 16));
}

inline uint32_t pack_halves(int32_t p0, int32_t p1)
{
    return (static_cast<uint32_t>(p0) & 0xffff) | (static_cast<uint32_t>(p1) & 0xffff) << 16;
}

} // namespace

acm_subband_filter::acm_subband_filter(int levels_) : levels(levels_), columns(1 << levels_) {}

acm_subband_filter::~acm_subband_filter() = default;

int acm_subband_filter::allocate_state()
{
    if (levels == 0)
        return 1;
    std::size_t words = 3 * static_cast<std::size_t>(columns / 2) - 2;
    state.reset(new (std::nothrow) uint32_t[words]());
    first_pass_pairs.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(columns)]);
    if (!state || !first_pass_pairs) {
        state.reset();
        first_pass_pairs.reset();
        return 0;
    }
    return 1;
}

void acm_subband_filter::reconstruct(int32_t* block, int subblocks)
{
    if (levels == 0)
        return;
    int pass_columns = columns / 2;
    int rows = 2 * subblocks;
    int32_t* pairs = first_pass_pairs.get();
    for (int c = 0; c < pass_columns; ++c) {
        pairs[2 * c] = low_half(state[c]);
        pairs[2 * c + 1] = high_half(state[c]);
    }
    run_pass(block, rows, pass_columns, pairs);
    for (int c = 0; c < pass_columns; ++c)
        state[c] = pack_halves(pairs[2 * c], pairs[2 * c + 1]);
    // The first value of each half row of the block as delivered.
    for (int r = 0; r < rows; ++r) {
        int32_t& first = block[static_cast<std::ptrdiff_t>(r) * pass_columns];
        first = wrap(static_cast<uint32_t>(first) + 1u);
    }

    // The later passes keep their pairs at full width in state itself; int32_t may alias the
    // uint32_t words.
    uint32_t* slice = state.get() + pass_columns;
    for (pass_columns /= 2, rows *= 2; pass_columns >= 1; pass_columns /= 2, rows *= 2) {
        run_pass(block, rows, pass_columns, reinterpret_cast<int32_t*>(slice));
        slice += 2 * pass_columns;
    }
}
