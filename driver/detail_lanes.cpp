// The detailed figures of one or two channels in 16-bit vector lanes of the SSE2 and AVX2
// intrinsics, one position at a time where there are none.
//
// The lanes take the interleaved samples as they stand: a vector starts at an even position of
// the run, so its lane k holds a position of parity k % 2, which is channel k % 2 of two. The
// maxima and the counts of equal samples stay in their lanes for a whole run and are split by
// parity at its end. The squares are summed over a pair of vectors at a time: of two channels, a
// blend sets the samples of one channel of both vectors side by side, whose squares pmaddwd adds
// in pairs into 32-bit lanes of that channel alone; one channel takes the two vectors as they
// stand. A run goes through two loops over its samples, which stay in the cache between them:
// the differences (maxima, equal samples, squared differences), then the squares of the first
// file's samples; each of them keeps all its sums in registers.
#include "driver/detail_lanes.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "platform/vector_code.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if AUDIFF_HAS_AVX2_COPY
#include <immintrin.h>
#endif

namespace {

void add_one_by_one(const int16_t* first, const int16_t* second, int count, int channels, lane_figures* figures)
{
    for (int i = 0; i < count; ++i) {
        lane_figures& f = figures[i % channels];
        int32_t a = first[i];
        int32_t b = second[i];
        // Widened before abs(): the magnitude of -32768 does not fit in 16 bits.
        int32_t d = std::abs(a - b);
        f.max_abs_first = std::max(f.max_abs_first, std::abs(a));
        f.max_abs_second = std::max(f.max_abs_second, std::abs(b));
        f.max_error = std::max(f.max_error, d);
        f.sum_squares += int64_t{d} * d;
        f.sum_first_squares += int64_t{a} * a;
        f.differing += d != 0;
    }
}

// |a - b| of 16-bit samples, widened: -32768 against 32767 gives 65535.
inline int32_t difference(const int16_t* first, const int16_t* second, int i)
{
    return std::abs(int32_t{first[i]} - int32_t{second[i]});
}

// Adds the difference figures of each channel (all but the first file's squares) to figures.
void add_differences(const lane_figures* found, int channels, lane_figures* figures)
{
    for (int k = 0; k < channels; ++k) {
        lane_figures& f = figures[k];
        f.max_abs_first = std::max(f.max_abs_first, found[k].max_abs_first);
        f.max_abs_second = std::max(f.max_abs_second, found[k].max_abs_second);
        f.max_error = std::max(f.max_error, found[k].max_error);
        f.sum_squares += found[k].sum_squares;
        f.differing += found[k].differing;
    }
}

// Pairs of vectors between two flushes of the lanes' sums. One sum of a channel takes at most
// two additions per pair (one channel: one of each vector), each at most 2^31 (the wrapped
// squares), 2^15 (their high halves), 65536 in magnitude (of u) or 2 x 2047^2 (the small
// squares); a 16-bit count of equal samples takes at most 2. 128 pairs keep every lane far from
// overflow, the sum of eight lanes of each included.
constexpr int pairs_per_flush = 128;
// Pairs between two looks at the largest difference of a run of small differences.
constexpr int pairs_per_look = 8;
// Differences from this on do not fit the small squares' plain 32-bit sums.
constexpr int small_limit = 2048;

#if defined(__SSE2__)
// Eight 16-bit lanes, a pair of vectors being 16 positions.
//
// Squares of any sample or difference (pmaddwd pairs up to 2^31) are kept as their sum modulo
// 2^32, wrapped, and the sum of their high halves, exact: the sum of the low halves is wrapped
// less the high halves times 65536, modulo 2^32, and far below 2^32 itself. d^2 of any
// difference is kept as u^2 + 65536 u + 2^30 with u = d - 32768, a signed 16-bit value; of
// differences below small_limit as plain 32-bit sums of d^2.

// The values of channel 0 of x and y side by side in each 32-bit lane, then those of channel 1.
inline __m128i even_pairs(__m128i x, __m128i y)
{
    return _mm_or_si128(_mm_and_si128(x, _mm_set1_epi32(0xffff)), _mm_slli_epi32(y, 16));
}

inline __m128i odd_pairs(__m128i x, __m128i y)
{
    return _mm_or_si128(_mm_srli_epi32(x, 16), _mm_andnot_si128(_mm_set1_epi32(0xffff), y));
}

// Adds the squares of x in pairs to a wrapped sum and its high halves.
inline void add_squares(__m128i x, __m128i& wrapped, __m128i& high)
{
    __m128i squares = _mm_madd_epi16(x, x);
    wrapped = _mm_add_epi32(wrapped, squares);
    high = _mm_add_epi32(high, _mm_srli_epi32(squares, 16));
}

int64_t sum_of_lanes(__m128i v)
{
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
}

int64_t sum_of_unsigned_lanes(__m128i v)
{
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
}

// The exact sum of the squares kept as wrapped and high.
int64_t exact_sum(__m128i wrapped, __m128i high)
{
    __m128i low = _mm_sub_epi32(wrapped, _mm_slli_epi32(high, 16));
    return sum_of_unsigned_lanes(low) + sum_of_unsigned_lanes(high) * 65536;
}

// The pairs of both vectors of a pair for the sums of each channel: of two, by channel; of one,
// the vectors themselves.
template <int channels>
inline void split_pair(__m128i v0, __m128i v1, __m128i* x)
{
    if constexpr (channels == 2) {
        x[0] = even_pairs(v0, v1);
        x[1] = odd_pairs(v0, v1);
    } else {
        x[0] = v0;
        x[1] = v1;
    }
}

// Adds the squares of the first file's samples of pairs pairs to figures[k].sum_first_squares.
template <int channels>
void add_first_squares_sse2(const int16_t* first, int pairs, lane_figures* figures)
{
    const __m128i* a = reinterpret_cast<const __m128i*>(first);
    for (int done = 0; done < pairs;) {
        int end = done + std::min(pairs - done, pairs_per_flush);
        __m128i wrapped[channels], high[channels];
        for (int k = 0; k < channels; ++k)
            wrapped[k] = high[k] = _mm_setzero_si128();
        for (; done < end; ++done) {
            __m128i x[2];
            split_pair<channels>(_mm_loadu_si128(a + 2 * done), _mm_loadu_si128(a + 2 * done + 1), x);
            for (int k = 0; k < 2; ++k)
                add_squares(x[k], wrapped[k % channels], high[k % channels]);
        }
        for (int k = 0; k < channels; ++k)
            figures[k].sum_first_squares += exact_sum(wrapped[k], high[k]);
    }
}

// The figures of pairs pairs of vectors but the first file's squares, by channel, added to
// found; 0 when small and a difference of small_limit or more was seen, found then unusable.
template <int channels, bool small>
int add_differences_sse2(const int16_t* first, const int16_t* second, int pairs, lane_figures* found)
{
    constexpr int values = 16 / channels; // of a channel per pair
    const __m128i bias = _mm_set1_epi16(INT16_MIN);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i* a = reinterpret_cast<const __m128i*>(first);
    const __m128i* b = reinterpret_cast<const __m128i*>(second);
    __m128i low_first = _mm_setzero_si128(), high_first = low_first, low_second = low_first, high_second = low_first;
    __m128i max_u = bias; // u of d = 0
    for (int done = 0; done < pairs;) {
        int start = done;
        int end = done + std::min(pairs - done, pairs_per_flush);
        __m128i equal = _mm_setzero_si128();
        __m128i dd[channels], sum_u[channels], uu_wrapped[channels], uu_high[channels];
        for (int k = 0; k < channels; ++k)
            dd[k] = sum_u[k] = uu_wrapped[k] = uu_high[k] = equal;
        while (done < end) {
            int look = std::min(end, done + pairs_per_look);
            for (; done < look; ++done) {
                __m128i a0 = _mm_loadu_si128(a + 2 * done), a1 = _mm_loadu_si128(a + 2 * done + 1);
                __m128i b0 = _mm_loadu_si128(b + 2 * done), b1 = _mm_loadu_si128(b + 2 * done + 1);
                low_first = _mm_min_epi16(low_first, _mm_min_epi16(a0, a1));
                high_first = _mm_max_epi16(high_first, _mm_max_epi16(a0, a1));
                low_second = _mm_min_epi16(low_second, _mm_min_epi16(b0, b1));
                high_second = _mm_max_epi16(high_second, _mm_max_epi16(b0, b1));
                // max - min wraps to d, 0..65535, in an unsigned 16-bit lane.
                __m128i d0 = _mm_sub_epi16(_mm_max_epi16(a0, b0), _mm_min_epi16(a0, b0));
                __m128i d1 = _mm_sub_epi16(_mm_max_epi16(a1, b1), _mm_min_epi16(a1, b1));
                __m128i u0 = _mm_xor_si128(d0, bias), u1 = _mm_xor_si128(d1, bias);
                max_u = _mm_max_epi16(max_u, _mm_max_epi16(u0, u1));
                // cmpeq gives -1 for each equal sample.
                equal = _mm_sub_epi16(equal, _mm_add_epi16(_mm_cmpeq_epi16(a0, b0), _mm_cmpeq_epi16(a1, b1)));
                __m128i y[2];
                if constexpr (small)
                    split_pair<channels>(d0, d1, y);
                else
                    split_pair<channels>(u0, u1, y);
                for (int k = 0; k < 2; ++k) {
                    int c = k % channels;
                    if constexpr (small) {
                        dd[c] = _mm_add_epi32(dd[c], _mm_madd_epi16(y[k], y[k]));
                    } else {
                        sum_u[c] = _mm_add_epi32(sum_u[c], _mm_madd_epi16(y[k], ones));
                        add_squares(y[k], uu_wrapped[c], uu_high[c]);
                    }
                }
            }
            if (small && _mm_movemask_epi8(_mm_cmpgt_epi16(max_u, _mm_set1_epi16(small_limit - 1 - 32768))) != 0)
                return 0;
        }
        int64_t pair_values = int64_t{end - start} * values;
        // The equal samples of the even lanes, and of all.
        int64_t equal_even = sum_of_lanes(_mm_madd_epi16(equal, _mm_set1_epi32(1)));
        int64_t equal_all = sum_of_lanes(_mm_madd_epi16(equal, ones));
        for (int k = 0; k < channels; ++k) {
            lane_figures& f = found[k];
            if constexpr (small)
                f.sum_squares += sum_of_unsigned_lanes(dd[k]);
            else
                f.sum_squares += exact_sum(uu_wrapped[k], uu_high[k]) + sum_of_lanes(sum_u[k]) * 65536 +
                    (pair_values << 30);
            int64_t equal_here = channels == 1 ? equal_all : k == 0 ? equal_even : equal_all - equal_even;
            f.differing += pair_values - equal_here;
        }
    }
    alignas(16) int16_t extremes[5][8];
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[0]), high_first);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[1]), low_first);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[2]), high_second);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[3]), low_second);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[4]), max_u);
    for (int k = 0; k < 8; ++k) {
        lane_figures& f = found[k % channels];
        f.max_abs_first = std::max({f.max_abs_first, int32_t{extremes[0][k]}, -int32_t{extremes[1][k]}});
        f.max_abs_second = std::max({f.max_abs_second, int32_t{extremes[2][k]}, -int32_t{extremes[3][k]}});
        f.max_error = std::max(f.max_error, int32_t{extremes[4][k]} + 32768);
    }
    return 1;
}

