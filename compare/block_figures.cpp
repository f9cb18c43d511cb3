// The loops behind accumulate_block: one position at a time, and in 16-bit vector lanes of the
// SSE2 and AVX2 intrinsics (see platform/vector_code.h for why intrinsics here).
#include "compare/block_figures.h"

#include <algorithm>
#include <cstdlib>

#include "platform/vector_code.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if AUDIFF_HAS_AVX2_COPY
// The AVX2 loop is compiled for AVX2 on its own and runs only where the processor has it.
#include <immintrin.h>
#endif

namespace {

// One position at a time, for what the vector loops leave and where there are none.
void add_positions_one_by_one(const int16_t* first, const int16_t* second, int count, block_figures& figures)
{
    for (int i = 0; i < count; ++i) {
        int32_t a = first[i];
        int32_t b = second[i];
        int32_t d = std::abs(a - b);
        // Widened before abs(): the magnitude of -32768 does not fit in 16 bits.
        figures.max_abs_first = std::max(figures.max_abs_first, std::abs(a));
        figures.max_abs_second = std::max(figures.max_abs_second, std::abs(b));
        figures.max_error = std::max(figures.max_error, d);
        figures.sum_squares += int64_t{d} * d;
    }
}

#if defined(__SSE2__)
constexpr int vectors_per_flush = 512; // the 32-bit lane sums below stay far from overflow

// With u = d - 32768, a signed 16-bit value, the square is d^2 = u^2 + 65536 u + 2^30; pmaddwd
// gives u^2 and u summed over lane pairs in 32 bits. A pair of u^2 reaches 2^31, so the 32-bit
// lanes keep the pairs' high halves apart and the pairs themselves modulo 2^32; the sum of the
// low halves is the difference of the two, modulo 2^32, and far below 2^32 itself. Both vector
// loops keep these sums, four 32-bit lanes each.
int64_t sum_of_lanes(__m128i sum_u, __m128i sum_uu_wrapped, __m128i sum_uu_high)
{
    alignas(16) int32_t u_lanes[4];
    alignas(16) uint32_t wrapped_lanes[4];
    alignas(16) uint32_t high_lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(u_lanes), sum_u);
    _mm_store_si128(reinterpret_cast<__m128i*>(wrapped_lanes), sum_uu_wrapped);
    _mm_store_si128(reinterpret_cast<__m128i*>(high_lanes), sum_uu_high);
    int64_t sum = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t low = wrapped_lanes[k] - high_lanes[k] * 65536u;
        sum += int64_t{low} + int64_t{high_lanes[k]} * 65536 + int64_t{u_lanes[k]} * 65536;
    }
    return sum;
}

// The maxima from the lanes' extremes of each file and the largest u.
void note_lane_maxima(__m128i high_first, __m128i low_first, __m128i high_second, __m128i low_second,
                      __m128i max_u, block_figures& figures)
{
    constexpr int lanes = 8;
    alignas(16) int16_t extremes[4][lanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[0]), high_first);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[1]), low_first);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[2]), high_second);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[3]), low_second);
    alignas(16) int16_t u_max_lanes[lanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(u_max_lanes), max_u);
    for (int k = 0; k < lanes; ++k) {
        figures.max_abs_first = std::max({figures.max_abs_first, int32_t{extremes[0][k]}, -int32_t{extremes[1][k]}});
        figures.max_abs_second = std::max({figures.max_abs_second, int32_t{extremes[2][k]}, -int32_t{extremes[3][k]}});
        figures.max_error = std::max(figures.max_error, int32_t{u_max_lanes[k]} + 32768);
    }
}

// Eight 16-bit lanes at a time.
void add_positions_sse2(const int16_t* first, const int16_t* second, int count, block_figures& figures)
{
    constexpr int lanes = 8;
    const __m128i bias = _mm_set1_epi16(INT16_MIN);
    const __m128i ones = _mm_set1_epi16(1);
    __m128i low_first = _mm_setzero_si128();
    __m128i high_first = _mm_setzero_si128();
    __m128i low_second = _mm_setzero_si128();
    __m128i high_second = _mm_setzero_si128();
    __m128i max_u = bias; // u of d = 0
    int64_t sum = 0;
    int vectors = count / lanes;
    for (int done = 0; done < vectors;) {
        int end = done + std::min(vectors - done, vectors_per_flush);
        __m128i sum_u = _mm_setzero_si128();
        __m128i sum_uu_wrapped = _mm_setzero_si128();
        __m128i sum_uu_high = _mm_setzero_si128();
        auto add_vector = [&](int at) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first) + at);
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second) + at);
            low_first = _mm_min_epi16(low_first, a);
            high_first = _mm_max_epi16(high_first, a);
            low_second = _mm_min_epi16(low_second, b);
            high_second = _mm_max_epi16(high_second, b);
            // max - min wraps to d, 0..65535, in an unsigned 16-bit lane.
            __m128i u = _mm_xor_si128(_mm_sub_epi16(_mm_max_epi16(a, b), _mm_min_epi16(a, b)), bias);
            max_u = _mm_max_epi16(max_u, u);
            __m128i uu = _mm_madd_epi16(u, u);
            sum_u = _mm_add_epi32(sum_u, _mm_madd_epi16(u, ones));
            sum_uu_wrapped = _mm_add_epi32(sum_uu_wrapped, uu);
            sum_uu_high = _mm_add_epi32(sum_uu_high, _mm_srli_epi32(uu, 16));
        };
        // Two vectors per turn halve the loop's own instructions.
        for (; done + 2 <= end; done += 2) {
            add_vector(done);
            add_vector(done + 1);
        }
        if (done < end)
            add_vector(done++);
        sum += sum_of_lanes(sum_u, sum_uu_wrapped, sum_uu_high);
    }
    int vector_positions = vectors * lanes;
    figures.sum_squares += sum + (int64_t{vector_positions} << 30);
    note_lane_maxima(high_first, low_first, high_second, low_second, max_u, figures);
    add_positions_one_by_one(first + vector_positions, second + vector_positions, count - vector_positions, figures);
}
#endif

