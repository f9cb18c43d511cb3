// The loops behind add_unit_lanes and add_real_lanes, in the compilers' vector types: vectors of
// four doubles and of eight 32-bit units, the portable copy and the AVX2 one of the same code
// (see platform/vector_code.h).
#include "compare/wide_lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/vector_code.h"

namespace {

typedef double reals4 __attribute__((vector_size(32)));
typedef int64_t longs4 __attribute__((vector_size(32)));
typedef int32_t units8 __attribute__((vector_size(32)));
typedef uint64_t wide_squares4 __attribute__((vector_size(32)));

// Vectors go in and out through references: a 32-byte vector passed by value would change the
// calling convention between the portable and the AVX2 code.
template <typename V, typename T>
[[gnu::always_inline]] inline void load(V& v, const T* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <typename V, typename T>
[[gnu::always_inline]] inline void store(T* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void raise(V& high, const V& v)
{
    high = high < v ? v : high;
}

// The lanes of the unit loop; those of the squares are the halves of 64-bit lanes (add_squares).
struct unit_lanes {
    units8 max_abs_first, max_abs_second, max_error, differing;
    wide_squares4 sum_squares[2], sum_first_squares[2];
};

// Adds the squares of the magnitudes m (below 2^25) to sums, the lanes of the low halves of m's
// 64-bit halves to sums[0] and those of the high halves to sums[1]: products of 32-bit numbers
// that the compilers take in one instruction for four of them.
[[gnu::always_inline]] inline void add_squares(wide_squares4* sums, const units8& m)
{
    wide_squares4 pairs = (wide_squares4)m;
    wide_squares4 low = pairs & 0xffffffffu;
    wide_squares4 high = pairs >> 32;
    sums[0] += low * low;
    sums[1] += high * high;
}

// The lane of the units held in the low half of the 64-bit lane j of a vector, and in its high
// half: on a little-endian processor the even lane comes first.
constexpr int low_half_lane(int j)
{
    if constexpr (std::endian::native == std::endian::little)
        return 2 * j;
    else
        return 2 * j + 1;
}

constexpr int high_half_lane(int j)
{
    if constexpr (std::endian::native == std::endian::little)
        return 2 * j + 1;
    else
        return 2 * j;
}

template <bool detail>
[[gnu::always_inline]] inline void add_unit_vector(unit_lanes& s, const int32_t* first, const int32_t* second)
{
    units8 a;
    units8 b;
    load(a, first);
    load(b, second);
    units8 d = a - b;
    units8 magnitude_a = a < 0 ? -a : a;
    raise(s.max_abs_first, magnitude_a);
    raise(s.max_abs_second, b < 0 ? -b : b);
    units8 error = d < 0 ? -d : d;
    raise(s.max_error, error);
    add_squares(s.sum_squares, error);
    if constexpr (detail) {
        add_squares(s.sum_first_squares, magnitude_a);
        s.differing -= (units8)(a != b);
    }
}

template <bool detail>
[[gnu::always_inline]] inline void unit_loop(const int32_t* first, const int32_t* second, int count, int channels,
                                             unit_lane_figures* figures)
{
    unit_lanes s = {};
    int whole = count / wide_lanes * wide_lanes;
    for (int i = 0; i < whole; i += wide_lanes)
        add_unit_vector<detail>(s, first + i, second + i);
    int32_t max_abs_first[wide_lanes];
    int32_t max_abs_second[wide_lanes];
    int32_t max_error[wide_lanes];
    int32_t differing[wide_lanes];
    uint64_t sum_squares[wide_lanes];
    uint64_t sum_first_squares[wide_lanes];
    store(max_abs_first, s.max_abs_first);
    store(max_abs_second, s.max_abs_second);
    store(max_error, s.max_error);
    store(differing, s.differing);
    uint64_t halves[2][2][4];
    for (int h = 0; h < 2; ++h) {
        store(halves[0][h], s.sum_squares[h]);
        store(halves[1][h], s.sum_first_squares[h]);
    }
    for (int j = 0; j < 4; ++j) {
        sum_squares[low_half_lane(j)] = halves[0][0][j];
        sum_squares[high_half_lane(j)] = halves[0][1][j];
        sum_first_squares[low_half_lane(j)] = halves[1][0][j];
        sum_first_squares[high_half_lane(j)] = halves[1][1][j];
    }
    for (int i = whole; i < count; ++i) {
        int k = i % wide_lanes;
        int32_t a = first[i];
        int32_t b = second[i];
        int32_t d = a - b;
        max_abs_first[k] = std::max(max_abs_first[k], a < 0 ? -a : a);
        max_abs_second[k] = std::max(max_abs_second[k], b < 0 ? -b : b);
        max_error[k] = std::max(max_error[k], d < 0 ? -d : d);
        sum_squares[k] += static_cast<uint64_t>(int64_t{d} * d);
        if constexpr (detail) {
            sum_first_squares[k] += static_cast<uint64_t>(int64_t{a} * a);
            differing[k] += a != b;
        }
    }
    for (int k = 0; k < wide_lanes; ++k) {
        unit_lane_figures& f = figures[k % channels];
        f.max_abs_first = std::max(f.max_abs_first, max_abs_first[k]);
        f.max_abs_second = std::max(f.max_abs_second, max_abs_second[k]);
        f.max_error = std::max(f.max_error, max_error[k]);
        f.sum_squares += static_cast<int64_t>(sum_squares[k]);
        f.sum_first_squares += static_cast<int64_t>(sum_first_squares[k]);
        f.differing += differing[k];
    }
}

// The lanes of the real loop: lanes 0-3 and 4-7.
struct real_lanes {
    reals4 max_abs_first[2], max_abs_second[2], max_error[2], sum_squares[2], sum_first_squares[2];
    longs4 differing[2];
};

// Raises high to the magnitude of v where that is larger: its sign bit cleared, as std::fabs does.
[[gnu::always_inline]] inline void raise_to_magnitude(reals4& high, const reals4& v)
{
    const longs4 bits = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
    raise(high, (reals4)((longs4)v & bits));
}

template <bool detail>
[[gnu::always_inline]] inline void add_real_vector(real_lanes& s, int h, const double* first, const double* second)
{
    reals4 a;
    reals4 b;
    load(a, first);
    load(b, second);
    reals4 d = a - b;
    raise_to_magnitude(s.max_abs_first[h], a);
    raise_to_magnitude(s.max_abs_second[h], b);
    raise_to_magnitude(s.max_error[h], d);
    // Each product apart from its sum, so that no compiler fuses the two into one rounding.
    reals4 square = d * d;
    s.sum_squares[h] += square;
    if constexpr (detail) {
        reals4 first_square = a * a;
        s.sum_first_squares[h] += first_square;
        s.differing[h] -= (longs4)(a != b);
    }
}

template <bool detail>
[[gnu::always_inline]] inline void real_loop(const double* first, const double* second, int count, int channels,
                                             real_lane_figures* figures)
{
    real_lanes s = {};
    int whole = count / wide_lanes * wide_lanes;
    for (int i = 0; i < whole; i += wide_lanes) {
        add_real_vector<detail>(s, 0, first + i, second + i);
        add_real_vector<detail>(s, 1, first + i + 4, second + i + 4);
    }
    double max_abs_first[wide_lanes];
    double max_abs_second[wide_lanes];
    double max_error[wide_lanes];
    double sum_squares[wide_lanes];
    double sum_first_squares[wide_lanes];
    int64_t differing[wide_lanes];
    for (int h = 0; h < 2; ++h) {
        store(max_abs_first + 4 * h, s.max_abs_first[h]);
        store(max_abs_second + 4 * h, s.max_abs_second[h]);
        store(max_error + 4 * h, s.max_error[h]);
        store(sum_squares + 4 * h, s.sum_squares[h]);
        store(sum_first_squares + 4 * h, s.sum_first_squares[h]);
        store(differing + 4 * h, s.differing[h]);
    }
    for (int i = whole; i < count; ++i) {
        int k = i % wide_lanes;
        double a = first[i];
        double b = second[i];
        double d = a - b;
        double m = std::fabs(a);
        max_abs_first[k] = max_abs_first[k] < m ? m : max_abs_first[k];
        m = std::fabs(b);
        max_abs_second[k] = max_abs_second[k] < m ? m : max_abs_second[k];
        m = std::fabs(d);
        max_error[k] = max_error[k] < m ? m : max_error[k];
        double square = d * d;
        sum_squares[k] += square;
        if constexpr (detail) {
            double first_square = a * a;
            sum_first_squares[k] += first_square;
            differing[k] += a != b;
        }
    }
    for (int k = 0; k < wide_lanes; ++k) {
        real_lane_figures& f = figures[k % channels];
        f.max_abs_first = f.max_abs_first < max_abs_first[k] ? max_abs_first[k] : f.max_abs_first;
        f.max_abs_second = f.max_abs_second < max_abs_second[k] ? max_abs_second[k] : f.max_abs_second;
        f.max_error = f.max_error < max_error[k] ? max_error[k] : f.max_error;
        f.sum_squares += sum_squares[k];
        f.sum_first_squares += sum_first_squares[k];
        f.differing += differing[k];
    }
}

void unit_lanes_portable(const int32_t* first, const int32_t* second, int count, int channels, bool detail,
                         unit_lane_figures* figures)
{
    if (detail)
        unit_loop<true>(first, second, count, channels, figures);
    else
        unit_loop<false>(first, second, count, channels, figures);
}

void real_lanes_portable(const double* first, const double* second, int count, int channels, bool detail,
                         real_lane_figures* figures)
{
    if (detail)
        real_loop<true>(first, second, count, channels, figures);
    else
        real_loop<false>(first, second, count, channels, figures);
}

#if AUDIFF_HAS_AVX2_COPY
AUDIFF_AVX2_TARGET void unit_lanes_avx2(const int32_t* first, const int32_t* second, int count, int channels,
                                        bool detail, unit_lane_figures* figures)
{
    if (detail)
        unit_loop<true>(first, second, count, channels, figures);
    else
        unit_loop<false>(first, second, count, channels, figures);
}

AUDIFF_AVX2_TARGET void real_lanes_avx2(const double* first, const double* second, int count, int channels,
                                        bool detail, real_lane_figures* figures)
{
    if (detail)
        real_loop<true>(first, second, count, channels, figures);
    else
        real_loop<false>(first, second, count, channels, figures);
}
#endif

} // namespace

void add_unit_lanes(const int32_t* first, const int32_t* second, int count, int channels, bool detail,
                    unit_lane_figures* figures)
{
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2) {
        unit_lanes_avx2(first, second, count, channels, detail, figures);
        return;
    }
#endif
    unit_lanes_portable(first, second, count, channels, detail, figures);
}

void add_real_lanes(const double* first, const double* second, int count, int channels, bool detail,
                    real_lane_figures* figures)
{
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2) {
        real_lanes_avx2(first, second, count, channels, detail, figures);
        return;
    }
#endif
    real_lanes_portable(first, second, count, channels, detail, figures);
}