// The run on eight lanes: pairs of vectors, then one position at a time.
template <int channels>
void add_sse2(const int16_t* first, const int16_t* second, int count, lane_figures* figures)
{
    constexpr int pair_positions = 16;
    int pairs = count / pair_positions;
    if (pairs > 0) {
        lane_figures found[channels];
        if (!add_differences_sse2<channels, true>(first, second, pairs, found)) {
            for (lane_figures& f : found)
                f = lane_figures();
            add_differences_sse2<channels, false>(first, second, pairs, found);
        }
        add_differences(found, channels, figures);
        add_first_squares_sse2<channels>(first, pairs, figures);
    }
    int done = pairs * pair_positions;
    add_one_by_one(first + done, second + done, count - done, channels, figures);
}
#endif

#if AUDIFF_HAS_AVX2_COPY
// The SSE2 loops at twice the width, with the unsigned maxima of AVX2: the largest |a| and d
// straight from their lanes (abs of -32768 is 32768 as an unsigned 16-bit value). A lambda
// would not inherit the target attribute, so each step is a function of its own with it.

AUDIFF_AVX2_TARGET inline __m256i even_pairs_avx2(__m256i x, __m256i y)
{
    return _mm256_blend_epi16(x, _mm256_slli_epi32(y, 16), 0xaa);
}

