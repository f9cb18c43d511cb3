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
#include "formats/open_sound_file.h"
#include "tests/support/memory_stream.h"
#include "tests/support/new_object.h"
#include "tests/support/acm_writer.h"
#include "tests/support/random.h"

namespace {

// Blocks in a stream: 64, or as many as make half a million values, but at least 2.
int stream_blocks(int levels, int subblocks)
{
    int64_t values = static_cast<int64_t>(subblocks) << levels;
    int64_t blocks = (int64_t{1} << 19) / values;
    return blocks > 64 ? 64 : blocks < 2 ? 2 : static_cast<int>(blocks);
}

// A stream of blocks of the mix, without the 14-byte header.
bytes mixed_stream(int levels, int subblocks, int blocks)
{
    acm_stream_writer writer(levels, subblocks);
    splitmix64 rng(11);
    for (int b = 0; b < blocks; ++b)
        write_mixed_block(writer, rng);
    return writer.data();
}

// Arguments: levels, subblocks. Each round unpacks the whole stream from a memory stream.
void unpack_block(benchmark::State& state)
{
    int levels = static_cast<int>(state.range(0));
    int subblocks = static_cast<int>(state.range(1));
    const int blocks = stream_blocks(levels, subblocks);
    bytes stream = mixed_stream(levels, subblocks, blocks);
    std::vector<int32_t> block(static_cast<std::size_t>(subblocks) << levels);
    for (auto _ : state) {
        state.PauseTiming();
        auto input = std::make_unique<memory_stream>(stream);
        auto unpacker = new_object<acm_unpacker>(input->stream, levels, subblocks);
        if (!input->opened || !unpacker->allocate_table()) {
            state.SkipWithError("cannot set up");
            return;
        }
        state.ResumeTiming();
        for (int b = 0; b < blocks; ++b)
            benchmark::DoNotOptimize(unpacker->unpack_block(block.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blocks * static_cast<int64_t>(block.size()));
}
// 15/256: a block of 32 MiB, unpacked through scratch columns.
BENCHMARK(unpack_block)->Args({7, 64})->Args({4, 256})->Args({10, 8})->Args({15, 256});

// Blocks of one value (levels 0, one row) of the mix's codes, read through the ACM reader in
// reads of 4096 from a file in memory: the per-block cost of a whole decode.
void read_one_value_blocks(benchmark::State& state)
{
    constexpr int values = 1 << 20;
    acm_stream_writer writer(0, 1);
    writer.header(values);
    // The codes of the mix, power 3: a block header rewrites 16 table entries.
    splitmix64 rng(13);
    constexpr int code_count = static_cast<int>(sizeof acm_benchmark_codes / sizeof acm_benchmark_codes[0]);
    for (int b = 0; b < values; ++b) {
        int code = acm_benchmark_codes[rng.between(0, code_count - 1)];
        acm_index_range range = acm_code_range(code);
        int index = (range.high == 0 || rng.between(0, 9) < 3) ? 0 : rng.between(range.low, range.high);
        writer.block(3, static_cast<uint32_t>(rng.between(1, 64)), {index}, {code});
    }
    const bytes file_bytes = writer.data();
    const memory_file file = memory_file_of("one_value.acm", file_bytes);
    memory_files_guard seam(file);
    std::vector<int16_t> buffer(4096);
    for (auto _ : state) {
        std::unique_ptr<sound_file> sound = open_sound_file(file.path, type_acm);
        if (!sound) {
            state.SkipWithError("cannot open");
            return;
        }
        while (sound->read(buffer.data(), 4096) > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * values);
}
BENCHMARK(read_one_value_blocks);

} // namespace
