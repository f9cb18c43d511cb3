// The lanes of a wide pair's figures, units and doubles, on each copy of their vector loops,
// against the plain lanes one position at a time: the same figures bit for bit, over runs of
// every length that the loops split differently and at the samples' extremes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compare/passes.h"
#include "compare/wide_lanes.h"
#include "tests/oracle/each_vector_code.h"
#include "tests/oracle/plain_wide_lanes.h"
#include "tests/support/random.h"

namespace {

// Each test makes a first signal with units_of or reals_of, then a second one derived from it, and
// hands prefixes of both to the fast and the plain function, whose figures start from zero in
// every case. Unit figures are compared by value, double figures other than the differing count
// through same_bits. One generator runs through a whole test, so an added or removed draw changes
// the data of all later signals. Its fixed seed gives every parameter of the suite the same
// samples.
class wide_lanes_oracle : public on_each_vector_code {};

// Lengths just below, at and above 8 stand beside long ones. None may exceed block_samples, the
// size of the vectors that units_of and reals_of return.
const int lengths[] = {0, 1, 7, 8, 9, 15, 17, 100, 4095, block_samples};

// A failure names the signal by its number, counted from 0, so signal 2 is extremes.
enum class signal { full_range, small_noise, extremes, equal };
const signal signals[] = {signal::full_range, signal::small_noise, signal::extremes, signal::equal};

// Units of 8 fraction bits (24-bit samples, -2^23 to 2^23 - 1) or of 16 (32-bit ones).
std::vector<int32_t> units_of(signal kind, int fraction, splitmix64& random, const std::vector<int32_t>* first)
{
    const int32_t top = fraction > 8 ? INT32_MAX : (1 << 23) - 1;
    const int32_t bottom = fraction > 8 ? INT32_MIN : -(1 << 23);
    std::vector<int32_t> units(block_samples);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // A second signal starts from the first one's value at the same position and draws nothing
        // here.
        int32_t base = first ? (*first)[i] : random.between(bottom, top);
        switch (kind) {
        case signal::full_range:
            units[i] = first ? random.between(bottom, top) : base;
            break;
        case signal::small_noise:
            // The sum is taken in 64 bits because a base near INT32_MAX plus 3 would overflow an
            // int32_t. First signals are halved, so with them the noise stays clear of the clamp.
            units[i] = first ? static_cast<int32_t>(std::clamp<int64_t>(int64_t{base} + random.between(-3, 3), bottom, top))
                             : base / 2;
            break;
        case signal::extremes:
            // The two signals take opposite ends at every position: the first runs bottom, top,
            // top and the second top, bottom, bottom. With 16 fraction bits each difference has
            // the magnitude 4294967295, which no int32_t holds.
            units[i] = (i % 3 == 0) == (first != nullptr) ? top : bottom;
            break;
        case signal::equal:
            units[i] = base;
            break;
        }
    }
    return units;
}

std::vector<double> reals_of(signal kind, splitmix64& random, const std::vector<double>* first)
{
    std::vector<double> reals(block_samples);
    auto any = [&]() {
        // The shift leaves 53 bits, which a double holds exactly, so unit lies in [0, 1) and the
        // result in [-50000, 50000), beyond 32768 on both sides.
        double unit = static_cast<double>(random.next() >> 11) * 0x1p-53;
        return (unit * 2.0 - 1.0) * 50000.0;
    };
    for (std::size_t i = 0; i < reals.size(); ++i) {
        double base = first ? (*first)[i] : any();
        switch (kind) {
        case signal::full_range:
            reals[i] = first ? any() : base;
            break;
        case signal::small_noise:
            reals[i] = first ? base + any() * 1e-9 : base;
            break;
        case signal::extremes:
            // Magnitudes far apart, and zeros of either sign.
            reals[i] = i % 4 == 0 ? (first ? -0.0 : 0.0) : i % 4 == 1 ? 1e30 : i % 4 == 2 ? -1e-30 : 32768.0;
            // At position 4 the zeros differ in sign alone, at 5 the values are 1e30 and -1e30,
            // and at 1 they are equal. At 0 the flip turns -0.0 back into the first signal's 0.0.
            if (first && i % 5 == 0)
                reals[i] = -reals[i];
            break;
        case signal::equal:
            reals[i] = base;
            break;
        }
    }
    return reals;
}

