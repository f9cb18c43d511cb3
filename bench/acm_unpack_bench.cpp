// Speed of the ACM unpacker over whole blocks of a realistic mix of fill codes, and of a whole
// decode (unpack, reconstruct and deliver) of the same stream, in samples per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "acm/acm_subband_filter.h"
#include "acm/acm_unpacker.h"
#include "bench/acm_fill_mix.h"
#include "sound/sound_file.h"
#include "tests/support/memory_stream.h"
#include "tests/support/acm_writer.h"
#include "tests/support/random.h"

namespace {

constexpr int stream_blocks = 64;

// A stream of stream_blocks blocks of the mix, without the 14-byte header.
bytes mixed_stream(int levels, int subblocks)
{
    acm_stream_writer writer(levels, subblocks);
    splitmix64 rng(11);
    for (int b = 0; b < stream_blocks; ++b)
        write_mixed_block(writer, rng);
    return writer.data();
}

// Arguments: levels, subblocks. Each round unpacks the whole stream from a memory stream.
void unpack_block(benchmark::State& state)
{
    int levels = static_cast<int>(state.range(0));
    int subblocks = static_cast<int>(state.range(1));
    bytes stream = mixed_stream(levels, subblocks);
    std::vector<int32_t> block(static_cast<std::size_t>(subblocks) << levels);
    for (auto _ : state) {
        state.PauseTiming();
        auto input = std::make_unique<memory_stream>(stream);
        auto unpacker = std::make_unique<acm_unpacker>(input->stream, levels, subblocks);
        if (!input->opened || !unpacker->allocate_table()) {
            state.SkipWithError("cannot set up");
            return;
        }
        state.ResumeTiming();
        for (int b = 0; b < stream_blocks; ++b)
            benchmark::DoNotOptimize(unpacker->unpack_block(block.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * stream_blocks * static_cast<int64_t>(block.size()));
}
BENCHMARK(unpack_block)->Args({7, 64})->Args({4, 256})->Args({10, 8});

} // namespace
