// Writers of ACM bit streams for tests: bits least significant first, the 14-byte header,
// blocks whose columns are written under any fill code, and the values they unpack to.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/fixtures.h"

// A growing bit stream: each byte is filled from bit 0 upwards, and a field goes in bit 0 first.
class acm_bit_writer {
public:
    // Appends the low n bits of value, n 0..32.
    void put_bits(uint32_t value, int n);
    // The stream so far; a last byte that is only partly written has 0 bits above.
    const bytes& data() const { return out; }
    int64_t bit_count() const { return bits; }

private:
    bytes out;
    int64_t bits = 0;
};

// The amplitude table as an unpacker holds it: 0 at first, each block header rewriting the
// indices -2^power .. 2^power - 1 with index * step in 16 bits.
class acm_amplitude_model {
public:
    acm_amplitude_model();
    void apply_header(int power, uint32_t step);
    // A[index], index -32768 .. 32767, widened with its sign.
    int32_t value(int index) const;

private:
    std::vector<int16_t> table;
};

// A fill code with which the unpacker can go on: 0, 3 .. 24 and 26, 27, 29.
bool acm_fill_code_is_valid(int code);

// The amplitude indices that a valid fill code can write, low to high.
struct acm_index_range {
    int low;
    int high;
};
acm_index_range acm_code_range(int code);

// In a list of per-column codes: let the writer pick the code that writes the column in the
// fewest bits.
inline constexpr int acm_auto_code = -1;

// Writes an ACM stream of blocks of subblocks rows by 2^levels columns.
class acm_stream_writer {
public:
    acm_stream_writer(int levels, int subblocks);

    int levels;
    int subblocks;
    int columns;
    acm_bit_writer bits;            // the stream, also for writing arbitrary bits behind a block
    acm_amplitude_model amplitudes; // the table after the last block header written

    // Appends the 14-byte header: 97 28 03 01, the sample count, channels, sample rate and the
    // block shape levels | subblocks << 4. Call it first, before any bits.
    void header(int32_t sample_count, uint16_t channels = 1, uint16_t sample_rate = 22050);

    // Appends one block: power (4 bits), step (16 bits), then column after column the fill code
    // and the column's data. indices holds subblocks * columns amplitude indices, row after
    // row. Column c is written under codes[c], or under the cheapest code that can write it
    // where codes is shorter or holds acm_auto_code. An invalid code is written alone and ends
    // the block, as the unpacker stops right behind it. A code that cannot write its column
    // throws std::invalid_argument. Returns the unpacked values of the written columns, A[index]
    // of this block's table; the columns not written hold 0.
    std::vector<int32_t> block(int power, uint32_t step, const std::vector<int>& indices,
                               const std::vector<int>& codes = {});

    // A block of power 0, step 0 and every column under code 0.
    std::vector<int32_t> zero_block();

    const bytes& data() const { return bits.data(); }
};

// Writes one column of amplitude indices under a valid fill code; false, with nothing
// written, when the code cannot write every index.
bool write_acm_column(acm_bit_writer& out, int code, const std::vector<int>& column);