AUDIFF_AVX2_TARGET inline __m256i odd_pairs_avx2(__m256i x, __m256i y)
{
    return _mm256_blend_epi16(_mm256_srli_epi32(x, 16), y, 0xaa);
}

template <int channels>
AUDIFF_AVX2_TARGET inline void split_pair_avx2(__m256i v0, __m256i v1, __m256i* x)
{
    if constexpr (channels == 2) {
        x[0] = even_pairs_avx2(v0, v1);
        x[1] = odd_pairs_avx2(v0, v1);
    } else {
        x[0] = v0;
        x[1] = v1;
    }
}

AUDIFF_AVX2_TARGET inline void add_squares_avx2(__m256i x, __m256i& wrapped, __m256i& high)
{
    __m256i squares = _mm256_madd_epi16(x, x);
    wrapped = _mm256_add_epi32(wrapped, squares);
    high = _mm256_add_epi32(high, _mm256_srli_epi32(squares, 16));
}

// The exact sum of eight unsigned 32-bit lanes.
AUDIFF_AVX2_TARGET inline int64_t sum_of_unsigned_lanes_avx2(__m256i v)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i wide = _mm256_add_epi64(_mm256_unpacklo_epi32(v, zero), _mm256_unpackhi_epi32(v, zero));
    __m128i half = _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    return _mm_cvtsi128_si64(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half)));
}