bool same_bits(double a, double b)
{
    // Comparing bytes tells 0.0 from -0.0, which == calls equal, and accepts a NaN of the same
    // bits, which == would reject.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_P(wide_lanes_oracle, units_match_the_plain_lanes)
{
    splitmix64 random(11);
    for (int fraction : {8, 16})
    for (signal kind : signals) {
        std::vector<int32_t> first = units_of(kind, fraction, random, nullptr);
        std::vector<int32_t> second = units_of(kind, fraction, random, &first);
        for (int count : lengths)
            for (int channels : {1, 2})
                for (bool detail : {false, true}) {
                    std::string name = std::to_string(fraction) + " fraction bits, signal "
                                     + std::to_string(static_cast<int>(kind)) + ", " + std::to_string(count)
                                     + " positions, " + std::to_string(channels) + " channels, detail "
                                     + std::to_string(detail);
                    unit_lane_figures fast[2] = {};
                    unit_lane_figures plain[2] = {};
                    add_unit_lanes(first.data(), second.data(), count, channels, detail, fraction, fast);
                    // The plain lanes are not given the fraction, so the expected figures depend
                    // on the units alone.
                    plain_unit_lanes(first.data(), second.data(), count, channels, detail, plain);
                    // With one channel the second entry is not compared.
                    for (int k = 0; k < channels; ++k) {
                        EXPECT_EQ(fast[k].max_abs_first, plain[k].max_abs_first) << name;
                        EXPECT_EQ(fast[k].max_abs_second, plain[k].max_abs_second) << name;
                        EXPECT_EQ(fast[k].max_error, plain[k].max_error) << name;
                        EXPECT_TRUE(fast[k].sum_squares == plain[k].sum_squares) << name;
                        EXPECT_TRUE(fast[k].sum_first_squares == plain[k].sum_first_squares) << name;
                        EXPECT_EQ(fast[k].differing, plain[k].differing) << name;
                    }
                }
    }
}

TEST_P(wide_lanes_oracle, reals_match_the_plain_lanes_bit_for_bit)
{
    splitmix64 random(12);
    for (signal kind : signals) {
        std::vector<double> first = reals_of(kind, random, nullptr);
        std::vector<double> second = reals_of(kind, random, &first);
        for (int count : lengths)
            for (int channels : {1, 2})
                for (bool detail : {false, true}) {
                    std::string name = "signal " + std::to_string(static_cast<int>(kind)) + ", " + std::to_string(count)
                                     + " positions, " + std::to_string(channels) + " channels, detail "
                                     + std::to_string(detail);
                    real_lane_figures fast[2] = {};
                    real_lane_figures plain[2] = {};
                    add_real_lanes(first.data(), second.data(), count, channels, detail, fast);
                    plain_real_lanes(first.data(), second.data(), count, channels, detail, plain);
                    for (int k = 0; k < channels; ++k) {
                        EXPECT_TRUE(same_bits(fast[k].max_abs_first, plain[k].max_abs_first)) << name;
                        EXPECT_TRUE(same_bits(fast[k].max_abs_second, plain[k].max_abs_second)) << name;
                        EXPECT_TRUE(same_bits(fast[k].max_error, plain[k].max_error)) << name;
                        // Additions of doubles round, so the sums agree to the last bit only if
                        // the fast loops' order of adding rounds as the plain one does.
                        EXPECT_TRUE(same_bits(fast[k].sum_squares, plain[k].sum_squares))
                            << name << ": " << fast[k].sum_squares << " against " << plain[k].sum_squares;
                        EXPECT_TRUE(same_bits(fast[k].sum_first_squares, plain[k].sum_first_squares)) << name;
                        EXPECT_EQ(fast[k].differing, plain[k].differing) << name;
                    }
                }
    }
}

// The tests above have no cases to run until this line supplies the parameters.
INSTANTIATE_TEST_SUITE_P(each_code, wide_lanes_oracle, every_vector_code, vector_code_param_name);

} // namespace
