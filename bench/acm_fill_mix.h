// A realistic mix of fill codes for ACM benchmark streams: every column picks one of the codes
// 0, 3 to 8, 17 to 24, 26, 27 and 29, and draws its amplitude indices within that code's range,
// zeros more often, as quiet high bands and runs of silence give.
#pragma once

#include <cstddef>
#include <vector>

#include "tests/support/acm_writer.h"
#include "tests/support/random.h"

inline constexpr int acm_benchmark_codes[] = {0, 3, 4, 5, 6, 7, 8, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 29};

// Appends one block of the mix: power 7, so that code 8 reaches its whole range, and a small step.
inline void write_mixed_block(acm_stream_writer& writer, splitmix64& rng)
{
    constexpr int code_count = static_cast<int>(sizeof acm_benchmark_codes / sizeof acm_benchmark_codes[0]);
    std::vector<int> codes(static_cast<std::size_t>(writer.columns));
    for (int& code : codes)
        code = acm_benchmark_codes[rng.between(0, code_count - 1)];
    std::vector<int> indices(static_cast<std::size_t>(writer.subblocks) * static_cast<std::size_t>(writer.columns));
    for (int row = 0; row < writer.subblocks; ++row) {
        for (int column = 0; column < writer.columns; ++column) {
            int code = codes[static_cast<std::size_t>(column)];
            acm_index_range range = acm_code_range(code);
            int index = (range.high == 0 || rng.between(0, 9) < 3) ? 0 : rng.between(range.low, range.high);
            indices[static_cast<std::size_t>(row) * static_cast<std::size_t>(writer.columns) + static_cast<std::size_t>(column)] = index;
        }
    }
    writer.block(7, static_cast<uint32_t>(rng.between(1, 64)), indices, codes);
}
