// Turns an unpacked ACM block into samples in place, carrying two values per column and pass
// from each block into the next.
#include "acm/acm_subband_filter.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/vector_code.h"

// The passes run on the compilers' vector types (see platform/vector_code.h for why): the
// portable copy on 4 lanes, the AVX2 copy on 8.

namespace {

// The decoder's arithmetic wraps modulo 2^32: it is done on uint32_t and converted back.
inline int32_t wrap(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// The columns of a run of a strip: two vectors of 8 lanes, four of 4.
constexpr int strip_width = 16;

// Four and eight 32-bit lanes; their arithmetic wraps like uint32_t.
typedef uint32_t lanes4 __attribute__((vector_size(16)));
typedef uint32_t lanes8 __attribute__((vector_size(32)));

// Vectors go in and out through references: a 32-byte vector passed by value would change the
// calling convention between the portable and the AVX2 code.
template <typename V>
[[gnu::always_inline]] inline void load(V& v, const int32_t* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void store(int32_t* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

// One pair step on a vector of columns: the upper row at upper, the lower row stride values on.
template <typename V>
[[gnu::always_inline]] inline void pair_step(int32_t* upper, std::ptrdiff_t stride, V& p0, V& p1)
{
    V a;
    V b;
    load(a, upper);
    load(b, upper + stride);
    V x0 = p0 + (p1 + p1) + a;
    V x1 = (a + a) - p1 - b;
    store(upper, x0);
    store(upper + stride, x1);
    p0 = a;
    p1 = b;
}

// A pass over the first width columns of a view of stride columns, width a multiple of count
// vectors of V, the carried pairs kept in registers: one group of count vectors of columns after
// the other, down all rows of the view.
template <typename V, int count>
[[gnu::always_inline]] inline void run_carried_pass(int32_t* block, int rows, std::ptrdiff_t stride, int width, int32_t* p0, int32_t* p1)
{
    constexpr int lanes = sizeof(V) / sizeof(uint32_t);
    const int pairs = rows / 2;
    for (int g = 0; g < width; g += count * lanes) {
        V q0[count];
        V q1[count];
        for (int n = 0; n < count; ++n) {
            load(q0[n], p0 + g + n * lanes);
            load(q1[n], p1 + g + n * lanes);
        }
        int32_t* at = block + g;
        int j = 0;
        if (pairs & 1) {
            for (int n = 0; n < count; ++n)
                pair_step(at + n * lanes, stride, q0[n], q1[n]);
            at += 2 * stride;
            j = 1;
        }
        for (; j < pairs; j += 2, at += 4 * stride) {
            for (int n = 0; n < count; ++n) {
                pair_step(at + n * lanes, stride, q0[n], q1[n]);
                pair_step(at + 2 * stride + n * lanes, stride, q0[n], q1[n]);
            }
        }
        for (int n = 0; n < count; ++n) {
            store(p0 + g + n * lanes, q0[n]);
            store(p1 + g + n * lanes, q1[n]);
        }
    }
}

// A pass over fewer columns than half a vector holds. Each result depends on input values only:
// at index i of a row r, it is 2 x[i - C] + x[i - 2C] + x[i] when r is even and
// 2 x[i - C] - x[i - 2C] - x[i] when r is odd, where rows -1 and -2 are the carried p1 and p0.
// Walking the block from its end keeps every x that a result needs unchanged until then.
template <typename V>
[[gnu::always_inline]] inline void run_short_row_pass(int32_t* block, int rows, int columns, int32_t* p0, int32_t* p1)
{
    constexpr int lanes = sizeof(V) / sizeof(uint32_t);
    const std::ptrdiff_t c = columns;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(rows) * c;
    uint32_t before[2 * lanes]; // rows -2 and -1: the carried pairs as they came in
    for (std::ptrdiff_t k = 0; k < c; ++k) {
        before[k] = static_cast<uint32_t>(p0[k]);
        before[c + k] = static_cast<uint32_t>(p1[k]);
        p0[k] = block[n - 2 * c + k];
        p1[k] = block[n - c + k];
    }
    // All ones in the lanes of odd rows; a vector starts at an even row, since lanes is a
    // multiple of 2C and the value count a multiple of 2C.
    V odd;
    for (int k = 0; k < lanes; ++k)
        odd[k] = ((k / columns) & 1) ? ~0u : 0u;
    std::ptrdiff_t i = n - lanes;
    for (; i >= 2 * c; i -= lanes) {
        V x;
        V x1;
        V x2;
        load(x, block + i);
        load(x1, block + i - c);
        load(x2, block + i - 2 * c);
        V sum = x2 + x;
        V signed_sum = (sum ^ odd) - odd; // negated in odd rows
        store(block + i, (x1 + x1) + signed_sum);
    }
    // The front, value by value, also from the end.
    auto input = [&](std::ptrdiff_t k) {
        return k >= 0 ? static_cast<uint32_t>(block[k]) : before[k + 2 * c];
    };
    for (std::ptrdiff_t k = (i + lanes < n ? i + lanes : n) - 1; k >= 0; --k) {
        uint32_t sum = input(k - 2 * c) + static_cast<uint32_t>(block[k]);
        uint32_t doubled = 2u * input(k - c);
        block[k] = wrap(((k / c) & 1) ? doubled - sum : doubled + sum);
    }
}

// One pass with the pairs split into p0[0 .. columns) and p1[0 .. columns).
void run_pass_portable(int32_t* block, int rows, int columns, int32_t* p0, int32_t* p1)
{
    if (columns >= 8)
        run_carried_pass<lanes4, 2>(block, rows, columns, columns, p0, p1);
    else if (columns == 4)
        run_carried_pass<lanes4, 1>(block, rows, columns, columns, p0, p1);
    else
        run_short_row_pass<lanes4>(block, rows, columns, p0, p1);
}

// A pass over a strip of a view of columns columns: runs of strip_width columns, period columns
// apart, from the first column at block on (period divides columns).
template <typename V>
[[gnu::always_inline]] inline void run_strip(int32_t* block, int rows, int columns, int period, int32_t* p0, int32_t* p1)
{
    for (int c = 0; c < columns; c += period)
        run_carried_pass<V, strip_width / (sizeof(V) / sizeof(uint32_t))>(block + c, rows, columns, strip_width, p0 + c, p1 + c);
}

void run_strip_portable(int32_t* block, int rows, int columns, int period, int32_t* p0, int32_t* p1)
{
    run_strip<lanes4>(block, rows, columns, period, p0, p1);
}

#if AUDIFF_HAS_AVX2_COPY
AUDIFF_AVX2_TARGET void run_strip_avx2(int32_t* block, int rows, int columns, int period, int32_t* p0, int32_t* p1)
{
    run_strip<lanes8>(block, rows, columns, period, p0, p1);
}

AUDIFF_AVX2_TARGET void run_pass_avx2(int32_t* block, int rows, int columns, int32_t* p0, int32_t* p1)
{
    if (columns >= 16)
        run_carried_pass<lanes8, 2>(block, rows, columns, columns, p0, p1);
    else if (columns == 8)
        run_carried_pass<lanes8, 1>(block, rows, columns, columns, p0, p1);
    else
        run_short_row_pass<lanes8>(block, rows, columns, p0, p1);
}
#endif

// One pass on the given copy of the loops.
void run_pass([[maybe_unused]] vector_code code, int32_t* block, int rows, int columns, int32_t* p0, int32_t* p1)
{
#if AUDIFF_HAS_AVX2_COPY
    if (code == vector_code::avx2) {
        run_pass_avx2(block, rows, columns, p0, p1);
        return;
    }
#endif
    run_pass_portable(block, rows, columns, p0, p1);
}

// One pass over a strip on the given copy of the loops.
void run_strip([[maybe_unused]] vector_code code, int32_t* block, int rows, int columns, int period, int32_t* p0, int32_t* p1)
{
#if AUDIFF_HAS_AVX2_COPY
    if (code == vector_code::avx2) {
        run_strip_avx2(block, rows, columns, period, p0, p1);
        return;
    }
#endif
    run_strip_portable(block, rows, columns, period, p0, p1);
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

// A band of rows of about this many values (256 KiB) stays in the second-level cache while it
// goes through all passes.
constexpr int band_values = 64 * 1024;
// Strips every 16384 columns and tiles of 16384 values (64 KiB): in the second-level cache, with
// each strip's 16 columns in the first; periods of 1024 to 4096 measured slower.
constexpr int default_strip_values = 16384;

} // namespace

acm_subband_filter::acm_subband_filter(int levels_)
    : levels(levels_), columns(1 << levels_), band_rows(columns >= band_values ? 1 : band_values / columns),
      strip_values(default_strip_values) {}

acm_subband_filter::~acm_subband_filter() = default;

int acm_subband_filter::allocate_state()
{
    if (levels == 0)
        return 1;
    std::size_t words = 3 * static_cast<std::size_t>(columns / 2) - 2;
    state = allocate_array<uint32_t>(words, true);
    pass_pairs = allocate_array<int32_t>(2 * static_cast<std::size_t>(columns) - 2);
    if (!state || !pass_pairs) {
        state.reset();
        pass_pairs.reset();
        return 0;
    }
    return 1;
}

// The passes from the one of pass_columns columns on, over values values at at, with the pairs of
// that pass at pairs and those of the later ones behind them; the first pass adds its increment.
void acm_subband_filter::run_passes(vector_code code, int32_t* at, std::ptrdiff_t values, int pass_columns, int32_t* pairs)
{
    for (; pass_columns >= 1; pass_columns /= 2) {
        const auto rows = static_cast<int>(values / pass_columns);
        run_pass(code, at, rows, pass_columns, pairs, pairs + pass_columns);
        if (pass_columns == columns / 2) {
            // The first value of each half row of the block as delivered.
            for (int r = 0; r < rows; ++r) {
                int32_t& first = at[static_cast<std::ptrdiff_t>(r) * pass_columns];
                first = wrap(static_cast<uint32_t>(first) + 1u);
            }
        }
        pairs += 2 * pass_columns;
    }
}

// A band too wide for the first-level cache. The passes of at least strip_values columns go
// through it in strips: the columns whose index modulo strip_values lies in one run of
// strip_width; a later pass's column c takes the values of the earlier pass's columns c and
// c + C, which lie in the same strip, so one strip goes through all these passes before the
// next. The narrower passes, whose pairs of rows are at most strip_values values, go through it
// in tiles of strip_values values, each tile through all of them.
void acm_subband_filter::reconstruct_band_in_strips(vector_code code, int32_t* at, std::ptrdiff_t values)
{
    const int first_columns = columns / 2;
    const int period = strip_values;
    int32_t* pairs = pass_pairs.get();
    int tile_columns = first_columns; // the first pass that goes through in tiles
    int32_t* tile_pairs = pairs;
    while (tile_columns >= period) {
        tile_pairs += 2 * tile_columns;
        tile_columns /= 2;
    }
    for (int strip = 0; strip < period && first_columns >= period; strip += strip_width) {
        int32_t* split = pairs;
        for (int pass_columns = first_columns; pass_columns >= period; pass_columns /= 2) {
            const auto rows = static_cast<int>(values / pass_columns);
            run_strip(code, at + strip, rows, pass_columns, period, split + strip, split + pass_columns + strip);
            if (pass_columns == first_columns && strip == 0) {
                for (int r = 0; r < rows; ++r) {
                    int32_t& first = at[static_cast<std::ptrdiff_t>(r) * pass_columns];
                    first = wrap(static_cast<uint32_t>(first) + 1u);
                }
            }
            split += 2 * pass_columns;
        }
    }
    for (std::ptrdiff_t offset = 0; offset < values; offset += period) {
        const std::ptrdiff_t tile = values - offset < period ? values - offset : period;
        run_passes(code, at + offset, tile, tile_columns, tile_pairs);
    }
}

void acm_subband_filter::reconstruct(int32_t* block, int subblocks)
{
    if (levels == 0)
        return;
    const vector_code code = running_vector_code();
    const int first_columns = columns / 2;
    // The pairs of every pass, split at full width in pass_pairs: those of the first pass are
    // two 16-bit halves of a word in state, those of a later pass of C columns 2 * C words.
    int32_t* pairs = pass_pairs.get();
    for (int c = 0; c < first_columns; ++c) {
        pairs[c] = low_half(state[c]);
        pairs[first_columns + c] = high_half(state[c]);
    }
    const uint32_t* slice = state.get() + first_columns;
    int32_t* split = pairs + columns;
    for (int pass_columns = first_columns / 2; pass_columns >= 1; pass_columns /= 2) {
        for (int c = 0; c < pass_columns; ++c) {
            split[c] = wrap(slice[2 * c]);
            split[pass_columns + c] = wrap(slice[2 * c + 1]);
        }
        slice += 2 * pass_columns;
        split += 2 * pass_columns;
    }

    // A pass runs down each column of its view and needs of the rows above only their pairs: so
    // a band of rows goes through all passes, the first one and the increment included, while it
    // stays in the cache, and the next band takes over the pairs it left.
    for (int row = 0; row < subblocks; row += band_rows) {
        const int band = subblocks - row < band_rows ? subblocks - row : band_rows;
        int32_t* at = block + static_cast<std::ptrdiff_t>(row) * columns;
        const std::ptrdiff_t values = static_cast<std::ptrdiff_t>(band) * columns;
        if (strip_values > 0 && values >= strip_values)
            reconstruct_band_in_strips(code, at, values);
        else
            run_passes(code, at, values, first_columns, pairs);
    }

    for (int c = 0; c < first_columns; ++c)
        state[c] = pack_halves(pairs[c], pairs[first_columns + c]);
    uint32_t* to = state.get() + first_columns;
    split = pairs + columns;
    for (int pass_columns = first_columns / 2; pass_columns >= 1; pass_columns /= 2) {
        for (int c = 0; c < pass_columns; ++c) {
            to[2 * c] = static_cast<uint32_t>(split[c]);
            to[2 * c + 1] = static_cast<uint32_t>(split[pass_columns + c]);
        }
        to += 2 * pass_columns;
        split += 2 * pass_columns;
    }
}
