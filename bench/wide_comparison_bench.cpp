// Speed of the comparison of a wide pair beyond reading: run_comparison over two files in memory
// of 2^22 positions each, which serve one prepared pass again and again (a copy of it per
// read), 24-bit and float32 stereo, the five figures and the detailed ones; and its vector lanes
// alone over one pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "compare/comparison.h"
#include "compare/wide_lanes.h"
#include "platform/vector_code_testing.h"

namespace {

constexpr int64_t positions = int64_t{1} << 22;

// A stereo file of 24-bit or float samples that delivers the same pass of samples each time.
class repeating_file : public sound_file {
public:
    repeating_file(int bits, bool is_float, const std::vector<int32_t>& units, const std::vector<double>& reals)
        : sound_file("memory"), units(units), reals(reals)
    {
        declared.type = "WAV";
        declared.has_format = true;
        declared.channels = 2;
        declared.sample_rate = 48000;
        declared.bits = bits;
        declared.is_float = is_float;
        declared.length = positions;
        remaining = positions;
    }
    int open(int) override { return 1; }

protected:
    int read_samples(int16_t* buffer, int count) override
    {
        std::memset(buffer, 0, static_cast<std::size_t>(count) * sizeof *buffer);
        return deliver(count);
    }
    int unit_samples(int32_t* buffer, int count) override
    {
        std::memcpy(buffer, units.data(), static_cast<std::size_t>(count) * sizeof *buffer);
        return deliver(count);
    }
    int real_samples(double* buffer, int count) override
    {
        std::memcpy(buffer, reals.data(), static_cast<std::size_t>(count) * sizeof *buffer);
        return deliver(count);
    }

private:
    int deliver(int count)
    {
        int delivered = count < remaining ? count : static_cast<int>(remaining);
        remaining -= delivered;
        return delivered;
    }
    const std::vector<int32_t>& units;
    const std::vector<double>& reals;
};

// One pass of a loud signal in each file, the second off by a little noise.
struct pass_pair {
    std::vector<int32_t> first_units, second_units;
    std::vector<double> first_reals, second_reals;
    pass_pair()
    {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int32_t> signal(-(1 << 23) + 100, (1 << 23) - 100);
        std::uniform_int_distribution<int32_t> noise(-4, 4);
        for (int i = 0; i < block_samples; ++i) {
            int32_t a = signal(random);
            first_units.push_back(a);
            second_units.push_back(a + noise(random));
            float f = static_cast<float>(a) / 8388608.0f;
            first_reals.push_back(static_cast<double>(f) * 32768.0);
            second_reals.push_back(static_cast<double>(f + static_cast<float>(noise(random)) * 1e-7f) * 32768.0);
        }
    }
};

// Arguments: float samples (1), 24-bit ones (0) or 32-bit ones (2, the 24-bit units read as
// 32-bit ones); the detailed figures (1) or the five (0).
void wide_comparison(benchmark::State& state)
{
    static const pass_pair pass;
    bool is_float = state.range(0) == 1;
    int bits = state.range(0) == 2 ? 32 : is_float ? 32 : 24;
    comparison_options options;
    options.detail = state.range(1) != 0;
    for (auto _ : state) {
        repeating_file first(bits, is_float, pass.first_units, pass.first_reals);
        repeating_file second(bits, is_float, pass.second_units, pass.second_reals);
        auto result = std::make_unique<comparison>();
        if (!start_comparison(*result, first, second, options) || !run_comparison(*result, first, second, nullptr, nullptr)) {
            state.SkipWithError("the comparison failed");
            return;
        }
        benchmark::DoNotOptimize(result->sum_squares);
    }
    state.SetItemsProcessed(state.iterations() * positions);
}
BENCHMARK(wide_comparison)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

// The vector lanes alone over one pass, stereo: arguments as above.
void wide_lanes_pass(benchmark::State& state)
{
    static const pass_pair pass;
    bool is_float = state.range(0) == 1;
    int fraction = state.range(0) == 2 ? 16 : 8;
    bool detail = state.range(1) != 0;
    for (auto _ : state) {
        if (is_float) {
            real_lane_figures lanes[2] = {};
            add_real_lanes(pass.first_reals.data(), pass.second_reals.data(), block_samples, 2, detail, lanes);
            benchmark::DoNotOptimize(lanes);
        } else {
            unit_lane_figures lanes[2] = {};
            add_unit_lanes(pass.first_units.data(), pass.second_units.data(), block_samples, 2, detail, fraction,
                           lanes);
            benchmark::DoNotOptimize(lanes);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block_samples);
}
BENCHMARK(wide_lanes_pass)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1});

// The same on the portable copy (the same as above where the processor lacks AVX2).
void wide_comparison_portable(benchmark::State& state)
{
    force_portable_vector_code(true);
    wide_comparison(state);
    force_portable_vector_code(false);
}
BENCHMARK(wide_comparison_portable)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

} // namespace
