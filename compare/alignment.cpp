// The offset search of --align: one real-input FFT of each signal, their cross spectrum transformed
// back, and the candidates near its maximum decided by exact integer correlations.
#include "compare/alignment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <new>

#include <unsupported/Eigen/FFT>

#include "platform/allocation.h"

namespace {

using complex = std::complex<double>;

// The FFT's rounding, relative to the square root of the product of both signals' energies, stays
// far below this (about 1e-15 times the logarithm of the size); correlations closer than this to
// the maximum are candidates, whose exact sums decide.
constexpr double candidate_margin = 1e-9;

// An exact signed 128-bit sum of 64-bit values: a product of two frame sums is below 2^62 in
// magnitude, and millions of them do not fit in 64 bits.
struct wide_sum {
    uint64_t low = 0;
    int64_t high = 0;

    void add(int64_t value)
    {
        uint64_t before = low;
        low += static_cast<uint64_t>(value);
        high += (value < 0 ? -1 : 0) + (low < before ? 1 : 0);
    }
    double value() const { return wide_to_double(high, low); }
    bool operator>(const wide_sum& other) const { return high != other.high ? high > other.high : low > other.low; }
};

// The largest magnitude among count values.
uint64_t largest_magnitude(const int32_t* values, int64_t count)
{
    uint64_t largest = 0;
    for (int64_t i = 0; i < count; ++i)
        largest = std::max(largest, static_cast<uint64_t>(std::llabs(values[i])));
    return largest;
}

// The exact sum of a[n] * b[n + shift] for n from low to high (excluded). Runs of products whose sum
// cannot leave 64 bits, given bound, the largest magnitude of one product, are summed in 64 bits.
wide_sum exact_sum(const int32_t* a, const int32_t* b, int64_t low, int64_t high, int64_t shift, uint64_t bound)
{
    wide_sum sum;
    int64_t run = bound == 0 ? high - low : static_cast<int64_t>(std::min<uint64_t>(INT64_MAX / bound, INT64_MAX));
    for (int64_t n = low; n < high;) {
        int64_t end = n + std::min(run, high - n);
        int64_t part = 0;
        for (; n < end; ++n)
            part += int64_t{a[n]} * int64_t{b[n + shift]};
        sum.add(part);
    }
    return sum;
}

// The frames n of the first signal that overlap the second at offset k: low to high, excluded.
void overlap(int64_t first_frames, int64_t second_frames, int64_t k, int64_t& low, int64_t& high)
{
    low = std::max<int64_t>(0, -k);
    high = std::max(low, std::min(first_frames, second_frames - k));
}

// The signal as size doubles, zeros behind its frames.
void load(double* signal, int64_t size, const int32_t* frames, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        signal[i] = static_cast<double>(frames[i]);
    std::fill(signal + count, signal + size, 0.0);
}

double energy(const int32_t* frames, int64_t count)
{
    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i)
        sum += static_cast<double>(frames[i]) * static_cast<double>(frames[i]);
    return sum;
}

