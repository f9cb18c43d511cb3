// Turns an unpacked ACM block into samples in place, carrying two values per column and pass
// from each block into the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/allocation.h"
#include "platform/vector_code.h"

class acm_subband_filter : public malloc_allocated {
public:
    int levels;  // number of passes, 0..15
    int columns; // 1 << levels
    // The carried pairs of every pass, 3 * (columns / 2) - 2 words: first the first pass's pairs,
    // one word per column holding two 16-bit values, then two 32-bit words per column for each
    // later pass. None when levels is 0.
    c_array<uint32_t> state;
    // The carried pairs of every pass while a block is reconstructed, 2 * columns - 2 words, at
    // full width and split: pass by pass, first the p0 of its columns, then their p1. They are
    // loaded from state when a block begins and stored back when it ends.
    c_array<int32_t> pass_pairs;
    // Rows of the block that go through all passes before the rows after them do: a pass only
    // needs the rows above through the carried pairs, so a wide block goes through the passes
    // in bands that stay in the cache. The constructor sets about 256 KiB of rows; any count
    // from 1 on gives the same samples.
    int band_rows;
    // A band of at least this many values goes through the passes in pieces that stay in the
    // cache: the passes of at least strip_values columns in strips (a run of 16
    // columns every strip_values columns), the narrower ones in tiles of strip_values values.
    // 0 for none; set by the constructor; any power of 2 from 16 on gives the same samples.
    int strip_values;

    explicit acm_subband_filter(int levels);
    virtual ~acm_subband_filter();
    acm_subband_filter(const acm_subband_filter&) = delete;
    acm_subband_filter& operator=(const acm_subband_filter&) = delete;

    // Allocates the state, all pairs (0, 0); 1 on success, 0 when memory runs out.
    int allocate_state();
    // Turns the block of subblocks (at least 1) rows of columns values into samples in place;
    // each sample still carries levels bits of extra scale. Runs on the copy of the vector loops
    // that running_vector_code() names.
    void reconstruct(int32_t* block, int subblocks);

private:
    void run_passes(vector_code code, int32_t* at, std::ptrdiff_t values, int pass_columns, int32_t* pairs);
    void reconstruct_band_in_strips(vector_code code, int32_t* at, std::ptrdiff_t values);
};
