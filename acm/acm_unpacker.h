// Reads the ACM bit stream and unpacks it, one block per call, into amplitude values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

struct acm_prefix_entry;

class acm_unpacker {
public:
    int levels;    // 0..15
    int subblocks; // rows per block, 0..4095
    std::FILE* file; // borrowed: the ACM file's stream, positioned behind the header; never closed here
    // Bits taken from the read-ahead buffer and not yet consumed; bit 0 is the next bit of the
    // stream. Bits at and above bit_count are 0, or the stream's next bits, still counted in
    // the read-ahead buffer.
    uint64_t bit_buffer = 0;
    int bit_count = 0; // valid low bits of bit_buffer, 0..64
    int columns;       // 1 << levels
    std::unique_ptr<int16_t[]> amplitude_table; // 65536 entries, or none before allocate_table
    int16_t* amplitude_centre = nullptr;        // entry of amplitude index 0 (array position 32768)
    int32_t* output_block = nullptr;            // borrowed: the block that unpack_block fills

    // Bytes read ahead from the file. The file is first read when the first block is unpacked;
    // reads land at read_target, placed at the same offset within a page as the file position.
    std::unique_ptr<unsigned char[]> read_ahead;
    unsigned char* read_target = nullptr;
    const unsigned char* next_byte = nullptr; // next byte not yet in bit_buffer
    const unsigned char* end_byte = nullptr;  // end of the bytes read
    bool stream_ended = false;                // the file gave its last byte: zero bits follow

    acm_unpacker(std::FILE* file, int levels, int subblocks);
    virtual ~acm_unpacker();
    acm_unpacker(const acm_unpacker&) = delete;
    acm_unpacker& operator=(const acm_unpacker&) = delete;

    // Allocates the amplitude table, cleared to 0, and the read-ahead buffer; 1 on success, 0
    // when memory runs out.
    int allocate_table();
    // Unpacks the next block of the stream into block (subblocks * columns values, row after
    // row). Returns 1, or 0 when a column's fill code is invalid: the columns before it are
    // filled, it and the later ones are untouched, and the stream stands right behind the code.
    int unpack_block(int32_t* block);

private:
    // Makes bit_count at least need (1..57), and 56 or more while 8 bytes are read ahead.
    void refill(int need)
    {
        if (end_byte - next_byte >= 8) {
            uint64_t word = 0;
            for (int i = 7; i >= 0; --i) // little-endian load; compilers make it one move
                word = word << 8 | next_byte[i];
            bit_buffer |= word << bit_count;
            next_byte += (63 - bit_count) >> 3;
            bit_count |= 56;
        } else {
            refill_slowly(need);
        }
    }
    void refill_slowly(int need);
    void fetch();
    uint32_t take_bits(int n);

    void fill_zero_column(int32_t* cell);
    void fill_linear(int32_t* cell, int bits, int rows);
    template <int code>
    void fill_linear_groups(int32_t* cell);
    template <bool zero_pairs, int max_bits>
    void fill_prefixed(int32_t* cell, const acm_prefix_entry* table);
    template <int bits, int group>
    void fill_grouped(int32_t* cell, const int8_t (*digits)[group]);
};