// The sum of eight signed 32-bit lanes whose sum fits in 32 bits.
AUDIFF_AVX2_TARGET inline int64_t sum_of_lanes_avx2(__m256i v)
{
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4e));
    return _mm_cvtsi128_si32(_mm_add_epi32(half, _mm_shuffle_epi32(half, 0xb1)));
}

AUDIFF_AVX2_TARGET inline int64_t exact_sum_avx2(__m256i wrapped, __m256i high)
{
    __m256i low = _mm256_sub_epi32(wrapped, _mm256_slli_epi32(high, 16));
    return sum_of_unsigned_lanes_avx2(low) + sum_of_unsigned_lanes_avx2(high) * 65536;
}

// The largest of the even and of the odd unsigned 16-bit lanes, in the low and the high half.
AUDIFF_AVX2_TARGET inline uint32_t parity_maxima_avx2(__m256i v)
{
    __m128i m = _mm_max_epu16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epu16(m, _mm_shuffle_epi32(m, 0x4e));
    m = _mm_max_epu16(m, _mm_shuffle_epi32(m, 0xb1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(m));
}

template <int channels>
AUDIFF_AVX2_TARGET void add_first_squares_avx2(const int16_t* first, int pairs, lane_figures* figures)
{
    const __m256i* a = reinterpret_cast<const __m256i*>(first);
    for (int done = 0; done < pairs;) {
        int end = done + std::min(pairs - done, pairs_per_flush);
        __m256i wrapped[channels], high[channels];
        for (int k = 0; k < channels; ++k)
            wrapped[k] = high[k] = _mm256_setzero_si256();
        for (; done < end; ++done) {
            __m256i x[2];
            split_pair_avx2<channels>(_mm256_loadu_si256(a + 2 * done), _mm256_loadu_si256(a + 2 * done + 1), x);
            for (int k = 0; k < 2; ++k)
                add_squares_avx2(x[k], wrapped[k % channels], high[k % channels]);
        }
        for (int k = 0; k < channels; ++k)
            figures[k].sum_first_squares += exact_sum_avx2(wrapped[k], high[k]);
    }
}

template <int channels, bool small>
AUDIFF_AVX2_TARGET int add_differences_avx2(const int16_t* first, const int16_t* second, int pairs,
                                            lane_figures* found)
{
    constexpr int values = 32 / channels;
    const __m256i bias = _mm256_set1_epi16(INT16_MIN);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i* a = reinterpret_cast<const __m256i*>(first);
    const __m256i* b = reinterpret_cast<const __m256i*>(second);
    __m256i abs_first = _mm256_setzero_si256(), abs_second = abs_first, max_d = abs_first;
    for (int done = 0; done < pairs;) {
        int start = done;
        int end = done + std::min(pairs - done, pairs_per_flush);
        __m256i equal = _mm256_setzero_si256();
        __m256i dd[channels], sum_u[channels], uu_wrapped[channels], uu_high[channels];
        for (int k = 0; k < channels; ++k)
            dd[k] = sum_u[k] = uu_wrapped[k] = uu_high[k] = equal;
        while (done < end) {
            int look = std::min(end, done + pairs_per_look);
            for (; done < look; ++done) {
                __m256i a0 = _mm256_loadu_si256(a + 2 * done), a1 = _mm256_loadu_si256(a + 2 * done + 1);
                __m256i b0 = _mm256_loadu_si256(b + 2 * done), b1 = _mm256_loadu_si256(b + 2 * done + 1);
                abs_first = _mm256_max_epu16(abs_first, _mm256_max_epu16(_mm256_abs_epi16(a0), _mm256_abs_epi16(a1)));
                abs_second =
                    _mm256_max_epu16(abs_second, _mm256_max_epu16(_mm256_abs_epi16(b0), _mm256_abs_epi16(b1)));
                __m256i d0, d1;
                if constexpr (small) {
                    // A difference of 32768 or more saturates to 32767 or, as an unsigned lane,
                    // 32768: either ends the run of small differences.
                    d0 = _mm256_abs_epi16(_mm256_subs_epi16(a0, b0));
                    d1 = _mm256_abs_epi16(_mm256_subs_epi16(a1, b1));
                } else {
                    // max - min wraps to d, 0..65535, in an unsigned 16-bit lane.
                    d0 = _mm256_sub_epi16(_mm256_max_epi16(a0, b0), _mm256_min_epi16(a0, b0));
                    d1 = _mm256_sub_epi16(_mm256_max_epi16(a1, b1), _mm256_min_epi16(a1, b1));
                }
                max_d = _mm256_max_epu16(max_d, _mm256_max_epu16(d0, d1));
                // cmpeq gives -1 for each equal sample.
                equal = _mm256_sub_epi16(equal, _mm256_add_epi16(_mm256_cmpeq_epi16(a0, b0), _mm256_cmpeq_epi16(a1, b1)));
                __m256i y[2];
                if constexpr (small)
                    split_pair_avx2<channels>(d0, d1, y);
                else
                    split_pair_avx2<channels>(_mm256_xor_si256(d0, bias), _mm256_xor_si256(d1, bias), y); // u
                for (int k = 0; k < 2; ++k) {
                    int c = k % channels;
                    if constexpr (small) {
                        dd[c] = _mm256_add_epi32(dd[c], _mm256_madd_epi16(y[k], y[k]));
                    } else {
                        sum_u[c] = _mm256_add_epi32(sum_u[c], _mm256_madd_epi16(y[k], ones));
                        add_squares_avx2(y[k], uu_wrapped[c], uu_high[c]);
                    }
                }
            }
            // Any d of small_limit or more, and the small squares' sums may have wrapped.
            if (small && !_mm256_testz_si256(max_d, _mm256_set1_epi16(static_cast<int16_t>(-small_limit))))
                return 0;
        }
        int64_t pair_values = int64_t{end - start} * values;
        int64_t equal_even = sum_of_lanes_avx2(_mm256_madd_epi16(equal, _mm256_set1_epi32(1)));
        int64_t equal_all = sum_of_lanes_avx2(_mm256_madd_epi16(equal, ones));
        for (int k = 0; k < channels; ++k) {
            lane_figures& f = found[k];
            if constexpr (small)
                f.sum_squares += sum_of_unsigned_lanes_avx2(dd[k]);
            else
                f.sum_squares += exact_sum_avx2(uu_wrapped[k], uu_high[k]) + sum_of_lanes_avx2(sum_u[k]) * 65536 +
                    (pair_values << 30);
            int64_t equal_here = channels == 1 ? equal_all : k == 0 ? equal_even : equal_all - equal_even;
            f.differing += pair_values - equal_here;
        }
    }
    uint32_t maxima[3] = {parity_maxima_avx2(abs_first), parity_maxima_avx2(abs_second), parity_maxima_avx2(max_d)};
    for (int k = 0; k < 2; ++k) {
        lane_figures& f = found[k % channels];
        f.max_abs_first = std::max(f.max_abs_first, static_cast<int32_t>(maxima[0] >> (16 * k) & 0xffff));
        f.max_abs_second = std::max(f.max_abs_second, static_cast<int32_t>(maxima[1] >> (16 * k) & 0xffff));
        f.max_error = std::max(f.max_error, static_cast<int32_t>(maxima[2] >> (16 * k) & 0xffff));
    }
    return 1;
}

// Pairs of vectors of 32 positions, then the SSE2 loops for what is left.
template <int channels>
AUDIFF_AVX2_TARGET void add_avx2(const int16_t* first, const int16_t* second, int count, lane_figures* figures)
{
    constexpr int pair_positions = 32;
    int pairs = count / pair_positions;
    if (pairs > 0) {
        lane_figures found[channels];
        if (!add_differences_avx2<channels, true>(first, second, pairs, found)) {
            for (lane_figures& f : found)
                f = lane_figures();
            add_differences_avx2<channels, false>(first, second, pairs, found);
        }
        add_differences(found, channels, figures);
        add_first_squares_avx2<channels>(first, pairs, figures);
    }
    int done = pairs * pair_positions;
    add_sse2<channels>(first + done, second + done, count - done, figures);
}
#endif

} // namespace

