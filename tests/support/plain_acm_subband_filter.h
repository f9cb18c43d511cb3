// The plain subband reconstruction, kept for the tests as the oracle of the fast one: each pass
// takes one column after the other and runs the pair step down it, two rows at a time.
#pragma once

#include <cstdint>
#include <vector>

class plain_acm_subband_filter {
public:
    explicit plain_acm_subband_filter(int levels);

    // Turns the block of subblocks rows of 1 << levels values into samples in place, with the
    // pairs that the previous block left.
    void reconstruct(int32_t* block, int subblocks);

private:
    int levels;
    int columns;
    // One word of two 16-bit values per column of the first pass, then two words per column
    // for each later pass: 3 * (columns / 2) - 2 words, all 0 at first.
    std::vector<uint32_t> state;
};
