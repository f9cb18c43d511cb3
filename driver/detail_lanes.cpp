// The detailed figures of one or two channels in 16-bit vector lanes of the SSE2 and AVX2
// intrinsics, one position at a time where there are none. Two channels are split into a vector
// of each channel's samples (the even and the odd lanes, packed), whose order within the vector
// does not matter to the figures.
#include "driver/detail_lanes.h"

#include <algorithm>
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

#if defined(__SSE2__)
// Vectors of one channel between two flushes of the 32-bit and the 16-bit lane sums: far from
// overflow in both.
constexpr int vectors_per_flush = 512;

// The four 32-bit lanes' sums, flushed. d^2 is kept as with u = d - 32768 (d^2 = u^2 + 65536 u +
// 2^30); a pmaddwd pair of u^2 or of a^2 reaches 2^31, so the lanes keep the pairs' high halves
// apart and the pairs themselves modulo 2^32: the low halves' sum is their difference.
struct flushed_lanes {
    __m128i sum_u, uu_wrapped, uu_high, aa_wrapped, aa_high, equal;
};

int64_t exact_sum(__m128i wrapped, __m128i high)
{
    alignas(16) uint32_t wrapped_lanes[4];
    alignas(16) uint32_t high_lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(wrapped_lanes), wrapped);
    _mm_store_si128(reinterpret_cast<__m128i*>(high_lanes), high);
    int64_t sum = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t low = wrapped_lanes[k] - high_lanes[k] * 65536u;
        sum += int64_t{low} + int64_t{high_lanes[k]} * 65536;
    }
    return sum;
}

int64_t lane_sum(__m128i v)
{
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
}

// Adds the sums of vectors vectors of one channel to f.
void add_flushed(const flushed_lanes& s, int vectors, int lanes, lane_figures& f)
{
    f.sum_squares += exact_sum(s.uu_wrapped, s.uu_high) + lane_sum(s.sum_u) * 65536 + (int64_t{vectors} * lanes << 30);
    f.sum_first_squares += exact_sum(s.aa_wrapped, s.aa_high);
    // equal counts each equal lane as -1.
    f.differing += int64_t{vectors} * lanes + lane_sum(s.equal);
}

// The maxima from the lanes' extremes of each file and the largest u.
void add_maxima(__m128i high_first, __m128i low_first, __m128i high_second, __m128i low_second, __m128i max_u,
                lane_figures& f)
{
    alignas(16) int16_t extremes[5][8];
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[0]), high_first);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[1]), low_first);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[2]), high_second);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[3]), low_second);
    _mm_store_si128(reinterpret_cast<__m128i*>(extremes[4]), max_u);
    for (int k = 0; k < 8; ++k) {
        f.max_abs_first = std::max({f.max_abs_first, int32_t{extremes[0][k]}, -int32_t{extremes[1][k]}});
        f.max_abs_second = std::max({f.max_abs_second, int32_t{extremes[2][k]}, -int32_t{extremes[3][k]}});
        f.max_error = std::max(f.max_error, int32_t{extremes[4][k]} + 32768);
    }
}

// One channel's eight-lane accumulators.
struct sse2_channel {
    __m128i low_first, high_first, low_second, high_second, max_u;
    flushed_lanes sums;
};

inline void add_vector(sse2_channel& s, __m128i a, __m128i b)
{
    const __m128i bias = _mm_set1_epi16(INT16_MIN);
    s.low_first = _mm_min_epi16(s.low_first, a);
    s.high_first = _mm_max_epi16(s.high_first, a);
    s.low_second = _mm_min_epi16(s.low_second, b);
    s.high_second = _mm_max_epi16(s.high_second, b);
    // max - min wraps to d, 0..65535, in an unsigned 16-bit lane.
    __m128i u = _mm_xor_si128(_mm_sub_epi16(_mm_max_epi16(a, b), _mm_min_epi16(a, b)), bias);
    s.max_u = _mm_max_epi16(s.max_u, u);
    __m128i uu = _mm_madd_epi16(u, u);
    __m128i aa = _mm_madd_epi16(a, a);
    s.sums.sum_u = _mm_add_epi32(s.sums.sum_u, _mm_madd_epi16(u, _mm_set1_epi16(1)));
    s.sums.uu_wrapped = _mm_add_epi32(s.sums.uu_wrapped, uu);
    s.sums.uu_high = _mm_add_epi32(s.sums.uu_high, _mm_srli_epi32(uu, 16));
    s.sums.aa_wrapped = _mm_add_epi32(s.sums.aa_wrapped, aa);
    s.sums.aa_high = _mm_add_epi32(s.sums.aa_high, _mm_srli_epi32(aa, 16));
    s.sums.equal = _mm_add_epi16(s.sums.equal, _mm_cmpeq_epi16(a, b));
}

