// The samples of a WAV file wider than 16 bits at their own resolution: plain loops, compiled
// once for the build's own target and, where the build has one, once more for AVX2.
#include "formats/wide_samples.h"

#include <bit>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/vector_code.h"

#if AUDIFF_HAS_AVX2_COPY
#include <immintrin.h>
#endif

namespace {

// The little-endian words at p: one load where the machine's byte order is the file's.
[[gnu::always_inline]] inline uint32_t le32_at(const unsigned char* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    } else {
        return get_le32(p);
    }
}

[[gnu::always_inline]] inline uint64_t le64_at(const unsigned char* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    } else {
        return uint64_t(get_le32(p + 4)) << 32 | get_le32(p);
    }
}

// A sample whose three bytes stand in the top of a word: its value, with its sign.
[[gnu::always_inline]] inline int32_t top_24_bits(uint32_t word)
{
    return static_cast<int32_t>(word) >> 8;
}

// The 24-bit samples four at a time from the three words of their 12 bytes, each sample moved
// to the top of a word, then the rest one at a time.
[[gnu::always_inline]] inline bool pcm24_units(const unsigned char* from, std::size_t n, int32_t* out)
{
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const unsigned char* p = from + 3 * i;
        uint32_t w0 = le32_at(p);
        uint32_t w1 = le32_at(p + 4);
        uint32_t w2 = le32_at(p + 8);
        out[i] = top_24_bits(w0 << 8);
        out[i + 1] = top_24_bits((w0 >> 16 & 0xff00u) | w1 << 16);
        out[i + 2] = top_24_bits((w1 >> 8 & 0xffff00u) | w2 << 24);
        out[i + 3] = top_24_bits(w2);
    }
    for (; i < n; ++i) {
        const unsigned char* p = from + 3 * i;
        out[i] = top_24_bits(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
    }
    return false;
}

#if AUDIFF_HAS_AVX2_COPY
typedef unsigned char bytes16 __attribute__((vector_size(16)));
typedef int32_t lanes4 __attribute__((vector_size(16)));

// The AVX2 copy of pcm24_units: four samples from a load of 16 bytes, whose bytes one shuffle
// moves to the top of four lanes (x86 is little-endian), while the 16 bytes lie inside the
// samples; the last few as the portable copy takes them.
AUDIFF_AVX2_TARGET bool pcm24_units_shuffled(const unsigned char* from, std::size_t n, int32_t* out)
{
    const bytes16 zero = {};
    std::size_t i = 0;
    for (; i + 6 <= n; i += 4) {
        bytes16 packed;
        std::memcpy(&packed, from + 3 * i, sizeof packed);
        bytes16 tops = __builtin_shufflevector(packed, zero, 16, 0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11);
        lanes4 samples = std::bit_cast<lanes4>(tops) >> 8;
        std::memcpy(out + i, &samples, sizeof samples);
    }
    return pcm24_units(from + 3 * i, n - i, out + i);
}
#endif

// Through the units of a run at a time: two plain loops, each of which the compiler makes vector
// code of, where the two steps in one loop do not.
template <bool (*units_of)(const unsigned char*, std::size_t, int32_t*)>
[[gnu::always_inline]] inline bool pcm24_reals(const unsigned char* from, std::size_t n, double* out)
{
    constexpr std::size_t run = 256;
    int32_t units[run];
    for (std::size_t at = 0; at < n; at += run) {
        std::size_t count = n - at < run ? n - at : run;
        units_of(from + 3 * at, count, units);
        for (std::size_t i = 0; i < count; ++i)
            out[at + i] = units[i] * (1.0 / 256);
    }
    return false;
}

[[gnu::always_inline]] inline bool pcm32_units(const unsigned char* from, std::size_t n, int32_t* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<int32_t>(le32_at(from + 4 * i));
    return false;
}

[[gnu::always_inline]] inline bool pcm32_reals(const unsigned char* from, std::size_t n, double* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<int32_t>(le32_at(from + 4 * i)) * (1.0 / 65536);
    return false;
}

// The not-finite samples are found without a branch: the exponent field is all ones exactly
// when adding one to it carries into the top bit, and that bit, a running flag, clears the
// sample through a mask.
[[gnu::always_inline]] inline bool float32_reals_masked(const unsigned char* from, std::size_t n, double* out)
{
    uint32_t not_finite = 0;
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t word = le32_at(from + 4 * i);
        uint32_t all_ones = ((word & 0x7f800000u) + 0x00800000u) >> 31;
        not_finite |= all_ones;
        out[i] = static_cast<double>(std::bit_cast<float>(word & (all_ones - 1))) * 32768.0;
    }
    return not_finite != 0;
}

// The words of a run with a not-finite sample: the largest magnitude of their bit patterns
// (a float's bits less its sign order it as its magnitude does, and every NaN and infinity lies
// above every finite float), or the top bits of their exponents plus one, or-ed together. The
// first takes two operations a vector, where the processor has an unsigned maximum (AVX2); the
// second three, where it has none (SSE2 has only that of 16-bit lanes).
struct float32_by_maximum {
    uint32_t highest = 0;
    [[gnu::always_inline]] void add(uint32_t word)
    {
        uint32_t magnitude = word & 0x7fffffffu;
        highest = highest < magnitude ? magnitude : highest;
    }
    [[gnu::always_inline]] bool not_finite() const { return highest >= 0x7f800000u; }
};

struct float32_by_carry {
    uint32_t carries = 0;
    [[gnu::always_inline]] void add(uint32_t word) { carries |= (word & 0x7f800000u) + 0x00800000u; }
    [[gnu::always_inline]] bool not_finite() const { return carries >> 31 != 0; }
};

