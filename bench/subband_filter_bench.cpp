// Speed of the subband reconstruction over whole blocks, at several numbers of levels, on the
// copy of the vector loops that the tool runs and on the portable one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "acm/acm_subband_filter.h"
#include "platform/vector_code_testing.h"

namespace {

// Arguments: levels, subblocks. Each call turns the same buffer again; the arithmetic wraps, so
// the values stay valid inputs and the cost does not depend on them.
void reconstruct_block(benchmark::State& state)
{
    int levels = static_cast<int>(state.range(0));
    int subblocks = static_cast<int>(state.range(1));
    acm_subband_filter filter(levels);
    if (!filter.allocate_state()) {
        state.SkipWithError("out of memory");
        return;
    }
    std::vector<int32_t> block(static_cast<std::size_t>(subblocks) << levels);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> amplitude(-2000, 2000);
    for (int32_t& v : block)
        v = amplitude(random);
    for (auto _ : state) {
        filter.reconstruct(block.data(), subblocks);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
// 15/256: a block of 32 MiB, in bands of two rows, strips and tiles.
BENCHMARK(reconstruct_block)->Args({4, 256})->Args({7, 64})->Args({10, 8})->Args({15, 256});

// The same on the portable copy (the same as above where the processor lacks AVX2).
void reconstruct_block_portable(benchmark::State& state)
{
    force_portable_vector_code(true);
    reconstruct_block(state);
    force_portable_vector_code(false);
}
BENCHMARK(reconstruct_block_portable)->Args({4, 256})->Args({7, 64})->Args({10, 8})->Args({15, 256});

// The unpacker's benchmark, unpack_block on a mix of fill codes, is in acm_unpack_bench.cpp.

} // namespace