// The even lanes of two vectors, then the odd ones: each a vector of one channel.
inline __m128i even_lanes(__m128i x, __m128i y)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(x, 16), 16), _mm_srai_epi32(_mm_slli_epi32(y, 16), 16));
}

inline __m128i odd_lanes(__m128i x, __m128i y)
{
    return _mm_packs_epi32(_mm_srai_epi32(x, 16), _mm_srai_epi32(y, 16));
}

template <int channels>
void add_sse2(const int16_t* first, const int16_t* second, int count, lane_figures* figures)
{
    constexpr int lanes = 8;
    sse2_channel s[channels];
    for (sse2_channel& c : s) {
        c.low_first = c.high_first = c.low_second = c.high_second = _mm_setzero_si128();
        c.max_u = _mm_set1_epi16(INT16_MIN); // u of d = 0
    }
    // A step takes one vector of each channel from each file.
    int steps = count / (lanes * channels);
    const __m128i* a = reinterpret_cast<const __m128i*>(first);
    const __m128i* b = reinterpret_cast<const __m128i*>(second);
    for (int done = 0; done < steps;) {
        int end = done + std::min(steps - done, vectors_per_flush);
        for (sse2_channel& c : s)
            c.sums = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                      _mm_setzero_si128(), _mm_setzero_si128()};
        for (int at = done; at < end; ++at) {
            if constexpr (channels == 1) {
                add_vector(s[0], _mm_loadu_si128(a + at), _mm_loadu_si128(b + at));
            } else {
                __m128i a0 = _mm_loadu_si128(a + 2 * at), a1 = _mm_loadu_si128(a + 2 * at + 1);
                __m128i b0 = _mm_loadu_si128(b + 2 * at), b1 = _mm_loadu_si128(b + 2 * at + 1);
                add_vector(s[0], even_lanes(a0, a1), even_lanes(b0, b1));
                add_vector(s[1], odd_lanes(a0, a1), odd_lanes(b0, b1));
            }
        }
        for (int k = 0; k < channels; ++k) {
            // The 16-bit counts of equal lanes, widened in pairs.
            s[k].sums.equal = _mm_madd_epi16(s[k].sums.equal, _mm_set1_epi16(1));
            add_flushed(s[k].sums, end - done, lanes, figures[k]);
        }
        done = end;
    }
    for (int k = 0; k < channels; ++k)
        add_maxima(s[k].high_first, s[k].low_first, s[k].high_second, s[k].low_second, s[k].max_u, figures[k]);
    int vector_positions = steps * lanes * channels;
    add_one_by_one(first + vector_positions, second + vector_positions, count - vector_positions, channels,
                   figures);
}
#endif

#if AUDIFF_HAS_AVX2_COPY
// The SSE2 loop at twice the width; a lambda would not inherit the target attribute, so each
// step is a function of its own with it.
struct avx2_channel {
    __m256i low_first, high_first, low_second, high_second, max_u;
    __m256i sum_u, uu_wrapped, uu_high, aa_wrapped, aa_high, equal;
};

AUDIFF_AVX2_TARGET inline void add_vector_avx2(avx2_channel& s, __m256i a, __m256i b)
{
    const __m256i bias = _mm256_set1_epi16(INT16_MIN);
    s.low_first = _mm256_min_epi16(s.low_first, a);
    s.high_first = _mm256_max_epi16(s.high_first, a);
    s.low_second = _mm256_min_epi16(s.low_second, b);
    s.high_second = _mm256_max_epi16(s.high_second, b);
    __m256i u = _mm256_xor_si256(_mm256_sub_epi16(_mm256_max_epi16(a, b), _mm256_min_epi16(a, b)), bias);
    s.max_u = _mm256_max_epi16(s.max_u, u);
    __m256i uu = _mm256_madd_epi16(u, u);
    __m256i aa = _mm256_madd_epi16(a, a);
    s.sum_u = _mm256_add_epi32(s.sum_u, _mm256_madd_epi16(u, _mm256_set1_epi16(1)));
    s.uu_wrapped = _mm256_add_epi32(s.uu_wrapped, uu);
    s.uu_high = _mm256_add_epi32(s.uu_high, _mm256_srli_epi32(uu, 16));
    s.aa_wrapped = _mm256_add_epi32(s.aa_wrapped, aa);
    s.aa_high = _mm256_add_epi32(s.aa_high, _mm256_srli_epi32(aa, 16));
    s.equal = _mm256_add_epi16(s.equal, _mm256_cmpeq_epi16(a, b));
}

