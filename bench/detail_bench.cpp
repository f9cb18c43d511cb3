// Speed of the detailed figures over one pass of block_samples positions, of one and two
// channels, on the copy of the vector loops that the tool runs and on the portable one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "compare/measure.h"
#include "compare/detail_figures.h"
#include "platform/vector_code_testing.h"

namespace {

// Two blocks of a loud signal that differ by noise of the given spread.
struct block_pair {
    std::vector<int16_t> first = std::vector<int16_t>(block_samples);
    std::vector<int16_t> second = std::vector<int16_t>(block_samples);
    explicit block_pair(int noise)
    {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> signal(-30000, 30000);
        std::uniform_int_distribution<int> small(-noise, noise);
        for (std::size_t i = 0; i < first.size(); ++i) {
            first[i] = static_cast<int16_t>(signal(random));
            second[i] = static_cast<int16_t>(std::clamp(first[i] + small(random), -32768, 32767));
        }
    }
};

// Arguments: channels, noise.
void detail_pass(benchmark::State& state)
{
    block_pair blocks(static_cast<int>(state.range(1)));
    auto figures = std::make_unique<detail_figures>();
    if (!start_detail(*figures, static_cast<int>(state.range(0)))) {
        state.SkipWithError("no memory");
        return;
    }
    int64_t position = 0;
    for (auto _ : state) {
        int32_t max_abs_first = 0;
        int32_t max_abs_second = 0;
        int32_t max_error = 0;
        double sum = add_detail(blocks.first.data(), blocks.second.data(), block_samples, position, max_abs_first,
                                max_abs_second, max_error, *figures);
        position += block_samples;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(max_error);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block_samples);
}
// Noise of +-4 (files that nearly match) and of +-20000 (differences beyond the small sums).
BENCHMARK(detail_pass)->Args({1, 4})->Args({2, 4})->Args({1, 20000})->Args({2, 20000});

// The same on the portable copy (the same as above where the processor lacks AVX2).
void detail_pass_portable(benchmark::State& state)
{
    force_portable_vector_code(true);
    detail_pass(state);
    force_portable_vector_code(false);
}
BENCHMARK(detail_pass_portable)->Args({1, 4})->Args({2, 4})->Args({1, 20000})->Args({2, 20000});

} // namespace