// The circular cross-correlation of the two signals, sum over n of first[n] * second[n + k] at
// index k mod size, times size; size is large enough that no offset of the search wraps.
// 0 when memory ran out.
int correlate(const int32_t* first, int64_t first_frames, const int32_t* second, int64_t second_frames,
              int64_t size, double* signal)
{
    std::size_t bins = static_cast<std::size_t>(size / 2 + 1);
    c_array<complex> first_spectrum = allocate_array<complex>(bins);
    c_array<complex> second_spectrum = allocate_array<complex>(bins);
    if (!first_spectrum || !second_spectrum)
        return 0;
    // The FFT keeps its plans and scratch in standard containers, whose failure is an exception;
    // it ends here.
    try {
        Eigen::FFT<double> fft;
        fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
        fft.SetFlag(Eigen::FFT<double>::Unscaled);
        load(signal, size, first, first_frames);
        fft.fwd(first_spectrum.get(), signal, size);
        load(signal, size, second, second_frames);
        fft.fwd(second_spectrum.get(), signal, size);
        // conj(X) * Y, written out: the library's complex product checks for infinities.
        for (std::size_t i = 0; i < bins; ++i) {
            complex x = first_spectrum[i];
            complex y = second_spectrum[i];
            first_spectrum[i] = complex(x.real() * y.real() + x.imag() * y.imag(),
                                        x.real() * y.imag() - x.imag() * y.real());
        }
        second_spectrum.reset();
        fft.inv(signal, first_spectrum.get(), size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

} // namespace

double wide_to_double(int64_t high, uint64_t low)
{
    // The magnitude as two unsigned words: the two's complement negated, which holds 2^127 too.
    bool negative = high < 0;
    uint64_t magnitude_high = static_cast<uint64_t>(high);
    uint64_t magnitude_low = low;
    if (negative) {
        magnitude_low = 0 - low;
        magnitude_high = ~magnitude_high + (magnitude_low == 0 ? 1 : 0);
    }
    double magnitude = 0.0;
    if (magnitude_high == 0) {
        // The conversion of one word rounds correctly by itself.
        magnitude = static_cast<double>(magnitude_low);
    } else {
        // The 64 leading bits, converted as one word, with their lowest bit set when a bit shifted
        // out below them is: it lies below the 53 bits that a double keeps and below the one that
        // decides the rounding, so that it turns only a tie into more than half a step, as the
        // bits that it stands for do.
        int shift = std::bit_width(magnitude_high);
        uint64_t leading = magnitude_high;
        bool rest = magnitude_low != 0;
        if (shift < 64) {
            leading = magnitude_high << (64 - shift) | magnitude_low >> shift;
            rest = (magnitude_low << (64 - shift)) != 0;
        }
        magnitude = std::ldexp(static_cast<double>(leading | (rest ? 1 : 0)), shift);
    }
    return negative ? -magnitude : magnitude;
}

int64_t smooth_size(int64_t n)
{
    constexpr int64_t limit = int64_t{1} << 62;
    if (n > limit)
        return 0;
    n = std::max<int64_t>(n, 4);
    int64_t best = limit;
    for (int64_t fives = 1; fives <= limit / 4; fives *= 5) {
        for (int64_t odd = fives; odd <= limit / 4; odd *= 3) {
            int64_t m = odd * 4;
            while (m < n)
                m *= 2;
            best = std::min(best, m);
        }
    }
    return best;
}

int find_alignment(const int32_t* first, int64_t first_frames, const int32_t* second, int64_t second_frames,
                   int64_t range, alignment& result)
{
    result = alignment();
    if (first_frames <= 0 || second_frames <= 0)
        return 1;
    // Beyond the longer signal no offset overlaps.
    int64_t longer = std::max(first_frames, second_frames);
    range = std::clamp<int64_t>(range, 0, longer);
    // No offset from -range to range wraps around a circle of size frames.
    int64_t size = smooth_size(longer + range);
    // The FFT counts in int, and doubles half the size in a key of its plans: 2^30 points (8 GiB
    // of doubles) at most, more than memory holds anyway.
    if (size == 0 || size > int64_t{1} << 30)
        return 0;
    c_array<double> correlation = allocate_array<double>(static_cast<std::size_t>(size));
    if (!correlation || !correlate(first, first_frames, second, second_frames, size, correlation.get()))
        return 0;
    auto at = [&](int64_t k) { return correlation[static_cast<std::size_t>(k >= 0 ? k : size + k)]; };

    double largest = at(0);
    for (int64_t k = -range; k <= range; ++k)
        largest = std::max(largest, at(k));
    double margin = candidate_margin * std::sqrt(energy(first, first_frames) * energy(second, second_frames))
                  * static_cast<double>(size);
    // The candidates in the order that decides ties: the smallest |k| first, then k > 0.
    int64_t candidates[most_candidates];
    int count = 0;
    bool flat = false;
    auto consider = [&](int64_t k) {
        if (at(k) < largest - margin)
            return;
        if (count == most_candidates)
            flat = true;
        else
            candidates[count++] = k;
    };
    consider(0);
    for (int64_t d = 1; d <= range && !flat; ++d) {
        consider(d);
        consider(-d);
    }

    uint64_t bound = largest_magnitude(first, first_frames) * largest_magnitude(second, second_frames);
    wide_sum best;
    int64_t best_offset = 0;
    for (int i = 0; i < count; ++i) {
        int64_t k = candidates[i];
        int64_t low = 0;
        int64_t high = 0;
        overlap(first_frames, second_frames, k, low, high);
        wide_sum sum = exact_sum(first, second, low, high, k, bound);
        if (i == 0 || sum > best) {
            best = sum;
            best_offset = k;
        }
    }

    int64_t low = 0;
    int64_t high = 0;
    overlap(first_frames, second_frames, best_offset, low, high);
    uint64_t first_bound = largest_magnitude(first, first_frames);
    uint64_t second_bound = largest_magnitude(second, second_frames);
    double first_energy = exact_sum(first, first, low, high, 0, first_bound * first_bound).value();
    double second_energy = exact_sum(second, second, low + best_offset, high + best_offset, 0,
                                     second_bound * second_bound).value();
    result.offset = best_offset;
    if (first_energy > 0.0 && second_energy > 0.0)
        result.correlation = best.value() / (std::sqrt(first_energy) * std::sqrt(second_energy));
    result.reliable = !flat && result.correlation >= least_reliable_correlation;
    return 1;
}
