// The detailed figures of one or two channels in 16-bit vector lanes of the SSE2 and AVX2
// intrinsics, one position at a time where there are none.
//
// The lanes take the interleaved samples as they stand: a vector starts at an even position of
// the run, so its lane k holds a position of parity k % 2, which is channel k % 2 of two. The
// maxima and the counts of equal samples stay in their lanes for a whole run and are split by
// parity at its end. For the squares, which pmaddwd adds in pairs of lanes into 32-bit lanes, a
// shuffle of each vector of two channels sets two samples of one channel side by side, so that
// 32-bit lane k sums the squares of channel k % 2 alone; one channel takes its vectors as they
// stand. A run goes through two loops over its samples, which stay in the cache between them:
// the differences (maxima, equal samples, squared differences), then the squares of the first
// file's samples; each keeps all its sums in registers.
#include "compare/detail_lanes.h"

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

#if defined(__SSE2__)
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

// Pairs of vectors between two flushes of the lanes' sums. A 32-bit lane of a sum takes two
// additions per pair, one of each vector, each at most 2^31 (the wrapped squares), 2^15 (their
// high halves), 65536 in magnitude (of u) or 2 x 2047^2 (the small squares); a 16-bit count of
// equal samples takes at most 2. 128 pairs keep every lane far from overflow, the sums of the
// lanes of one parity, in 32 bits where they are signed, included.
constexpr int pairs_per_flush = 128;
// Pairs between two looks at the largest difference of a run of small differences.
constexpr int pairs_per_look = 8;
// Differences from this on do not fit the small squares' plain 32-bit sums.
constexpr int small_limit = 2048;

// Eight 16-bit lanes, a pair of vectors being 16 positions.
//
// Squares of any sample or difference (pmaddwd pairs up to 2^31) are kept as their sum modulo
// 2^32, wrapped, and the sum of their high halves, exact: the sum of the low halves is wrapped
// less the high halves times 65536, modulo 2^32, and far below 2^32 itself. d^2 of any
// difference is kept as u^2 + 65536 u + 2^30 with u = d - 32768, a signed 16-bit value; of
// differences below small_limit as plain 32-bit sums of d^2.

// The lanes of x in the order 0, 2, 1, 3 of each four: a 32-bit lane then holds two samples of
// one channel of two, lane k those of channel k % 2.
inline __m128i channel_pairs(__m128i x)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xd8), 0xd8);
}

// Adds the squares of x in pairs to a wrapped sum and its high halves.
inline void add_squares(__m128i x, __m128i& wrapped, __m128i& high)
{
    __m128i squares = _mm_madd_epi16(x, x);
    wrapped = _mm_add_epi32(wrapped, squares);
    high = _mm_add_epi32(high, _mm_srli_epi32(squares, 16));
}

// Adds the sums of the even and of the odd 32-bit lanes of v, signed or unsigned, to sums[0]
// and sums[1].
template <typename lane>
void add_parity_sums(__m128i v, int64_t* sums)
{
    alignas(16) lane lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    sums[0] += int64_t{lanes[0]} + int64_t{lanes[2]};
    sums[1] += int64_t{lanes[1]} + int64_t{lanes[3]};
}

// The same of squares kept as wrapped and high, exact.
void add_exact_parity_sums(__m128i wrapped, __m128i high, int64_t* sums)
{
    int64_t high_sums[2] = {0, 0};
    add_parity_sums<uint32_t>(_mm_sub_epi32(wrapped, _mm_slli_epi32(high, 16)), sums);
    add_parity_sums<uint32_t>(high, high_sums);
    sums[0] += high_sums[0] * 65536;
    sums[1] += high_sums[1] * 65536;
}

// Adds the sums of the even and the odd lanes to the field of figures: of two channels, one each;
// of one, both.
void add_to_channels(const int64_t* sums, int channels, int64_t lane_figures::*field, lane_figures* figures)
{
    if (channels == 2) {
        figures[0].*field += sums[0];
        figures[1].*field += sums[1];
    } else {
        figures[0].*field += sums[0] + sums[1];
    }
}