// The step of a run whose differences all stay below 2048: d^2 from pmaddwd of d itself, whose
// pairs summed over a flush stay below 2^32. Its caller checks the largest d and otherwise runs
// the run again through the step above. 512 steps of pairs below 2 x 2048^2 stay below 2^32.
AUDIFF_AVX2_TARGET inline void add_small_vector_avx2(avx2_channel& s, __m256i a, __m256i b)
{
    s.low_first = _mm256_min_epi16(s.low_first, a);
    s.high_first = _mm256_max_epi16(s.high_first, a);
    s.low_second = _mm256_min_epi16(s.low_second, b);
    s.high_second = _mm256_max_epi16(s.high_second, b);
    __m256i d = _mm256_sub_epi16(_mm256_max_epi16(a, b), _mm256_min_epi16(a, b));
    s.max_u = _mm256_max_epu16(s.max_u, d);
    s.uu_wrapped = _mm256_add_epi32(s.uu_wrapped, _mm256_madd_epi16(d, d));
    __m256i aa = _mm256_madd_epi16(a, a);
    s.aa_wrapped = _mm256_add_epi32(s.aa_wrapped, aa);
    s.aa_high = _mm256_add_epi32(s.aa_high, _mm256_srli_epi32(aa, 16));
    s.equal = _mm256_add_epi16(s.equal, _mm256_cmpeq_epi16(a, b));
}

// packs works within each 128-bit half: the result still holds one channel alone.
AUDIFF_AVX2_TARGET inline __m256i even_lanes_avx2(__m256i x, __m256i y)
{
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16),
                              _mm256_srai_epi32(_mm256_slli_epi32(y, 16), 16));
}

AUDIFF_AVX2_TARGET inline __m256i odd_lanes_avx2(__m256i x, __m256i y)
{
    return _mm256_packs_epi32(_mm256_srai_epi32(x, 16), _mm256_srai_epi32(y, 16));
}