void add_detail_lanes(const int16_t* first, const int16_t* second, int count, int channels, lane_figures* figures)
{
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2) {
        if (channels == 2)
            add_avx2<2>(first, second, count, figures);
        else
            add_avx2<1>(first, second, count, figures);
        return;
    }
#endif
#if defined(__SSE2__)
    if (channels == 2)
        add_sse2<2>(first, second, count, figures);
    else
        add_sse2<1>(first, second, count, figures);
#else
    add_one_by_one(first, second, count, channels, figures);
#endif
}

int first_differing(const int16_t* first, const int16_t* second, int count)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
        // Two bits per equal sample.
        unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(a, b)));
        if (equal != 0xffff)
            return i + std::countr_one(equal) / 2;
    }
#endif
    for (; i < count; ++i)
        if (first[i] != second[i])
            return i;
    return -1;
}

int last_differing(const int16_t* first, const int16_t* second, int count)
{
    int i = count;
#if defined(__SSE2__)
    for (; i >= 8; i -= 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i - 8));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i - 8));
        unsigned differing = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(a, b))) & 0xffff;
        if (differing != 0)
            return i - 8 + (31 - std::countl_zero(differing)) / 2;
    }
#endif
    for (; i > 0; --i)
        if (first[i - 1] != second[i - 1])
            return i - 1;
    return -1;
}

int first_with_error(const int16_t* first, const int16_t* second, int count, int32_t error, int channels,
                     int channel)
{
    int i = 0;
#if defined(__SSE2__)
    // Two bits of the byte mask per sample; of two channels, those of the channel's lanes alone.
    const unsigned lanes = channels == 1 ? 0xffff : channel == 0 ? 0x3333 : 0xcccc;
    const __m128i wanted = _mm_set1_epi16(static_cast<int16_t>(error));
    for (; i + 8 <= count; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
        __m128i d = _mm_sub_epi16(_mm_max_epi16(a, b), _mm_min_epi16(a, b));
        unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(d, wanted))) & lanes;
        if (found != 0)
            return i + std::countr_zero(found) / 2;
    }
#endif
    for (i += (channel - i % channels + channels) % channels; i < count; i += channels)
        if (difference(first, second, i) == error)
            return i;
    return -1;
}