// Adds the squares of the first file's samples of pairs pairs to figures[k].sum_first_squares.
template <int channels>
void add_first_squares_sse2(const int16_t* first, int pairs, lane_figures* figures)
{
    const __m128i* a = reinterpret_cast<const __m128i*>(first);
    for (int done = 0; done < pairs;) {
        int end = done + std::min(pairs - done, pairs_per_flush);
        __m128i wrapped = _mm_setzero_si128(), high = wrapped;
        for (; done < end; ++done)
            for (int v = 0; v < 2; ++v) {
                __m128i x = _mm_loadu_si128(a + 2 * done + v);
                add_squares(channels == 2 ? channel_pairs(x) : x, wrapped, high);
            }
        int64_t sums[2] = {0, 0};
        add_exact_parity_sums(wrapped, high, sums);
        add_to_channels(sums, channels, &lane_figures::sum_first_squares, figures);
    }
}

// The figures of pairs pairs of vectors but the first file's squares, by channel, added to
// found; 0 when small and a difference of small_limit or more was seen, found then unusable.
template <int channels, bool small>
int add_differences_sse2(const int16_t* first, const int16_t* second, int pairs, lane_figures* found)
{
    const __m128i bias = _mm_set1_epi16(INT16_MIN);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i* a = reinterpret_cast<const __m128i*>(first);
    const __m128i* b = reinterpret_cast<const __m128i*>(second);
    __m128i low_first = _mm_setzero_si128(), high_first = low_first, low_second = low_first, high_second = low_first;
    __m128i max_u = bias; // u of d = 0
    for (int done = 0; done < pairs;) {
        int start = done;
        int end = done + std::min(pairs - done, pairs_per_flush);
        __m128i equal = _mm_setzero_si128(), dd = equal, sum_u = equal, uu_wrapped = equal, uu_high = equal;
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
                __m128i d[2] = {_mm_sub_epi16(_mm_max_epi16(a0, b0), _mm_min_epi16(a0, b0)),
                                _mm_sub_epi16(_mm_max_epi16(a1, b1), _mm_min_epi16(a1, b1))};
                __m128i u[2] = {_mm_xor_si128(d[0], bias), _mm_xor_si128(d[1], bias)};
                max_u = _mm_max_epi16(max_u, _mm_max_epi16(u[0], u[1]));
                // cmpeq gives -1 for each equal sample.
                equal = _mm_sub_epi16(equal, _mm_add_epi16(_mm_cmpeq_epi16(a0, b0), _mm_cmpeq_epi16(a1, b1)));
                for (int v = 0; v < 2; ++v) {
                    __m128i y = small ? d[v] : u[v];
                    if constexpr (channels == 2)
                        y = channel_pairs(y);
                    if constexpr (small) {
                        dd = _mm_add_epi32(dd, _mm_madd_epi16(y, y));
                    } else {
                        sum_u = _mm_add_epi32(sum_u, _mm_madd_epi16(y, ones));
                        add_squares(y, uu_wrapped, uu_high);
                    }
                }
            }
            if (small && _mm_movemask_epi8(_mm_cmpgt_epi16(max_u, _mm_set1_epi16(small_limit - 1 - 32768))) != 0)
                return 0;
        }
        // Of each parity of lanes, 16-bit and 32-bit alike, 8 values per pair.
        int64_t values = int64_t{end - start} * 8;
        int64_t squares[2] = {0, 0};
        if constexpr (small) {
            add_parity_sums<uint32_t>(dd, squares);
        } else {
            int64_t u_sums[2] = {0, 0};
            add_exact_parity_sums(uu_wrapped, uu_high, squares);
            add_parity_sums<int32_t>(sum_u, u_sums);
            for (int k = 0; k < 2; ++k)
                squares[k] += u_sums[k] * 65536 + (values << 30);
        }
        add_to_channels(squares, channels, &lane_figures::sum_squares, found);
        // The equal samples, negated, of the even 16-bit lanes in the even 32-bit lanes.
        int64_t differing[2] = {values, values};
        add_parity_sums<int32_t>(_mm_madd_epi16(channel_pairs(_mm_sub_epi16(_mm_setzero_si128(), equal)), ones),
                                 differing);
        add_to_channels(differing, channels, &lane_figures::differing, found);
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