// The two halves folded into four 32-bit lanes: exact sums stay exact, wrapped ones right
// modulo 2^32.
AUDIFF_AVX2_TARGET inline __m128i fold(__m256i v)
{
    return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

AUDIFF_AVX2_TARGET inline __m128i fold_max(__m256i v)
{
    return _mm_max_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

AUDIFF_AVX2_TARGET inline __m128i fold_min(__m256i v)
{
    return _mm_min_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// The runs of small differences: 0 when a difference of 2048 or more was seen, figures then
// unchanged.
template <int channels>
AUDIFF_AVX2_TARGET int add_small_avx2(const int16_t* first, const int16_t* second, int count,
                                      lane_figures* figures)
{
    constexpr int lanes = 16;
    avx2_channel s[channels];
    lane_figures added[channels];
    for (avx2_channel& c : s) {
        // sum_u and uu_high are not needed here.
        c.low_first = c.high_first = c.low_second = c.high_second = c.max_u = _mm256_setzero_si256();
        c.sum_u = c.uu_high = _mm256_setzero_si256();
    }
    int steps = count / (lanes * channels);
    const __m256i* a = reinterpret_cast<const __m256i*>(first);
    const __m256i* b = reinterpret_cast<const __m256i*>(second);
    for (int done = 0; done < steps;) {
        int end = done + std::min(steps - done, vectors_per_flush);
        for (avx2_channel& c : s)
            c.uu_wrapped = c.aa_wrapped = c.aa_high = c.equal = _mm256_setzero_si256();
        for (int at = done; at < end; ++at) {
            if constexpr (channels == 1) {
                add_small_vector_avx2(s[0], _mm256_loadu_si256(a + at), _mm256_loadu_si256(b + at));
            } else {
                __m256i a0 = _mm256_loadu_si256(a + 2 * at), a1 = _mm256_loadu_si256(a + 2 * at + 1);
                __m256i b0 = _mm256_loadu_si256(b + 2 * at), b1 = _mm256_loadu_si256(b + 2 * at + 1);
                add_small_vector_avx2(s[0], even_lanes_avx2(a0, a1), even_lanes_avx2(b0, b1));
                add_small_vector_avx2(s[1], odd_lanes_avx2(a0, a1), odd_lanes_avx2(b0, b1));
            }
        }
        for (int k = 0; k < channels; ++k) {
            // Any d of 2048 or more, and the sums may have wrapped.
            if (!_mm256_testz_si256(s[k].max_u, _mm256_set1_epi16(static_cast<int16_t>(0xf800))))
                return 0;
            lane_figures& f = added[k];
            // Each of the eight lanes below 2^32, but not two of them together.
            alignas(32) uint32_t square_lanes[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(square_lanes), s[k].uu_wrapped);
            for (uint32_t v : square_lanes)
                f.sum_squares += int64_t{v};
            f.sum_first_squares += exact_sum(fold(s[k].aa_wrapped), fold(s[k].aa_high));
            // equal counts each equal lane as -1.
            __m128i equal = fold(_mm256_madd_epi16(s[k].equal, _mm256_set1_epi16(1)));
            f.differing += int64_t{end - done} * lanes + lane_sum(equal);
        }
        done = end;
    }
    for (int k = 0; k < channels; ++k) {
        // max_u holds d here; the bias makes it u for add_maxima.
        add_maxima(fold_max(s[k].high_first), fold_min(s[k].low_first), fold_max(s[k].high_second),
                   fold_min(s[k].low_second), _mm_xor_si128(fold_max(s[k].max_u), _mm_set1_epi16(INT16_MIN)),
                   added[k]);
    }
    for (int k = 0; k < channels; ++k) {
        lane_figures& f = figures[k];
        f.max_abs_first = std::max(f.max_abs_first, added[k].max_abs_first);
        f.max_abs_second = std::max(f.max_abs_second, added[k].max_abs_second);
        f.max_error = std::max(f.max_error, added[k].max_error);
        f.sum_squares += added[k].sum_squares;
        f.sum_first_squares += added[k].sum_first_squares;
        f.differing += added[k].differing;
    }
    int vector_positions = steps * lanes * channels;
    add_sse2<channels>(first + vector_positions, second + vector_positions, count - vector_positions, figures);
    return 1;
}

template <int channels>
AUDIFF_AVX2_TARGET void add_avx2(const int16_t* first, const int16_t* second, int count, lane_figures* figures)
{
    if (add_small_avx2<channels>(first, second, count, figures))
        return;
    constexpr int lanes = 16;
    avx2_channel s[channels];
    for (avx2_channel& c : s) {
        c.low_first = c.high_first = c.low_second = c.high_second = _mm256_setzero_si256();
        c.max_u = _mm256_set1_epi16(INT16_MIN);
    }
    int steps = count / (lanes * channels);
    const __m256i* a = reinterpret_cast<const __m256i*>(first);
    const __m256i* b = reinterpret_cast<const __m256i*>(second);
    for (int done = 0; done < steps;) {
        int end = done + std::min(steps - done, vectors_per_flush);
        for (avx2_channel& c : s)
            c.sum_u = c.uu_wrapped = c.uu_high = c.aa_wrapped = c.aa_high = c.equal = _mm256_setzero_si256();
        for (int at = done; at < end; ++at) {
            if constexpr (channels == 1) {
                add_vector_avx2(s[0], _mm256_loadu_si256(a + at), _mm256_loadu_si256(b + at));
            } else {
                __m256i a0 = _mm256_loadu_si256(a + 2 * at), a1 = _mm256_loadu_si256(a + 2 * at + 1);
                __m256i b0 = _mm256_loadu_si256(b + 2 * at), b1 = _mm256_loadu_si256(b + 2 * at + 1);
                add_vector_avx2(s[0], even_lanes_avx2(a0, a1), even_lanes_avx2(b0, b1));
                add_vector_avx2(s[1], odd_lanes_avx2(a0, a1), odd_lanes_avx2(b0, b1));
            }
        }
        for (int k = 0; k < channels; ++k) {
            flushed_lanes sums = {fold(s[k].sum_u), fold(s[k].uu_wrapped), fold(s[k].uu_high),
                                  fold(s[k].aa_wrapped), fold(s[k].aa_high),
                                  fold(_mm256_madd_epi16(s[k].equal, _mm256_set1_epi16(1)))};
            add_flushed(sums, end - done, lanes, figures[k]);
        }
        done = end;
    }
    for (int k = 0; k < channels; ++k)
        add_maxima(fold_max(s[k].high_first), fold_min(s[k].low_first), fold_max(s[k].high_second),
                   fold_min(s[k].low_second), fold_max(s[k].max_u), figures[k]);
    // What is left, fewer than a step: eight lanes at once where they make a step, then one by one.
    int vector_positions = steps * lanes * channels;
    add_sse2<channels>(first + vector_positions, second + vector_positions, count - vector_positions, figures);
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
