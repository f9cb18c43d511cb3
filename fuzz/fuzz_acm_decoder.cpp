// Fuzz harness: the ACM unpacker and subband filter alone, on a stream in memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "acm/acm_subband_filter.h"
#include "acm/acm_unpacker.h"
#include "sound/input_stream_testing.h"

namespace {

// The block shape comes from the first three bytes, clamped so that one input stays cheap:
// levels 0..15, and at most max_values values per block (one row where a row holds more).
constexpr int max_values = 1 << 13;
// Blocks per input, whether or not the stream ends first: the unpacker reads ahead, so the end
// of the stream says nothing about the blocks still to come, and blocks behind it decode from
// zero bits with the pairs carried from the blocks before.
constexpr int max_blocks = 8;
// Unpacked values come from the 16-bit amplitude table, so this one can never be written.
constexpr int32_t untouched = 0x40000000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    int levels = data[0] & 0x0f;
    int max_rows = (max_values >> levels) > 1 ? max_values >> levels : 1;
    int subblocks = (data[1] | (data[2] & 0x0f) << 8) % (max_rows + 1);
    memory_file bits;
    bits.path = "bit stream";
    bits.data = data + 3;
    bits.size = size - 3;
    set_memory_files(&bits, 1);
    input_stream stream;
    int opened = stream.open(bits.path);
    set_memory_files(nullptr, 0);
    if (!opened)
        return 0;

    int block_size = subblocks << levels;
    std::unique_ptr<int32_t[]> block(new int32_t[static_cast<std::size_t>(block_size)]);
    acm_unpacker unpacker(stream, levels, subblocks);
    acm_subband_filter filter(levels);
    if (!unpacker.allocate_table() || !filter.allocate_state())
        return 0;
    for (int b = 0; b < max_blocks; ++b) {
        for (int i = 0; i < block_size; ++i)
            block[static_cast<std::size_t>(i)] = untouched;
        if (!unpacker.unpack_block(block.get()))
            continue;
        for (int i = 0; i < block_size; ++i)
            if (block[static_cast<std::size_t>(i)] == untouched)
                __builtin_trap();
        if (subblocks > 0)
            filter.reconstruct(block.get(), subblocks);
    }
    return 0;
}
