// Turns an unpacked ACM block into samples in place, carrying two values per column and pass
// from each block into the next.
#include "acm/acm_subband_filter.h"

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The decoder's arithmetic wraps modulo 2^32: it is done on uint32_t and converted back.
inline int32_t wrap(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// One pass over the view of rows x columns values (columns at least 4), in memory order: row
// pair after row pair, all columns at once. Column c carries its pair in p0[c] and p1[c], apart
// from the block; the inner loop has no dependence from one column to the next, so compilers
// turn it into vector code.
void run_wide_pass(int32_t* block, int rows, int columns, int32_t* __restrict p0, int32_t* __restrict p1)
{
    for (int j = 0; j < rows; j += 2) {
        int32_t* __restrict upper = block + static_cast<std::ptrdiff_t>(j) * columns;
        int32_t* __restrict lower = upper + columns;
        for (int c = 0; c < columns; ++c) {
            uint32_t a = static_cast<uint32_t>(upper[c]);
            uint32_t b = static_cast<uint32_t>(lower[c]);
            upper[c] = wrap(static_cast<uint32_t>(p0[c]) + 2u * static_cast<uint32_t>(p1[c]) + a);
            lower[c] = wrap(2u * a - static_cast<uint32_t>(p1[c]) - b);
            p0[c] = wrap(a);
            p1[c] = wrap(b);
        }
    }
}

// The same for a fixed small number of columns, the pairs kept in registers down the block.
template <int columns>
void run_narrow_pass(int32_t* block, int rows, int32_t* p0, int32_t* p1)
{
    uint32_t q0[columns];
    uint32_t q1[columns];
    for (int c = 0; c < columns; ++c) {
        q0[c] = static_cast<uint32_t>(p0[c]);
        q1[c] = static_cast<uint32_t>(p1[c]);
    }
    for (int j = 0; j < rows; j += 2, block += 2 * columns) {
        for (int c = 0; c < columns; ++c) {
            uint32_t a = static_cast<uint32_t>(block[c]);
            uint32_t b = static_cast<uint32_t>(block[columns + c]);
            block[c] = wrap(q0[c] + 2u * q1[c] + a);
            block[columns + c] = wrap(2u * a - q1[c] - b);
            q0[c] = a;
            q1[c] = b;
        }
    }
    for (int c = 0; c < columns; ++c) {
        p0[c] = wrap(q0[c]);
        p1[c] = wrap(q1[c]);
    }
}

#if defined(__SSE2__)
inline __m128i load4(const int32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store4(int32_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Both halves of a row pair: upper x0 = p0 + 2 p1 + a, lower x1 = 2 a - p1 - b, lane by lane.
inline __m128i upper_values(__m128i p0, __m128i p1, __m128i a)
{
    return _mm_add_epi32(_mm_add_epi32(p0, _mm_slli_epi32(p1, 1)), a);
}

inline __m128i lower_values(__m128i p1, __m128i a, __m128i b)
{
    return _mm_sub_epi32(_mm_sub_epi32(_mm_slli_epi32(a, 1), p1), b);
}

// A pass of one column: the values a0 b0 a1 b1 ... in order, four pairs at a time. Each pair's
// carried pair is the pair before it, so the lanes are the pairs shifted by one.
void run_single_column_pass(int32_t* block, int rows, int32_t* p0, int32_t* p1)
{
    int pairs = rows / 2;
    int j = 0;
    __m128i last_a = _mm_cvtsi32_si128(*p0); // lane 0 holds the carried pair until the first shift
    __m128i last_b = _mm_cvtsi32_si128(*p1);
    last_a = _mm_slli_si128(last_a, 12);
    last_b = _mm_slli_si128(last_b, 12);
    for (; j + 4 <= pairs; j += 4) {
        int32_t* at = block + 2 * static_cast<std::ptrdiff_t>(j);
        __m128 v = _mm_castsi128_ps(load4(at));
        __m128 w = _mm_castsi128_ps(load4(at + 4));
        __m128i a = _mm_castps_si128(_mm_shuffle_ps(v, w, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128i b = _mm_castps_si128(_mm_shuffle_ps(v, w, _MM_SHUFFLE(3, 1, 3, 1)));
        __m128i pa = _mm_or_si128(_mm_slli_si128(a, 4), _mm_srli_si128(last_a, 12));
        __m128i pb = _mm_or_si128(_mm_slli_si128(b, 4), _mm_srli_si128(last_b, 12));
        __m128i upper = upper_values(pa, pb, a);
        __m128i lower = lower_values(pb, a, b);
        store4(at, _mm_unpacklo_epi32(upper, lower));
        store4(at + 4, _mm_unpackhi_epi32(upper, lower));
        last_a = a;
        last_b = b;
    }
    uint32_t q0 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(last_a, 12)));
    uint32_t q1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(last_b, 12)));
    for (; j < pairs; ++j) {
        int32_t* at = block + 2 * static_cast<std::ptrdiff_t>(j);
        uint32_t a = static_cast<uint32_t>(at[0]);
        uint32_t b = static_cast<uint32_t>(at[1]);
        at[0] = wrap(q0 + 2u * q1 + a);
        at[1] = wrap(2u * a - q1 - b);
        q0 = a;
        q1 = b;
    }
    *p0 = wrap(q0);
    *p1 = wrap(q1);
}

// A pass of two columns: each row pair is a0 a1 b0 b1, two row pairs at a time.
void run_two_column_pass(int32_t* block, int rows, int32_t* p0, int32_t* p1)
{
    int row_pairs = rows / 2;
    int j = 0;
    // The carried pair in the high 64 bits: p0 of both columns in last_a, p1 in last_b.
    __m128i last_a = _mm_unpacklo_epi64(_mm_setzero_si128(), _mm_unpacklo_epi32(_mm_cvtsi32_si128(p0[0]), _mm_cvtsi32_si128(p0[1])));
    __m128i last_b = _mm_unpacklo_epi64(_mm_setzero_si128(), _mm_unpacklo_epi32(_mm_cvtsi32_si128(p1[0]), _mm_cvtsi32_si128(p1[1])));
    for (; j + 2 <= row_pairs; j += 2) {
        int32_t* at = block + 4 * static_cast<std::ptrdiff_t>(j);
        __m128i v = load4(at);
        __m128i w = load4(at + 4);
        __m128i a = _mm_unpacklo_epi64(v, w);
        __m128i b = _mm_unpackhi_epi64(v, w);
        __m128i pa = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(last_a), _mm_castsi128_pd(a), 1));
        __m128i pb = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(last_b), _mm_castsi128_pd(b), 1));
        __m128i upper = upper_values(pa, pb, a);
        __m128i lower = lower_values(pb, a, b);
        store4(at, _mm_unpacklo_epi64(upper, lower));
        store4(at + 4, _mm_unpackhi_epi64(upper, lower));
        last_a = a;
        last_b = b;
    }
    alignas(16) int32_t carried_a[4];
    alignas(16) int32_t carried_b[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(carried_a), last_a);
    _mm_store_si128(reinterpret_cast<__m128i*>(carried_b), last_b);
    p0[0] = carried_a[2];
    p0[1] = carried_a[3];
    p1[0] = carried_b[2];
    p1[1] = carried_b[3];
    if (j < row_pairs)
        run_narrow_pass<2>(block + 4 * static_cast<std::ptrdiff_t>(j), 2, p0, p1);
}
#endif

