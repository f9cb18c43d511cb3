// Speed of the block figures over one pass of block_samples positions, on the copy of the vector
// loops that the tool runs and on the portable one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "compare/measure.h"
#include "platform/vector_code_testing.h"

namespace {

// Two blocks of a loud signal that differ by a little noise, as in a typical comparison.
struct block_pair {
    std::vector<int16_t> first = std::vector<int16_t>(block_samples);
    std::vector<int16_t> second = std::vector<int16_t>(block_samples);
    explicit block_pair(int noise)
    {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> signal(-30000, 30000);
        std::uniform_int_distribution<int> small(-noise, noise);
        for (int i = 0; i < block_samples; ++i) {
            first[static_cast<std::size_t>(i)] = static_cast<int16_t>(signal(random));
            second[static_cast<std::size_t>(i)] = static_cast<int16_t>(first[static_cast<std::size_t>(i)] + small(random));
        }
    }
};

void accumulate_block_pass(benchmark::State& state)
{
    block_pair blocks(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int32_t max_abs_first = 0;
        int32_t max_abs_second = 0;
        int32_t max_error = 0;
        double sum = accumulate_block(blocks.first.data(), blocks.second.data(), block_samples, max_abs_first,
                                      max_abs_second, max_error);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(max_error);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block_samples);
}
// Noise of +-4 (files that nearly match) and of the full range (unrelated files).
BENCHMARK(accumulate_block_pass)->Arg(4)->Arg(2000);

// The same on the portable copy (the same as above where the processor lacks AVX2).
void accumulate_block_pass_portable(benchmark::State& state)
{
    force_portable_vector_code(true);
    accumulate_block_pass(state);
    force_portable_vector_code(false);
}
BENCHMARK(accumulate_block_pass_portable)->Arg(4)->Arg(2000);

} // namespace
