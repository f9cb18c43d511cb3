// The plain ACM unpacker, kept for the tests as the oracle of the fast one: a bit reader fed
// one byte at a time by fgetc, and one routine per fill code, written as the format reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class plain_acm_unpacker {
public:
    int levels;    // 0..15
    int subblocks; // rows per block, 0..4095
    std::FILE* file; // borrowed: the ACM file's stream, positioned behind the header; never closed here
    // Bits read from the file and not yet consumed; bit 0 is the next bit of the stream.
    // Bits at and above bit_count are 0.
    uint32_t bit_buffer = 0;
    int bit_count = 0; // valid low bits of bit_buffer, 0..23
    int columns;       // 1 << levels
    std::unique_ptr<int16_t[]> amplitude_table; // 65536 entries, or none before allocate_table
    int16_t* amplitude_centre = nullptr;        // entry of amplitude index 0 (array position 32768)
    int32_t* output_block = nullptr;            // borrowed: the block that unpack_block fills

    plain_acm_unpacker(std::FILE* file, int levels, int subblocks);
    virtual ~plain_acm_unpacker();
    plain_acm_unpacker(const plain_acm_unpacker&) = delete;
    plain_acm_unpacker& operator=(const plain_acm_unpacker&) = delete;

    // Allocates the amplitude table, cleared to 0; 1 on success, 0 when memory runs out.
    int allocate_table();
    // Unpacks the next block of the stream into block (subblocks * columns values, row after
    // row). Returns 1, or 0 when a column's fill code is invalid: the columns before it are
    // filled, it and the later ones are untouched, and the stream stands right behind the code.
    int unpack_block(int32_t* block);

private:
    void ensure_bits(int n);
    uint32_t take_bits(int n);
    void drop_bits(int n);
    // Writes the two zeros of a zero-pair pattern from row on; returns the last row written.
    int write_zero_pair(int row, int column);
    int32_t amplitude(int index) const { return amplitude_centre[index]; }
    int32_t& cell(int row, int column) { return output_block[static_cast<std::ptrdiff_t>(row) * columns + column]; }

    int fill_zero_column(int column, int code);
    int fill_invalid(int column, int code);
    int fill_linear(int column, int code);
    int fill_reach1_zero_pairs(int column, int code);
    int fill_reach1(int column, int code);
    int fill_reach1_packed3(int column, int code);
    int fill_reach2_zero_pairs(int column, int code);
    int fill_reach2(int column, int code);
    int fill_reach2_packed3(int column, int code);
    int fill_reach3_zero_pairs(int column, int code);
    int fill_reach3(int column, int code);
    int fill_reach4_zero_pairs(int column, int code);
    int fill_reach4(int column, int code);
    int fill_reach5_packed2(int column, int code);

    using fill_routine = int (plain_acm_unpacker::*)(int column, int code);
    static const fill_routine fill_routines[32];
};