// channel_pairs in one shuffle of the bytes.
AUDIFF_AVX2_TARGET inline __m256i channel_pairs_avx2(__m256i x)
{
    const __m256i order = _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 0, 1, 4, 5, 2, 3, 6,
                                           7, 8, 9, 12, 13, 10, 11, 14, 15);
    return _mm256_shuffle_epi8(x, order);
}

AUDIFF_AVX2_TARGET inline void add_squares_avx2(__m256i x, __m256i& wrapped, __m256i& high)
{
    __m256i squares = _mm256_madd_epi16(x, x);
    wrapped = _mm256_add_epi32(wrapped, squares);
    high = _mm256_add_epi32(high, _mm256_srli_epi32(squares, 16));
}

// Adds the sums of the even and of the odd unsigned 32-bit lanes of v to sums[0] and sums[1].
AUDIFF_AVX2_TARGET inline void add_parity_sums_avx2(__m256i v, int64_t* sums)
{
    __m256i even = _mm256_and_si256(v, _mm256_set1_epi64x(0xffffffff));
    __m256i odd = _mm256_srli_epi64(v, 32);
    // The two 64-bit sums of the even lanes, then the two of the odd ones.
    __m256i folded = _mm256_add_epi64(_mm256_unpacklo_epi64(even, odd), _mm256_unpackhi_epi64(even, odd));
    __m128i both = _mm_add_epi64(_mm256_castsi256_si128(folded), _mm256_extracti128_si256(folded, 1));
    sums[0] += _mm_cvtsi128_si64(both);
    sums[1] += _mm_cvtsi128_si64(_mm_unpackhi_epi64(both, both));
}

// The same of signed 32-bit lanes whose sums fit in 32 bits.
AUDIFF_AVX2_TARGET inline void add_signed_parity_sums_avx2(__m256i v, int64_t* sums)
{
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4e));
    sums[0] += _mm_cvtsi128_si32(half);
    sums[1] += _mm_cvtsi128_si32(_mm_shuffle_epi32(half, 0x55));
}

AUDIFF_AVX2_TARGET inline void add_exact_parity_sums_avx2(__m256i wrapped, __m256i high, int64_t* sums)
{
    int64_t high_sums[2] = {0, 0};
    add_parity_sums_avx2(_mm256_sub_epi32(wrapped, _mm256_slli_epi32(high, 16)), sums);
    add_parity_sums_avx2(high, high_sums);
    sums[0] += high_sums[0] * 65536;
    sums[1] += high_sums[1] * 65536;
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
        __m256i wrapped = _mm256_setzero_si256(), high = wrapped;
        for (; done < end; ++done)
            for (int v = 0; v < 2; ++v) {
                __m256i x = _mm256_loadu_si256(a + 2 * done + v);
                add_squares_avx2(channels == 2 ? channel_pairs_avx2(x) : x, wrapped, high);
            }
        int64_t sums[2] = {0, 0};
        add_exact_parity_sums_avx2(wrapped, high, sums);
        add_to_channels(sums, channels, &lane_figures::sum_first_squares, figures);
    }
}

