// The loops behind add_unit_lanes and add_real_lanes, in the compilers' vector types: the
// portable copy and the AVX2 one of the same code (see platform/vector_code.h).
#include "compare/wide_lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/vector_code.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if AUDIFF_HAS_AVX2_COPY
#include <immintrin.h>
#endif

namespace {

// The vectors of the portable copy (16 bytes, SSE2 on x86-64) and of the AVX2 one (32 bytes):
// groups of them hold the same wide_lanes lanes, so both give the same figures.
typedef int32_t units4 __attribute__((vector_size(16)));
typedef uint32_t magnitudes4 __attribute__((vector_size(16)));
typedef uint64_t squares2 __attribute__((vector_size(16)));
typedef double reals2 __attribute__((vector_size(16)));
typedef int64_t longs2 __attribute__((vector_size(16)));
typedef int32_t units8 __attribute__((vector_size(32)));
typedef uint32_t magnitudes8 __attribute__((vector_size(32)));
typedef uint64_t squares4 __attribute__((vector_size(32)));
typedef double reals4 __attribute__((vector_size(32)));
typedef int64_t longs4 __attribute__((vector_size(32)));

template <typename V>
constexpr int lanes_of = static_cast<int>(sizeof(V) / sizeof(V{}[0]));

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

// The lanes of the unit loop in vectors U of units and M of their magnitudes, groups of them for
// wide_lanes lanes; the squares in vectors S of 64-bit lanes, each the square of the low half or
// the high half of a 64-bit lane of the magnitudes (add_squares), for units of 16 fraction bits
// in two parts: the low 32 bits of each square and the high ones.
template <bool split, typename U, typename M, typename S>
struct unit_lanes {
    static constexpr int group = wide_lanes / lanes_of<U>;
    // Below 2^24 the maxima are kept as signed numbers, whose maximum SSE2 has (for 16-bit
    // lanes) or emulates more cheaply.
    using maxima = std::conditional_t<split, M, U>;
    maxima max_abs_first[group], max_abs_second[group], max_error[group];
    U differing[group];
    // [low halves, high halves][low part, high part] of the squares' lanes.
    S squares[group][2][2], first_squares[group][2][2];
};

// Sets square to the squares of the low halves of the 64-bit lanes of v, whatever the high halves
// hold. The compilers' own products of 64-bit lanes would multiply the high halves too; pmuludq
// takes just the low ones.
[[gnu::always_inline]] inline void square_low_halves(squares2& square, const squares2& v)
{
#if defined(__SSE2__)
    square = (squares2)_mm_mul_epu32((__m128i)v, (__m128i)v);
#else
    squares2 low = v & 0xffffffffu;
    square = low * low;
#endif
}

#if AUDIFF_HAS_AVX2_COPY
// Not forced inline: it may be inlined only once the loop that calls it sits in the AVX2 copy.
AUDIFF_AVX2_TARGET inline void square_low_halves(squares4& square, const squares4& v)
{
    square = (squares4)_mm256_mul_epu32((__m256i)v, (__m256i)v);
}
#endif

// Adds the squares of the low halves of v's 64-bit lanes to parts: whole below 2^50 (sums of a
// pass below 2^62), else each square's low 32 bits to parts[0] and its high ones to parts[1]
// (sums of a pass below 2^41).
template <bool split, typename S>
[[gnu::always_inline]] inline void add_square(S (&parts)[2], const S& v)
{
    S square;
    square_low_halves(square, v);
    if constexpr (split) {
        parts[0] += square & 0xffffffffu;
        parts[1] += square >> 32;
    } else {
        parts[0] += square;
    }
}

// Adds the squares of the magnitudes m to sums: those of the low halves of m's 64-bit lanes to
// sums[0], of the high halves to sums[1].
template <bool split, typename M, typename S>
[[gnu::always_inline]] inline void add_squares(S (&sums)[2][2], const M& m)
{
    S pairs = (S)m;
    add_square<split>(sums[0], pairs);
    add_square<split>(sums[1], S(pairs >> 32));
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

// The magnitude of each unit, as an unsigned number: that of -2^31 is 2^31.
template <typename U, typename M>
[[gnu::always_inline]] inline void magnitude_of(M& magnitude, const U& v)
{
    M sign = (M)(v >> 31);
    magnitude = ((M)v ^ sign) - sign;
}

template <bool detail, bool split, typename U, typename M, typename S>
[[gnu::always_inline]] inline void add_unit_vectors(unit_lanes<split, U, M, S>& s, const int32_t* first,
                                                    const int32_t* second)
{
    for (int g = 0; g < unit_lanes<split, U, M, S>::group; ++g) {
        U a;
        U b;
        load(a, first + g * lanes_of<U>);
        load(b, second + g * lanes_of<U>);
        if constexpr (split) {
            M magnitude_a;
            M magnitude_b;
            magnitude_of(magnitude_a, a);
            magnitude_of(magnitude_b, b);
            // |a - b| below 2^32: the larger less the smaller, modulo 2^32.
            M high = (M)(a < b ? b : a);
            M low = (M)(a < b ? a : b);
            M error = high - low;
            raise(s.max_abs_first[g], magnitude_a);
            raise(s.max_abs_second[g], magnitude_b);
            raise(s.max_error[g], error);
            add_squares<split>(s.squares[g], error);
            if constexpr (detail)
                add_squares<split>(s.first_squares[g], magnitude_a);
        } else {
            // Magnitudes below 2^24: neither they nor a - b can overflow.
            U magnitude_a = a < 0 ? -a : a;
            U d = a - b;
            U error = d < 0 ? -d : d;
            raise(s.max_abs_first[g], magnitude_a);
            raise(s.max_abs_second[g], b < 0 ? -b : b);
            raise(s.max_error[g], error);
            add_squares<split>(s.squares[g], (M)error);
            if constexpr (detail)
                add_squares<split>(s.first_squares[g], (M)magnitude_a);
        }
        if constexpr (detail)
            s.differing[g] -= (U)(a != b);
    }
}

// The sum of the parts of a lane's squares.
template <bool split>
exact_sum whole_sum(uint64_t low, uint64_t high)
{
    if constexpr (split)
        return exact_sum{low} + (exact_sum{high} << 32);
    else
        return low;
}

template <bool detail, bool split, typename U, typename M, typename S>
[[gnu::always_inline]] inline void unit_loop(const int32_t* first, const int32_t* second, int count, int channels,
                                             unit_lane_figures* figures)
{
    using lanes = unit_lanes<split, U, M, S>;
    lanes s = {};
    int whole = count / wide_lanes * wide_lanes;
    // Two turns in one halve the loop's own instructions; each lane's sums are integers, whose
    // order does not matter.
#pragma GCC unroll 2
    for (int i = 0; i < whole; i += wide_lanes)
        add_unit_vectors<detail, split>(s, first + i, second + i);
    uint32_t max_abs_first[wide_lanes];
    uint32_t max_abs_second[wide_lanes];
    uint32_t max_error[wide_lanes];
    int32_t differing[wide_lanes];
    exact_sum sum_squares[wide_lanes];
    exact_sum sum_first_squares[wide_lanes];
    constexpr int units = lanes_of<U>;
    constexpr int halves = lanes_of<S>;
    for (int g = 0; g < lanes::group; ++g) {
        store(max_abs_first + g * units, s.max_abs_first[g]);
        store(max_abs_second + g * units, s.max_abs_second[g]);
        store(max_error + g * units, s.max_error[g]);
        store(differing + g * units, s.differing[g]);
        for (int h = 0; h < 2; ++h) {
            uint64_t parts[2][2][halves];
            for (int part = 0; part < 2; ++part) {
                store(parts[0][part], s.squares[g][h][part]);
                store(parts[1][part], s.first_squares[g][h][part]);
            }
            for (int j = 0; j < halves; ++j) {
                int k = g * units + (h == 0 ? low_half_lane(j) : high_half_lane(j));
                sum_squares[k] = whole_sum<split>(parts[0][0][j], parts[0][1][j]);
                sum_first_squares[k] = whole_sum<split>(parts[1][0][j], parts[1][1][j]);
            }
        }
    }
    for (int i = whole; i < count; ++i) {
        int k = i % wide_lanes;
        int64_t a = first[i];
        int64_t b = second[i];
        auto magnitude_a = static_cast<uint64_t>(a < 0 ? -a : a);
        auto magnitude_b = static_cast<uint64_t>(b < 0 ? -b : b);
        auto error = static_cast<uint64_t>(a < b ? b - a : a - b);
        max_abs_first[k] = std::max(max_abs_first[k], static_cast<uint32_t>(magnitude_a));
        max_abs_second[k] = std::max(max_abs_second[k], static_cast<uint32_t>(magnitude_b));
        max_error[k] = std::max(max_error[k], static_cast<uint32_t>(error));
        sum_squares[k] += exact_sum{error * error};
        if constexpr (detail) {
            sum_first_squares[k] += exact_sum{magnitude_a * magnitude_a};
            differing[k] += a != b;
        }
    }
    for (int k = 0; k < wide_lanes; ++k) {
        unit_lane_figures& f = figures[k % channels];
        f.max_abs_first = std::max(f.max_abs_first, max_abs_first[k]);
        f.max_abs_second = std::max(f.max_abs_second, max_abs_second[k]);
        f.max_error = std::max(f.max_error, max_error[k]);
        f.sum_squares += sum_squares[k];
        f.sum_first_squares += sum_first_squares[k];
        f.differing += differing[k];
    }
}

// The loop of detail (0 or 1) and split (units of 16 fraction bits) chosen at run time.
template <typename U, typename M, typename S>
[[gnu::always_inline]] inline void run_unit_loop(const int32_t* first, const int32_t* second, int count,
                                                 int channels, bool detail, int fraction,
                                                 unit_lane_figures* figures)
{
    if (fraction > 8) {
        if (detail)
            unit_loop<true, true, U, M, S>(first, second, count, channels, figures);
        else
            unit_loop<false, true, U, M, S>(first, second, count, channels, figures);
    } else if (detail) {
        unit_loop<true, false, U, M, S>(first, second, count, channels, figures);
    } else {
        unit_loop<false, false, U, M, S>(first, second, count, channels, figures);
    }
}

// The lanes of the real loop in vectors R of doubles, groups of them for wide_lanes lanes, and
// the counts of differing positions in vectors L of as many 64-bit integers. The counts of all
// groups share one vector: lane j of every group falls on the channel of lane j (a vector holds
// an even number of lanes), and a count does not depend on the order of its terms; the register
// saved lets the loop with detail take two turns at once without spilling one.
template <typename R, typename L>
struct real_lanes {
    static constexpr int group = wide_lanes / lanes_of<R>;
    static_assert(lanes_of<R> % 2 == 0);
    R max_abs_first[group], max_abs_second[group], max_error[group], sum_squares[group], sum_first_squares[group];
    L differing;
};

// Raises high to the magnitude of v where that is larger: its sign bit cleared, as std::fabs does.
template <typename R, typename L>
[[gnu::always_inline]] inline void raise_to_magnitude(R& high, const R& v)
{
    const L bits = L{} + INT64_MAX;
    raise(high, (R)((L)v & bits));
}

template <bool detail, typename R, typename L>
[[gnu::always_inline]] inline void add_real_vectors(real_lanes<R, L>& s, const double* first, const double* second)
{
    for (int g = 0; g < real_lanes<R, L>::group; ++g) {
        R a;
        R b;
        load(a, first + g * lanes_of<R>);
        load(b, second + g * lanes_of<R>);
        R d = a - b;
        raise_to_magnitude<R, L>(s.max_abs_first[g], a);
        raise_to_magnitude<R, L>(s.max_abs_second[g], b);
        raise_to_magnitude<R, L>(s.max_error[g], d);
        // Each product apart from its sum, so that no compiler fuses the two into one rounding.
        R square = d * d;
        s.sum_squares[g] += square;
        if constexpr (detail) {
            R first_square = a * a;
            s.sum_first_squares[g] += first_square;
            s.differing -= (L)(a != b);
        }
    }
}

template <bool detail, typename R, typename L>
[[gnu::always_inline]] inline void real_loop(const double* first, const double* second, int count, int channels,
                                             real_lane_figures* figures)
{
    using lanes = real_lanes<R, L>;
    lanes s = {};
    int whole = count / wide_lanes * wide_lanes;
    // Two turns in one halve the loop's own instructions; each lane still sums its positions in
    // order.
#pragma GCC unroll 2
    for (int i = 0; i < whole; i += wide_lanes)
        add_real_vectors<detail>(s, first + i, second + i);
    double max_abs_first[wide_lanes];
    double max_abs_second[wide_lanes];
    double max_error[wide_lanes];
    double sum_squares[wide_lanes];
    double sum_first_squares[wide_lanes];
    int64_t differing[wide_lanes] = {};
    constexpr int reals = lanes_of<R>;
    store(differing, s.differing);
    for (int g = 0; g < lanes::group; ++g) {
        store(max_abs_first + g * reals, s.max_abs_first[g]);
        store(max_abs_second + g * reals, s.max_abs_second[g]);
        store(max_error + g * reals, s.max_error[g]);
        store(sum_squares + g * reals, s.sum_squares[g]);
        store(sum_first_squares + g * reals, s.sum_first_squares[g]);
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
                         int fraction, unit_lane_figures* figures)
{
    run_unit_loop<units4, magnitudes4, squares2>(first, second, count, channels, detail, fraction, figures);
}

void real_lanes_portable(const double* first, const double* second, int count, int channels, bool detail,
                         real_lane_figures* figures)
{
    if (detail)
        real_loop<true, reals2, longs2>(first, second, count, channels, figures);
    else
        real_loop<false, reals2, longs2>(first, second, count, channels, figures);
}

#if AUDIFF_HAS_AVX2_COPY
AUDIFF_AVX2_TARGET void unit_lanes_avx2(const int32_t* first, const int32_t* second, int count, int channels,
                                        bool detail, int fraction, unit_lane_figures* figures)
{
    run_unit_loop<units8, magnitudes8, squares4>(first, second, count, channels, detail, fraction, figures);
}

AUDIFF_AVX2_TARGET void real_lanes_avx2(const double* first, const double* second, int count, int channels,
                                        bool detail, real_lane_figures* figures)
{
    if (detail)
        real_loop<true, reals4, longs4>(first, second, count, channels, figures);
    else
        real_loop<false, reals4, longs4>(first, second, count, channels, figures);
}
#endif

} // namespace

void add_unit_lanes(const int32_t* first, const int32_t* second, int count, int channels, bool detail, int fraction,
                    unit_lane_figures* figures)
{
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2) {
        unit_lanes_avx2(first, second, count, channels, detail, fraction, figures);
        return;
    }
#endif
    unit_lanes_portable(first, second, count, channels, detail, fraction, figures);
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
