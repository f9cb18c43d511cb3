// The figures of each of many channels from held frames. The AVX2 copy takes 16 channels at a
// time down all the rows, their figures in 16-bit lanes of registers: the squares as their high
// and low 16 bits, summed in 32-bit lanes (exact for up to 65535 rows), and joined into the
// exact 64-bit sums once per group of rows. The portable copy does the same in plain arrays, a
// tile of channels at a time.
#include "compare/held_rows.h"

#include <algorithm>
#include <cstdlib>

#include "platform/vector_code.h"

#if AUDIFF_HAS_AVX2_COPY
#include <immintrin.h>
#endif

namespace {

// The channels of a tile of the portable copy.
constexpr int tile_channels = 256;

// The figures of a tile of channels over a group of rows, as the AVX2 copy keeps them: plain arrays that the compilers turn into vector code of the build's target.
struct held_tile {
    uint16_t max_abs_first[tile_channels];
    uint16_t max_abs_second[tile_channels];
    uint16_t max_error[tile_channels];
    uint32_t error_row[tile_channels]; // 0xffffffff while max_error has not grown
    uint32_t differing[tile_channels];
    uint32_t squares_low[tile_channels]; // the sums of the squares' low and high 16 bits
    uint32_t squares_high[tile_channels];
    uint32_t first_low[tile_channels];
    uint32_t first_high[tile_channels];
};

void add_held_rows_portable(const int16_t* first, const int16_t* second, std::size_t stride, int row_lo, int row_hi,
                            int lo, int hi, int64_t base_frame, held_channel_figures& h)
{
    held_tile t;
    for (int tile = lo; tile < hi; tile += tile_channels) {
        int width = std::min(tile_channels, hi - tile);
        auto from = static_cast<std::size_t>(tile);
        for (int k = 0; k < width; ++k) {
            std::size_t c = from + static_cast<std::size_t>(k);
            t.max_abs_first[k] = h.max_abs_first[c];
            t.max_abs_second[k] = h.max_abs_second[c];
            t.max_error[k] = h.max_error[c];
            t.error_row[k] = 0xffffffffu;
            t.differing[k] = 0;
            t.squares_low[k] = 0;
            t.squares_high[k] = 0;
            t.first_low[k] = 0;
            t.first_high[k] = 0;
        }
        // Free of branches, so that the compilers turn it into vector code.
        for (int row = row_lo; row < row_hi; ++row) {
            const int16_t* a = first + static_cast<std::size_t>(row) * stride + from;
            const int16_t* b = second + static_cast<std::size_t>(row) * stride + from;
            for (int k = 0; k < width; ++k) {
                int16_t x = a[k];
                int16_t y = b[k];
                // In 16 bits, as the AVX2 copy: |x - y| and |x| unsigned, the squares' halves.
                auto d = static_cast<uint16_t>(std::max(x, y) - std::min(x, y));
                auto ax = static_cast<uint16_t>(x < 0 ? -x : x);
                auto ay = static_cast<uint16_t>(y < 0 ? -y : y);
                t.max_abs_first[k] = std::max<uint16_t>(t.max_abs_first[k], ax);
                t.max_abs_second[k] = std::max<uint16_t>(t.max_abs_second[k], ay);
                bool larger = d > t.max_error[k];
                t.max_error[k] = larger ? d : t.max_error[k];
                t.error_row[k] = larger ? static_cast<uint32_t>(row) : t.error_row[k];
                t.differing[k] += x != y;
                t.squares_low[k] += static_cast<uint16_t>(d * d);
                t.squares_high[k] += static_cast<uint16_t>((uint32_t{d} * d) >> 16);
                t.first_low[k] += static_cast<uint16_t>(ax * ax);
                t.first_high[k] += static_cast<uint16_t>((uint32_t{ax} * ax) >> 16);
            }
        }
        for (int k = 0; k < width; ++k) {
            std::size_t c = from + static_cast<std::size_t>(k);
            h.max_abs_first[c] = static_cast<uint16_t>(t.max_abs_first[k]);
            h.max_abs_second[c] = static_cast<uint16_t>(t.max_abs_second[k]);
            h.max_error[c] = static_cast<uint16_t>(t.max_error[k]);
            if (t.error_row[k] != 0xffffffffu)
                h.max_error_frame[c] = base_frame + t.error_row[k];
            h.differing[c] += t.differing[k];
            h.sum_squares[c] += int64_t{t.squares_low[k]} + (int64_t{t.squares_high[k]} << 16);
            h.sum_first_squares[c] += int64_t{t.first_low[k]} + (int64_t{t.first_high[k]} << 16);
            h.largest_sum = std::max({h.largest_sum, h.sum_squares[c], h.sum_first_squares[c]});
        }
    }
}

#if AUDIFF_HAS_AVX2_COPY

// The helpers are inlined into the loop, their vectors kept in registers: no vector argument
// goes through the stack (which some ABIs do not align for them).
#define AUDIFF_AVX2_INLINE AUDIFF_AVX2_TARGET inline __attribute__((always_inline))

// Adds four channels' sums, given as the 32-bit sums of their squares' low and high 16 bits, to
// their exact sums at to; largest takes the new sums (none is negative).
AUDIFF_AVX2_INLINE void add_four_sums(__m128i low, __m128i high, int64_t* to, __m256i& largest)
{
    __m256i sum = _mm256_add_epi64(_mm256_cvtepu32_epi64(low), _mm256_slli_epi64(_mm256_cvtepu32_epi64(high), 16));
    auto* at = reinterpret_cast<__m256i*>(to);
    sum = _mm256_add_epi64(_mm256_loadu_si256(at), sum);
    _mm256_storeu_si256(at, sum);
    largest = _mm256_blendv_epi8(largest, sum, _mm256_cmpgt_epi64(sum, largest));
}

// Adds 16 channels' sums to their exact sums at to. The low and high halves of the squares were
// widened within each 128-bit half: low_a holds channels 0 to 3 and 8 to 11, low_b 4 to 7 and
// 12 to 15, and so do high_a and high_b.
AUDIFF_AVX2_INLINE void add_sums(__m256i low_a, __m256i low_b, __m256i high_a, __m256i high_b, int64_t* to,
                                        __m256i& largest)
{
    add_four_sums(_mm256_castsi256_si128(low_a), _mm256_castsi256_si128(high_a), to, largest);
    add_four_sums(_mm256_castsi256_si128(low_b), _mm256_castsi256_si128(high_b), to + 4, largest);
    add_four_sums(_mm256_extracti128_si256(low_a, 1), _mm256_extracti128_si256(high_a, 1), to + 8, largest);
    add_four_sums(_mm256_extracti128_si256(low_b, 1), _mm256_extracti128_si256(high_b, 1), to + 12, largest);
}

// Adds 16 counts of 16 bits to their 64-bit counts at to.
AUDIFF_AVX2_INLINE void add_counts(__m256i counts, int64_t* to)
{
    __m128i low = _mm256_castsi256_si128(counts);
    __m128i high = _mm256_extracti128_si256(counts, 1);
    __m128i parts[4] = {low, _mm_srli_si128(low, 8), high, _mm_srli_si128(high, 8)};
    for (int k = 0; k < 4; ++k) {
        auto* at = reinterpret_cast<__m256i*>(to + 4 * k);
        _mm256_storeu_si256(at, _mm256_add_epi64(_mm256_loadu_si256(at), _mm256_cvtepu16_epi64(parts[k])));
    }
}

// Adds the square of each of 16 samples, or differences, to the 32-bit sums of the squares' low
// and high halves (square is lo * lo split into low and high).
AUDIFF_AVX2_INLINE void add_square_halves(__m256i low, __m256i high, __m256i& low_a, __m256i& low_b,
                                                 __m256i& high_a, __m256i& high_b)
{
    const __m256i zero = _mm256_setzero_si256();
    low_a = _mm256_add_epi32(low_a, _mm256_unpacklo_epi16(low, zero));
    low_b = _mm256_add_epi32(low_b, _mm256_unpackhi_epi16(low, zero));
    high_a = _mm256_add_epi32(high_a, _mm256_unpacklo_epi16(high, zero));
    high_b = _mm256_add_epi32(high_b, _mm256_unpackhi_epi16(high, zero));
}

AUDIFF_AVX2_TARGET void add_held_rows_avx2(const int16_t* first, const int16_t* second, std::size_t stride,
                                           int row_lo, int row_hi, int lo, int hi, int64_t base_frame,
                                           held_channel_figures& h)
{
    // Loaded from 16 - n on, the first n lanes of all ones.
    static constexpr int16_t ones_then_zeros[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const int rows = row_hi - row_lo;
    const __m256i none = _mm256_set1_epi16(-1);
    const __m256i row_count = _mm256_set1_epi16(static_cast<int16_t>(rows));
    __m256i largest = _mm256_setzero_si256();
    const std::size_t row_offset = static_cast<std::size_t>(row_lo) * stride;
    for (int group = lo - lo % held_lanes; group < hi; group += held_lanes) {
        // Lanes outside lo to hi take zeros in both files, which change no figure but the count
        // of equal positions.
        bool whole = group >= lo && group + held_lanes <= hi;
        __m256i keep = none;
        if (!whole) {
            int from = std::max(lo - group, 0);
            int to = std::min(hi - group, held_lanes);
            __m256i below_to = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ones_then_zeros + 16 - to));
            __m256i below_from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ones_then_zeros + 16 - from));
            keep = _mm256_andnot_si256(below_from, below_to);
        }
        auto at = static_cast<std::size_t>(group);
        auto* max_first_at = reinterpret_cast<__m256i*>(h.max_abs_first.get() + at);
        auto* max_second_at = reinterpret_cast<__m256i*>(h.max_abs_second.get() + at);
        auto* max_error_at = reinterpret_cast<__m256i*>(h.max_error.get() + at);
        __m256i max_first = _mm256_loadu_si256(max_first_at);
        __m256i max_second = _mm256_loadu_si256(max_second_at);
        __m256i max_error = _mm256_loadu_si256(max_error_at);
        __m256i error_row = none;
        __m256i equal = _mm256_setzero_si256();
        __m256i squares_low_a = _mm256_setzero_si256();
        __m256i squares_low_b = squares_low_a;
        __m256i squares_high_a = squares_low_a;
        __m256i squares_high_b = squares_low_a;
        __m256i first_low_a = squares_low_a;
        __m256i first_low_b = squares_low_a;
        __m256i first_high_a = squares_low_a;
        __m256i first_high_b = squares_low_a;
        const int16_t* a_row = first + row_offset + at;
        const int16_t* b_row = second + row_offset + at;
        for (int row = 0; row < rows; ++row, a_row += stride, b_row += stride) {
            __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a_row));
            __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b_row));
            if (!whole) {
                a = _mm256_and_si256(a, keep);
                b = _mm256_and_si256(b, keep);
            }
            // abs(-32768) is 32768 read as unsigned; max - min wraps to |a - b|, unsigned.
            max_first = _mm256_max_epu16(max_first, _mm256_abs_epi16(a));
            max_second = _mm256_max_epu16(max_second, _mm256_abs_epi16(b));
            __m256i d = _mm256_sub_epi16(_mm256_max_epi16(a, b), _mm256_min_epi16(a, b));
            __m256i grown = _mm256_max_epu16(max_error, d);
            __m256i same = _mm256_cmpeq_epi16(grown, max_error);
            error_row = _mm256_blendv_epi8(_mm256_set1_epi16(static_cast<int16_t>(row)), error_row, same);
            max_error = grown;
            equal = _mm256_sub_epi16(equal, _mm256_cmpeq_epi16(a, b));
            add_square_halves(_mm256_mullo_epi16(d, d), _mm256_mulhi_epu16(d, d), squares_low_a, squares_low_b,
                              squares_high_a, squares_high_b);
            // a * a is at most 2^30: its high half as signed is its high half.
            add_square_halves(_mm256_mullo_epi16(a, a), _mm256_mulhi_epi16(a, a), first_low_a, first_low_b,
                              first_high_a, first_high_b);
        }
        _mm256_storeu_si256(max_first_at, max_first);
        _mm256_storeu_si256(max_second_at, max_second);
        _mm256_storeu_si256(max_error_at, max_error);
        add_counts(_mm256_sub_epi16(row_count, equal), h.differing.get() + at);
        add_sums(squares_low_a, squares_low_b, squares_high_a, squares_high_b, h.sum_squares.get() + at, largest);
        add_sums(first_low_a, first_low_b, first_high_a, first_high_b, h.sum_first_squares.get() + at, largest);
        auto unmoved = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(error_row, none)));
        if (unmoved != 0xffffffffu) {
            uint16_t moved_row[held_lanes];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(moved_row), error_row);
            for (int k = 0; k < held_lanes; ++k)
                if (moved_row[k] != 0xffff)
                    h.max_error_frame[at + static_cast<std::size_t>(k)] = base_frame + row_lo + moved_row[k];
        }
    }
    int64_t sums[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), largest);
    h.largest_sum = std::max({h.largest_sum, sums[0], sums[1], sums[2], sums[3]});
}

#endif

} // namespace

void add_held_rows(const int16_t* first, const int16_t* second, std::size_t stride, int row_lo, int row_hi, int lo,
                   int hi, int64_t base_frame, held_channel_figures& figures)
{
    if (row_hi <= row_lo || hi <= lo)
        return;
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2) {
        add_held_rows_avx2(first, second, stride, row_lo, row_hi, lo, hi, base_frame, figures);
        return;
    }
#endif
    add_held_rows_portable(first, second, stride, row_lo, row_hi, lo, hi, base_frame, figures);
}