template <int channels, bool small>
AUDIFF_AVX2_TARGET int add_differences_avx2(const int16_t* first, const int16_t* second, int pairs,
                                            lane_figures* found)
{
    const __m256i bias = _mm256_set1_epi16(INT16_MIN);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i* a = reinterpret_cast<const __m256i*>(first);
    const __m256i* b = reinterpret_cast<const __m256i*>(second);
    __m256i abs_first = _mm256_setzero_si256(), abs_second = abs_first, max_d = abs_first;
    for (int done = 0; done < pairs;) {
        int start = done;
        int end = done + std::min(pairs - done, pairs_per_flush);
        __m256i equal = _mm256_setzero_si256(), dd = equal, sum_u = equal, uu_wrapped = equal, uu_high = equal;
        while (done < end) {
            int look = std::min(end, done + pairs_per_look);
            for (; done < look; ++done) {
                __m256i a0 = _mm256_loadu_si256(a + 2 * done), a1 = _mm256_loadu_si256(a + 2 * done + 1);
                __m256i b0 = _mm256_loadu_si256(b + 2 * done), b1 = _mm256_loadu_si256(b + 2 * done + 1);
                abs_first = _mm256_max_epu16(abs_first, _mm256_max_epu16(_mm256_abs_epi16(a0), _mm256_abs_epi16(a1)));
                abs_second =
                    _mm256_max_epu16(abs_second, _mm256_max_epu16(_mm256_abs_epi16(b0), _mm256_abs_epi16(b1)));
                __m256i d[2];
                if constexpr (small) {
                    // A difference of 32768 or more saturates to 32767 or, as an unsigned lane,
                    // 32768: either ends the run of small differences.
                    d[0] = _mm256_abs_epi16(_mm256_subs_epi16(a0, b0));
                    d[1] = _mm256_abs_epi16(_mm256_subs_epi16(a1, b1));
                } else {
                    // max - min wraps to d, 0..65535, in an unsigned 16-bit lane.
                    d[0] = _mm256_sub_epi16(_mm256_max_epi16(a0, b0), _mm256_min_epi16(a0, b0));
                    d[1] = _mm256_sub_epi16(_mm256_max_epi16(a1, b1), _mm256_min_epi16(a1, b1));
                }
                max_d = _mm256_max_epu16(max_d, _mm256_max_epu16(d[0], d[1]));
                // cmpeq gives -1 for each equal sample.
                equal = _mm256_sub_epi16(equal, _mm256_add_epi16(_mm256_cmpeq_epi16(a0, b0), _mm256_cmpeq_epi16(a1, b1)));
                for (int v = 0; v < 2; ++v) {
                    __m256i y = small ? d[v] : _mm256_xor_si256(d[v], bias); // d or u
                    if constexpr (channels == 2)
                        y = channel_pairs_avx2(y);
                    if constexpr (small) {
                        dd = _mm256_add_epi32(dd, _mm256_madd_epi16(y, y));
                    } else {
                        sum_u = _mm256_add_epi32(sum_u, _mm256_madd_epi16(y, ones));
                        add_squares_avx2(y, uu_wrapped, uu_high);
                    }
                }
            }
            // Any d of small_limit or more, and the small squares' sums may have wrapped.
            if (small && !_mm256_testz_si256(max_d, _mm256_set1_epi16(static_cast<int16_t>(-small_limit))))
                return 0;
        }
        int64_t values = int64_t{end - start} * 16; // of each parity of lanes per pair
        int64_t squares[2] = {0, 0};
        if constexpr (small) {
            add_parity_sums_avx2(dd, squares);
        } else {
            int64_t u_sums[2] = {0, 0};
            add_exact_parity_sums_avx2(uu_wrapped, uu_high, squares);
            add_signed_parity_sums_avx2(sum_u, u_sums);
            for (int k = 0; k < 2; ++k)
                squares[k] += u_sums[k] * 65536 + (values << 30);
        }
        add_to_channels(squares, channels, &lane_figures::sum_squares, found);
        // The equal samples, negated, of the even 16-bit lanes in the even 32-bit lanes.
        int64_t differing[2] = {values, values};
        add_signed_parity_sums_avx2(
            _mm256_madd_epi16(channel_pairs_avx2(_mm256_sub_epi16(_mm256_setzero_si256(), equal)), ones), differing);
        add_to_channels(differing, channels, &lane_figures::differing, found);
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
