// Reads the ACM bit stream and unpacks it, one block per call, into amplitude values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "acm/acm_bit_reader.h"
#include "platform/allocation.h"
#include "sound/input_stream.h"

struct acm_prefix_entry;

class acm_unpacker : public malloc_allocated {
public:
    int subblocks; // rows per block, 0..4095
    int columns;   // 1 << levels, levels 0..15
    c_array<int16_t> amplitude_table;      // 65536 entries, or none before allocate_table
    int16_t* amplitude_centre = nullptr;                // entry of amplitude index 0 (array position 32768)
    acm_bit_reader bits; // the bit stream, read from the stream's position at construction
    // Columns that a block too large for the cache has decoded one after the other into
    // scratch, each column's rows side by side, before they go into the block row by row: then
    // no column write strides through the whole block. 0 for the columns written straight into
    // the block. The constructor sets it; it may be changed before allocate_table (any power of 2
    // up to columns gives the same blocks).
    int group_columns = 0;
    c_array<int32_t> scratch; // group_columns * subblocks values, or none
    // The columns of fill code 0 of the block being unpacked, in order: they are written once the
    // other columns are, row by row. columns entries.
    c_array<int32_t> zero_columns;

    // Reads the blocks from stream, borrowed, which stands behind the header.
    acm_unpacker(input_stream& stream, int levels, int subblocks);
    virtual ~acm_unpacker();
    acm_unpacker(const acm_unpacker&) = delete;
    acm_unpacker& operator=(const acm_unpacker&) = delete;

    // Allocates the amplitude table, cleared to 0, and the scratch columns; 1 on success, 0 when
    // memory runs out.
    int allocate_table();
    // Unpacks the next block of the stream into block (subblocks * columns values, row after
    // row). Returns 1, or 0 when a column's fill code is invalid: the columns before it are
    // filled, it and the later ones are untouched, and the stream stands right behind the code.
    int unpack_block(int32_t* block);
    // Unpacks the next block as unpack_block does, for a reader that takes only its first rows
    // rows (1 to subblocks): the rows behind them may hold anything, and when a column's fill
    // code is invalid the whole block may (the reader drops it). The stream and the amplitude
    // table end as unpack_block leaves them. A column of fill code 0 is written only for the rows
    // taken and only in a block that unpacks: then a block costs the bits that it reads, and the
    // rows taken of its zero columns, not the size it claims.
    int unpack_block_rows(int32_t* block, int rows);
    // Unpacks up to count blocks of one value each (levels 0, one row) into values, one after
    // the other, as unpack_block would; every value is a table entry, so 16 bits hold it.
    // Returns the number unpacked: fewer when a block's fill code is invalid (invalid_code is
    // then set, and the stream stands right behind the code) or when a read of the stream
    // failed during a block (which is not counted).
    int unpack_single_values(int16_t* values, int count, bool& invalid_code);

private:
    input_stream* stream;      // borrowed: its read error ends unpack_single_values
    std::ptrdiff_t row_stride = 0; // from one row of the column being filled to the next

    // Reads the block header and rewrites its range of the amplitude table.
    void read_block_header();
    // unpack_block (fill_failed set) and unpack_block_rows: the block's first rows rows, and when
    // fill_failed is set the columns before an invalid code as well.
    int unpack(int32_t* block, int rows, bool fill_failed);
    // Copies the first rows rows of count columns of scratch, whose first column is the block's
    // column group_first, into the block from column first on.
    void copy_scratch_columns(int32_t* block, int group_first, int first, int count, int rows) const;
    // Copies the group's columns from group_first to end, less the zero columns listed at
    // zeros[0 .. zero_count), which lie among them.
    void copy_scratch_group(int32_t* block, int group_first, int end, const int32_t* zeros, int zero_count, int rows) const;
    // Writes 0 into the first rows rows of the columns zero_columns[0 .. count).
    void write_zero_columns(int32_t* block, int count, int rows) const;

    // Fills the column whose first row is at cell, row_stride values apart; 1, or 0 for an invalid code.
    using fill_routine = int (acm_unpacker::*)(int32_t* cell);
    static const fill_routine fill_routines[32]; // by fill code

    int fill_zero_column(int32_t* cell);
    int fill_invalid(int32_t* cell);
    template <int code>
    int fill_linear_groups(int32_t* cell);
    template <int code>
    int fill_prefix_code(int32_t* cell);
    template <int code>
    int fill_group_code(int32_t* cell);

    void fill_linear(int32_t* cell, int code, int rows_left);
    template <bool zero_pairs, int max_bits>
    void fill_prefixed(int32_t* cell, const acm_prefix_entry* table);
    template <int bits_per_group, int group>
    void fill_grouped(int32_t* cell, const std::array<int8_t, group>* digits);
};
