// Fuzz harness: the ACM unpacker and subband filter alone, on a stream in memory, held against
// the plain unpacker (fgetc over a C stream of the same bytes) and the plain filter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "acm/acm_subband_filter.h"
#include "acm/acm_unpacker.h"
#include "tests/support/memory_stream.h"
#include "tests/support/plain_acm_subband_filter.h"
#include "tests/support/plain_acm_unpacker.h"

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

bool same(const std::vector<int32_t>& a, const std::vector<int32_t>& b)
{
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(int32_t)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    int levels = data[0] & 0x0f;
    int max_rows = (max_values >> levels) > 1 ? max_values >> levels : 1;
    int subblocks = (data[1] | (data[2] & 0x0f) << 8) % (max_rows + 1);
    memory_stream input(bytes(data + 3, data + size));
    // The plain side reads its own copy through a C stream.
    bytes copy(data + 3, data + size);
    auto plain_file = stream_of(copy);
    if (!input.opened || !plain_file)
        return 0;

    // One cell more than a block: no routine may write it, and it keeps the cells' address
    // non-null for blocks of no values.
    auto block_size = static_cast<std::size_t>(subblocks) << levels;
    std::vector<int32_t> block(block_size + 1);
    std::vector<int32_t> plain_block(block_size + 1);
    acm_unpacker unpacker(input.stream, levels, subblocks);
    acm_subband_filter filter(levels);
    plain_acm_unpacker plain_unpacker(plain_file.get(), levels, subblocks);
    plain_acm_subband_filter plain_filter(levels);
    if (!unpacker.allocate_table() || !filter.allocate_state() || !plain_unpacker.allocate_table())
        return 0;
    for (int b = 0; b < max_blocks; ++b) {
        std::fill(block.begin(), block.end(), untouched);
        std::fill(plain_block.begin(), plain_block.end(), untouched);
        int unpacked = unpacker.unpack_block(block.data());
        // Both stop at the same invalid code with the same columns filled, or fill every cell alike.
        if (unpacked != plain_unpacker.unpack_block(plain_block.data()) || !same(block, plain_block))
            __builtin_trap();
        if (!unpacked)
            continue;
        for (std::size_t i = 0; i < block_size; ++i)
            if (block[i] == untouched)
                __builtin_trap();
        if (block[block_size] != untouched)
            __builtin_trap();
        if (subblocks > 0) {
            filter.reconstruct(block.data(), subblocks);
            plain_filter.reconstruct(plain_block.data(), subblocks);
            if (!same(block, plain_block))
                __builtin_trap();
        }
    }
    return 0;
}