// Each run is converted as it stands, NaN and infinities too, while its words are checked; the
// rare run that holds a not-finite sample is converted again through the mask. The run's
// doubles (2 KiB) are still in the cache then.
template <typename Check>
[[gnu::always_inline]] inline bool float32_reals(const unsigned char* from, std::size_t n, double* out)
{
    constexpr std::size_t run = 256;
    bool not_finite = false;
    for (std::size_t at = 0; at < n; at += run) {
        std::size_t count = n - at < run ? n - at : run;
        const unsigned char* words = from + 4 * at;
        Check check;
        for (std::size_t i = 0; i < count; ++i) {
            uint32_t word = le32_at(words + 4 * i);
            check.add(word);
            out[at + i] = static_cast<double>(std::bit_cast<float>(word)) * 32768.0;
        }
        if (check.not_finite()) {
            float32_reals_masked(words, count, out + at);
            not_finite = true;
        }
    }
    return not_finite;
}

#if AUDIFF_HAS_AVX2_COPY
typedef uint32_t words8 __attribute__((vector_size(32)));

// The AVX2 copy of float32_reals: the words of eight samples at a time checked as one vector, and
// each half of them converted straight from memory; the last few as the plain loop takes them.
AUDIFF_AVX2_TARGET bool float32_reals_of_vectors(const unsigned char* from, std::size_t n, double* out)
{
    constexpr std::size_t run = 256;
    bool not_finite = false;
    std::size_t at = 0;
    for (; at + run <= n; at += run) {
        const unsigned char* words = from + 4 * at;
        words8 highest = {};
        for (std::size_t i = 0; i < run; i += 8) {
            words8 magnitudes;
            std::memcpy(&magnitudes, words + 4 * i, sizeof magnitudes);
            magnitudes &= 0x7fffffffu;
            highest = highest < magnitudes ? magnitudes : highest;
            for (std::size_t half = 0; half < 8; half += 4) {
                __m128 floats = _mm_loadu_ps(reinterpret_cast<const float*>(words + 4 * (i + half)));
                __m256d reals = _mm256_mul_pd(_mm256_cvtps_pd(floats), _mm256_set1_pd(32768.0));
                _mm256_storeu_pd(out + at + i + half, reals);
            }
        }
        uint32_t top = 0;
        for (int k = 0; k < 8; ++k)
            top = top < highest[k] ? highest[k] : top;
        if (top >= 0x7f800000u) {
            float32_reals_masked(words, run, out + at);
            not_finite = true;
        }
    }
    return float32_reals<float32_by_maximum>(from + 4 * at, n - at, out + at) || not_finite;
}
#endif

// Scaled first, so that a value beyond the range of a double once scaled counts as not finite.
[[gnu::always_inline]] inline bool float64_reals(const unsigned char* from, std::size_t n, double* out)
{
    uint64_t not_finite = 0;
    for (std::size_t i = 0; i < n; ++i) {
        auto scaled = std::bit_cast<uint64_t>(std::bit_cast<double>(le64_at(from + 8 * i)) * 32768.0);
        uint64_t all_ones = ((scaled & 0x7ff0000000000000u) + 0x0010000000000000u) >> 63;
        not_finite |= all_ones;
        out[i] = std::bit_cast<double>(scaled & (all_ones - 1));
    }
    return not_finite != 0;
}

#if AUDIFF_HAS_AVX2_COPY
// The AVX2 copy of a loop: the same code, compiled for AVX2, unless the loop has a copy of its own.
template <auto body, typename Out>
AUDIFF_AVX2_TARGET bool on_avx2(const unsigned char* from, std::size_t n, Out* out)
{
    return body(from, n, out);
}
#endif

// The copy of the loop that the processor runs: body, or avx2_body compiled for AVX2.
template <auto body, auto avx2_body = body, typename Out>
bool run(const unsigned char* from, std::size_t n, Out* out)
{
#if AUDIFF_HAS_AVX2_COPY
    if (running_vector_code() == vector_code::avx2)
        return on_avx2<avx2_body>(from, n, out);
#endif
    return body(from, n, out);
}

} // namespace

void units_of_pcm24(const unsigned char* from, std::size_t n, int32_t* out)
{
#if AUDIFF_HAS_AVX2_COPY
    run<pcm24_units, pcm24_units_shuffled>(from, n, out);
#else
    run<pcm24_units>(from, n, out);
#endif
}

void reals_of_pcm24(const unsigned char* from, std::size_t n, double* out)
{
#if AUDIFF_HAS_AVX2_COPY
    run<pcm24_reals<pcm24_units>, pcm24_reals<pcm24_units_shuffled>>(from, n, out);
#else
    run<pcm24_reals<pcm24_units>>(from, n, out);
#endif
}

void units_of_pcm32(const unsigned char* from, std::size_t n, int32_t* out)
{
    run<pcm32_units>(from, n, out);
}

void reals_of_pcm32(const unsigned char* from, std::size_t n, double* out)
{
    run<pcm32_reals>(from, n, out);
}

bool reals_of_float32(const unsigned char* from, std::size_t n, double* out)
{
#if AUDIFF_HAS_AVX2_COPY
    return run<float32_reals<float32_by_carry>, float32_reals_of_vectors>(from, n, out);
#else
    return run<float32_reals<float32_by_carry>>(from, n, out);
#endif
}

bool reals_of_float64(const unsigned char* from, std::size_t n, double* out)
{
    return run<float64_reals>(from, n, out);
}