#if AUDIFF_HAS_AVX2_COPY
// The sixteen-lane accumulators of the AVX2 loop. A lambda would not inherit the target
// attribute, so one vector's step is a function of its own with the same attribute.
struct avx2_lanes {
    __m256i low_first, high_first, low_second, high_second, max_u;
    __m256i sum_u, sum_uu_wrapped, sum_uu_high;
};

AUDIFF_AVX2_TARGET inline void add_vector_avx2(avx2_lanes& s, const int16_t* first, const int16_t* second,
                                               int at)
{
    const __m256i bias = _mm256_set1_epi16(INT16_MIN);
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first) + at);
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second) + at);
    s.low_first = _mm256_min_epi16(s.low_first, a);
    s.high_first = _mm256_max_epi16(s.high_first, a);
    s.low_second = _mm256_min_epi16(s.low_second, b);
    s.high_second = _mm256_max_epi16(s.high_second, b);
    // max - min wraps to d, 0..65535, in an unsigned 16-bit lane.
    __m256i u = _mm256_xor_si256(_mm256_sub_epi16(_mm256_max_epi16(a, b), _mm256_min_epi16(a, b)), bias);
    s.max_u = _mm256_max_epi16(s.max_u, u);
    __m256i uu = _mm256_madd_epi16(u, u);
    s.sum_u = _mm256_add_epi32(s.sum_u, _mm256_madd_epi16(u, _mm256_set1_epi16(1)));
    s.sum_uu_wrapped = _mm256_add_epi32(s.sum_uu_wrapped, uu);
    s.sum_uu_high = _mm256_add_epi32(s.sum_uu_high, _mm256_srli_epi32(uu, 16));
}

AUDIFF_AVX2_TARGET inline __m128i low_half(__m256i v)
{
    return _mm256_castsi256_si128(v);
}

AUDIFF_AVX2_TARGET inline __m128i high_half(__m256i v)
{
    return _mm256_extracti128_si256(v, 1);
}

// The two halves of a vector folded into one of four 32-bit lanes: the exact lane sums are far
// below 2^31, and the wrapped ones stay right modulo 2^32.
AUDIFF_AVX2_TARGET inline __m128i fold_sum(__m256i v)
{
    return _mm_add_epi32(low_half(v), high_half(v));
}

// Sixteen 16-bit lanes at a time: the SSE2 loop at twice the width.
AUDIFF_AVX2_TARGET void add_positions_avx2(const int16_t* first, const int16_t* second, int count,
                                           block_figures& figures)
{
    constexpr int lanes = 16;
    avx2_lanes s;
    s.low_first = s.high_first = s.low_second = s.high_second = _mm256_setzero_si256();
    s.max_u = _mm256_set1_epi16(INT16_MIN); // u of d = 0
    int64_t sum = 0;
    int vectors = count / lanes;
    for (int done = 0; done < vectors;) {
        int end = done + std::min(vectors - done, vectors_per_flush);
        s.sum_u = s.sum_uu_wrapped = s.sum_uu_high = _mm256_setzero_si256();
        for (; done + 2 <= end; done += 2) {
            add_vector_avx2(s, first, second, done);
            add_vector_avx2(s, first, second, done + 1);
        }
        if (done < end)
            add_vector_avx2(s, first, second, done++);
        sum += sum_of_lanes(fold_sum(s.sum_u), fold_sum(s.sum_uu_wrapped), fold_sum(s.sum_uu_high));
    }
    int vector_positions = vectors * lanes;
    figures.sum_squares += sum + (int64_t{vector_positions} << 30);
    note_lane_maxima(_mm_max_epi16(low_half(s.high_first), high_half(s.high_first)),
                     _mm_min_epi16(low_half(s.low_first), high_half(s.low_first)),
                     _mm_max_epi16(low_half(s.high_second), high_half(s.high_second)),
                     _mm_min_epi16(low_half(s.low_second), high_half(s.low_second)),
                     _mm_max_epi16(low_half(s.max_u), high_half(s.max_u)), figures);
    // Up to fifteen positions are left: eight more lanes at once, then one at a time.
    add_positions_sse2(first + vector_positions, second + vector_positions, count - vector_positions, figures);
}
#endif

} // namespace

void add_positions(const int16_t* first, const int16_t* second, int count, block_figures& figures)
{
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2) {
        add_positions_avx2(first, second, count, figures);
        return;
    }
#endif
#if defined(__SSE2__)
    add_positions_sse2(first, second, count, figures);
#else
    add_positions_one_by_one(first, second, count, figures);
#endif
}