// One pass with the pairs split into p0[0 .. columns) and p1[0 .. columns).
void run_pass(int32_t* block, int rows, int columns, int32_t* p0, int32_t* p1)
{
    switch (columns) {
#if defined(__SSE2__)
    case 1:
        run_single_column_pass(block, rows, p0, p1);
        break;
    case 2:
        run_two_column_pass(block, rows, p0, p1);
        break;
#else
    case 1:
        run_narrow_pass<1>(block, rows, p0, p1);
        break;
    case 2:
        run_narrow_pass<2>(block, rows, p0, p1);
        break;
#endif
    case 4:
        run_narrow_pass<4>(block, rows, p0, p1);
        break;
    case 8:
        run_narrow_pass<8>(block, rows, p0, p1);
        break;
    default:
        run_wide_pass(block, rows, columns, p0, p1);
        break;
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
    // While a pass runs its pairs sit split in first_pass_pairs: p0 of column c at c, p1 at
    // pass_columns + c.
    int32_t* p0 = first_pass_pairs.get();
    int32_t* p1 = p0 + pass_columns;
    for (int c = 0; c < pass_columns; ++c) {
        p0[c] = low_half(state[c]);
        p1[c] = high_half(state[c]);
    }
    run_pass(block, rows, pass_columns, p0, p1);
    for (int c = 0; c < pass_columns; ++c)
        state[c] = pack_halves(p0[c], p1[c]);
    // The first value of each half row of the block as delivered.
    for (int r = 0; r < rows; ++r) {
        int32_t& first = block[static_cast<std::ptrdiff_t>(r) * pass_columns];
        first = wrap(static_cast<uint32_t>(first) + 1u);
    }

    // The later passes keep their pairs at full width in state, p0 and p1 of column c at 2c
    // and 2c + 1, between blocks.
    uint32_t* slice = state.get() + pass_columns;
    for (pass_columns /= 2, rows *= 2; pass_columns >= 1; pass_columns /= 2, rows *= 2) {
        p1 = p0 + pass_columns;
        for (int c = 0; c < pass_columns; ++c) {
            p0[c] = wrap(slice[2 * c]);
            p1[c] = wrap(slice[2 * c + 1]);
        }
        run_pass(block, rows, pass_columns, p0, p1);
        for (int c = 0; c < pass_columns; ++c) {
            slice[2 * c] = static_cast<uint32_t>(p0[c]);
            slice[2 * c + 1] = static_cast<uint32_t>(p1[c]);
        }
        slice += 2 * pass_columns;
    }
}
