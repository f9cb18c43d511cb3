// The saturated difference of two runs of samples, on the copy of the vector loops that runs.
#include "compare/difference_lanes.h"

#include <algorithm>
#include <cstring>

#include "platform/vector_code.h"

namespace {

// The difference a - b saturated, and whether it was: it wraps exactly when a and b differ in
// sign and the wrapped one's sign is not a's; the saturated value then has a's sign.
[[gnu::always_inline]] inline int16_t saturated_difference(int16_t a, int16_t b, int& clipped)
{
    auto wrapped = static_cast<int16_t>(static_cast<uint16_t>(a) - static_cast<uint16_t>(b));
    bool saturated = ((a ^ b) & (a ^ wrapped)) < 0;
    clipped += saturated;
    return saturated ? static_cast<int16_t>(INT16_MAX ^ (a >> 15)) : wrapped;
}

// Eight and sixteen 16-bit lanes, unsigned for the arithmetic, which wraps, and signed for the
// shifts, which copy the sign bit; a cast between the two keeps the bits.
typedef uint16_t unsigned8 __attribute__((vector_size(16)));
typedef int16_t signed8 __attribute__((vector_size(16)));
typedef uint16_t unsigned16 __attribute__((vector_size(32)));
typedef int16_t signed16 __attribute__((vector_size(32)));

// Vectors of the lanes that the 16-bit counts of saturated lanes take before they are added up.
constexpr int vectors_per_count = INT16_MAX;

// The same rule on vectors of U (unsigned) and S (signed) lanes, then one position at a time for
// the rest.
template <typename U, typename S>
[[gnu::always_inline]] inline int subtract_lanes(const int16_t* first, const int16_t* second, int count,
                                                 int16_t* difference)
{
    constexpr int lanes = sizeof(U) / sizeof(int16_t);
    int clipped = 0;
    int i = 0;
    while (count - i >= lanes) {
        S saturated_lanes = {};
        int vectors = std::min((count - i) / lanes, vectors_per_count);
        for (int v = 0; v < vectors; ++v, i += lanes) {
            U a;
            U b;
            std::memcpy(&a, first + i, sizeof a);
            std::memcpy(&b, second + i, sizeof b);
            S sa = reinterpret_cast<S>(a);
            S wrapped = reinterpret_cast<S>(a - b);
            S saturated = ((sa ^ reinterpret_cast<S>(b)) & (sa ^ wrapped)) >> 15; // all ones where saturated
            S limit = (sa >> 15) ^ static_cast<int16_t>(INT16_MAX);
            S result = (wrapped & ~saturated) | (limit & saturated);
            saturated_lanes -= saturated;
            std::memcpy(difference + i, &result, sizeof result);
        }
        for (int k = 0; k < lanes; ++k)
            clipped += static_cast<uint16_t>(saturated_lanes[k]);
    }
    for (; i < count; ++i)
        difference[i] = saturated_difference(first[i], second[i], clipped);
    return clipped;
}

int subtract_portable(const int16_t* first, const int16_t* second, int count, int16_t* difference)
{
    return subtract_lanes<unsigned8, signed8>(first, second, count, difference);
}

#if AUDIFF_HAS_AVX2_COPY
AUDIFF_AVX2_TARGET int subtract_avx2(const int16_t* first, const int16_t* second, int count, int16_t* difference)
{
    return subtract_lanes<unsigned16, signed16>(first, second, count, difference);
}
#endif

} // namespace

int subtract_saturated(const int16_t* first, const int16_t* second, int count, int16_t* difference)
{
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2)
        return subtract_avx2(first, second, count, difference);
#endif
    return subtract_portable(first, second, count, difference);
}
