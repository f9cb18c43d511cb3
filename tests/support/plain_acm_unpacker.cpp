// The plain ACM unpacker, the oracle of the fast one.
#include "tests/support/plain_acm_unpacker.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <new>

namespace {

// Turns the bit stream of an ACM file into blocks of amplitudes, one column at a time. For each
// block, unpack_block reads a power and a step, writes the multiples of that step around the
// centre of the amplitude table, then reads a 5-bit code per column and calls the fill routine for
// it. The routines decode small signed indices from the shared bit buffer and store the table's
// value for each in the output block. allocate_table must have succeeded before the first
// unpack_block. Unused bits stay in the buffer from row to row, column to column and block to
// block, so the blocks have to be read in stream order.
constexpr int amplitude_entries = 65536;
constexpr int amplitude_zero = 32768; // array position of amplitude index 0

// The low 16 bits of a product, read back as a signed 16-bit number.
int16_t low_16_bits(uint32_t value)
{
    // 0xfffd becomes -3: the mask drops the upper half, and the conversion to int16_t wraps modulo
    // 65536.
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff));
}

// Group code v of a grouped column, split into its base-`base` digits (lowest first), each
// stored in a field of `field_bits` bits. Codes from base^digits up hold 0: all digits 0.
template <typename entry, std::size_t size>
consteval std::array<entry, size> make_digit_table(int base, int digits, int field_bits)
{
    // Value-initialised, so the codes that the loop below does not reach keep 0.
    std::array<entry, size> table{};
    int valid = 1;
    for (int d = 0; d < digits; ++d)
        valid *= base;
    for (int v = 0; v < valid && v < static_cast<int>(size); ++v) {
        int rest = v;
        int packed = 0;
        for (int d = 0; d < digits; ++d) {
            // With base 3 and 2-bit fields, code 5 is 2 + 1 * 3, so it packs to 2 | 1 << 2 = 6. A
            // field must be wide enough for base - 1, or neighbouring digits would overlap.
            packed |= (rest % base) << (d * field_bits);
            rest /= base;
        }
        table[static_cast<std::size_t>(v)] = static_cast<entry>(packed);
    }
    return table;
}

// Code 19: three digits 0..2 in 2-bit fields.
constexpr auto triples_base3 = make_digit_table<uint8_t, 32>(3, 3, 2);
static_assert(triples_base3[0] == 0x00 && triples_base3[1] == 0x01 && triples_base3[3] == 0x04);
// Code 26 is 2 + 2 * 3 + 2 * 9, the last valid one; 27 to 31 are the spare codes of 5 bits.
static_assert(triples_base3[26] == 0x2a && triples_base3[27] == 0 && triples_base3[31] == 0);

// Code 22: three digits 0..4 in 3-bit fields.
constexpr auto triples_base5 = make_digit_table<uint16_t, 128>(5, 3, 3);
static_assert(triples_base5[5] == 0x008 && triples_base5[25] == 0x040);
// Three 3-bit fields take 9 bits, hence the uint16_t entries: code 124 has the digits 4, 4, 4 and
// packs to 0x124.
static_assert(triples_base5[124] == 0x124 && triples_base5[125] == 0 && triples_base5[127] == 0);

// Code 29: two digits 0..10 in 4-bit fields.
constexpr auto pairs_base11 = make_digit_table<uint8_t, 128>(11, 2, 4);
static_assert(pairs_base11[10] == 0x0a && pairs_base11[11] == 0x10);
static_assert(pairs_base11[120] == 0xaa && pairs_base11[121] == 0 && pairs_base11[127] == 0);

// Two bits u after a prefix, as amplitude indices.
constexpr int reach2_indices[4] = {-2, -1, 1, 2};
constexpr int reach3_outer_indices[4] = {-3, -2, 2, 3};
// Three bits u after a prefix: -4 .. -1, then 1 .. 4.
constexpr int reach4_index(uint32_t u)
{
    // Index 0 is skipped, as zero has a shorter pattern of its own: u = 3 gives -1 and u = 4 gives
    // 1.
    return u < 4 ? static_cast<int>(u) - 4 : static_cast<int>(u) - 3;
}

} // namespace

// Indexed by the 5-bit code of a column, so the 32 entries cover every value that can be read. The
// order is part of the format. All routines share one signature; only fill_linear uses the code,
// as its bit width.
constexpr plain_acm_unpacker::fill_routine plain_acm_unpacker::fill_routines[32] = {
    &plain_acm_unpacker::fill_zero_column,       // 0
    &plain_acm_unpacker::fill_invalid,           // 1
    &plain_acm_unpacker::fill_invalid,           // 2
    &plain_acm_unpacker::fill_linear,            // 3
    &plain_acm_unpacker::fill_linear,            // 4
    &plain_acm_unpacker::fill_linear,            // 5
    &plain_acm_unpacker::fill_linear,            // 6
    &plain_acm_unpacker::fill_linear,            // 7
    &plain_acm_unpacker::fill_linear,            // 8
    &plain_acm_unpacker::fill_linear,            // 9
    &plain_acm_unpacker::fill_linear,            // 10
    &plain_acm_unpacker::fill_linear,            // 11
    &plain_acm_unpacker::fill_linear,            // 12
    &plain_acm_unpacker::fill_linear,            // 13
    &plain_acm_unpacker::fill_linear,            // 14
    &plain_acm_unpacker::fill_linear,            // 15
    &plain_acm_unpacker::fill_linear,            // 16
    &plain_acm_unpacker::fill_reach1_zero_pairs, // 17
    &plain_acm_unpacker::fill_reach1,            // 18
    &plain_acm_unpacker::fill_reach1_packed3,    // 19
    &plain_acm_unpacker::fill_reach2_zero_pairs, // 20
    &plain_acm_unpacker::fill_reach2,            // 21
    &plain_acm_unpacker::fill_reach2_packed3,    // 22
    &plain_acm_unpacker::fill_reach3_zero_pairs, // 23
    &plain_acm_unpacker::fill_reach3,            // 24
    &plain_acm_unpacker::fill_invalid,           // 25
    &plain_acm_unpacker::fill_reach4_zero_pairs, // 26
    &plain_acm_unpacker::fill_reach4,            // 27
    &plain_acm_unpacker::fill_invalid,           // 28
    &plain_acm_unpacker::fill_reach5_packed2,    // 29
    &plain_acm_unpacker::fill_invalid,           // 30
    &plain_acm_unpacker::fill_invalid,           // 31
};

// Allocates nothing and reads nothing from the stream; amplitude_centre stays null until
// allocate_table.
plain_acm_unpacker::plain_acm_unpacker(std::FILE* stream, int levels_, int subblocks_)
    : levels(levels_), subblocks(subblocks_), file(stream), columns(1 << levels_) {}

plain_acm_unpacker::~plain_acm_unpacker() = default;

int plain_acm_unpacker::allocate_table()
{
    // Entries that no block header has written yet read as 0.
    amplitude_table.reset(new (std::nothrow) int16_t[amplitude_entries]());
    if (!amplitude_table)
        return 0;
    // Pointing at the middle lets negative indices be used directly: -32768 is the first entry and
    // 32767 the last.
    amplitude_centre = amplitude_table.get() + amplitude_zero;
    return 1;
}

void plain_acm_unpacker::ensure_bits(int n)
{
    // At most 15 bits are held when a byte is added, so the buffer never holds more than 23 and
    // the shift stays within its 32 bits.
    assert(n >= 1 && n <= 16);
    while (bit_count < n) {
        // A byte past the end of the file, or one that cannot be read, counts as 0.
        int c = std::fgetc(file);
        // New bytes go above the bits already held, so the stream is read from the lowest bit of
        // each byte upwards.
        bit_buffer |= static_cast<uint32_t>(c == EOF ? 0 : c) << bit_count;
        bit_count += 8;
    }
}

uint32_t plain_acm_unpacker::take_bits(int n)
{
    ensure_bits(n);
    // The value is copied out before drop_bits shifts it away.
    uint32_t value = bit_buffer & ((1u << n) - 1u);
    drop_bits(n);
    return value;
}

void plain_acm_unpacker::drop_bits(int n)
{
    assert(n >= 1 && n <= bit_count);
    // The shift brings in zeros from the top, which keeps the bits from bit_count up at 0, as the
    // OR in ensure_bits needs.
    bit_buffer >>= n;
    bit_count -= n;
}

int plain_acm_unpacker::unpack_block(int32_t* block)
{
    output_block = block;
    uint32_t power = take_bits(4);
    uint32_t step = take_bits(16);
    // A power of 15 gives a reach of 32768, which fills the table exactly, from -32768 to 32767. A
    // smaller power leaves the outer entries as earlier blocks wrote them, and an index beyond the
    // reach reads those.
    uint32_t reach = 1u << power;
    // Products wrap in 16 bits, so the step acts as a signed 16-bit number.
    for (uint32_t i = 0; i < reach; ++i)
        amplitude_centre[i] = low_16_bits(i * step);
    // Starts at 1, as index 0 is set above, and runs one further than the positive side. With a
    // step of 65535, index 3 holds -3 and index -3 holds 3.
    for (uint32_t i = 1; i <= reach; ++i)
        amplitude_centre[-static_cast<std::ptrdiff_t>(i)] = low_16_bits(0u - i * step);

    for (int column = 0; column < columns; ++column) {
        // Each code stands directly before its column's data, so a routine must consume exactly
        // its own patterns or the next code is read from the wrong bit.
        int code = static_cast<int>(take_bits(5));
        if (!(this->*fill_routines[code])(column, code))
            return 0;
    }
    return 1;
}

int plain_acm_unpacker::fill_zero_column(int column, int)
{
    // The zeros have no bits in the stream but must still be written, since the block is not
    // cleared beforehand.
    for (int row = 0; row < subblocks; ++row)
        cell(row, column) = 0;
    return 1;
}

int plain_acm_unpacker::fill_invalid(int, int)
{
    return 0;
}

int plain_acm_unpacker::fill_linear(int column, int code)
{
    // Centres the unsigned value: code 3 reads 0..7 and gives indices -4..3. Code 16 gives
    // -32768..32767, the whole table.
    int offset = 1 << (code - 1);
    for (int row = 0; row < subblocks; ++row)
        cell(row, column) = amplitude(static_cast<int>(take_bits(code)) - offset);
    return 1;
}

// The single 0 bit gives this row and the next 0, or only this row when it is the last.
int plain_acm_unpacker::write_zero_pair(int row, int column)
{
    drop_bits(1);
    cell(row, column) = 0;
    if (row + 1 < subblocks)
        cell(++row, column) = 0;
    // The caller assigns this to its loop variable, whose increment then moves past the pair.
    return row;
}

int plain_acm_unpacker::fill_reach1_zero_pairs(int column, int)
{
    for (int row = 0; row < subblocks; ++row) {
        // The longest pattern has 3 bits: 0 is a pair of zeros, 1 0 a single zero, and 1 1 s is -1
        // or 1 by s. Shorter patterns leave the rest in the buffer for what follows.
        ensure_bits(3);
        if ((bit_buffer & 1) == 0) {
            row = write_zero_pair(row, column);
        } else if ((bit_buffer & 2) == 0) {
            drop_bits(2);
            cell(row, column) = 0;
        } else {
            // The sign bit is tested before drop_bits removes it; swapping the two lines would
            // test a later bit.
            cell(row, column) = amplitude(bit_buffer & 4 ? 1 : -1);
            drop_bits(3);
        }
    }
    return 1;
}

int plain_acm_unpacker::fill_reach1(int column, int)
{
    for (int row = 0; row < subblocks; ++row) {
        // Here a 0 bit stands for one row only, unlike in the zero-pair routine.
        ensure_bits(2);
        if ((bit_buffer & 1) == 0) {
            drop_bits(1);
            cell(row, column) = 0;
        } else {
            cell(row, column) = amplitude(bit_buffer & 2 ? 1 : -1);
            drop_bits(2);
        }
    }
    return 1;
}

int plain_acm_unpacker::fill_reach1_packed3(int column, int)
{
    for (int row = 0; row < subblocks;) {
        uint32_t digits = triples_base3[take_bits(5)];
        // A group cut off by the end of the column loses its other digits: with 4 rows, two groups
        // (10 bits) are read and the last two digits are ignored. Codes 27 to 31 have digits 0 and
        // so give index -1 three times.
        for (int d = 0; d < 3 && row < subblocks; ++d, ++row, digits >>= 2)
            cell(row, column) = amplitude(static_cast<int>(digits & 3) - 1);
    }
    return 1;
}

int plain_acm_unpacker::fill_reach2_zero_pairs(int column, int)
{
    for (int row = 0; row < subblocks; ++row) {
        ensure_bits(4);
        if ((bit_buffer & 1) == 0) {
            row = write_zero_pair(row, column);
        } else if ((bit_buffer & 2) == 0) {
            drop_bits(2);
            cell(row, column) = 0;
        } else {
            // Bits 2 and 3, above the two prefix bits, choose the index: a value of 2 gives 1.
            cell(row, column) = amplitude(reach2_indices[bit_buffer >> 2 & 3]);
            drop_bits(4);
        }
    }
    return 1;
}

int plain_acm_unpacker::fill_reach2(int column, int)
{
    for (int row = 0; row < subblocks; ++row) {
        ensure_bits(3);
        if ((bit_buffer & 1) == 0) {
            drop_bits(1);
            cell(row, column) = 0;
        } else {
            cell(row, column) = amplitude(reach2_indices[bit_buffer >> 1 & 3]);
            drop_bits(3);
        }
    }
    return 1;
}

int plain_acm_unpacker::fill_reach2_packed3(int column, int)
{
    for (int row = 0; row < subblocks;) {
        uint32_t digits = triples_base5[take_bits(7)];
        // Digits 0..4 become indices -2..2, so code 5 (digits 0, 1, 0) gives -2, -1, -2.
        for (int d = 0; d < 3 && row < subblocks; ++d, ++row, digits >>= 3)
            cell(row, column) = amplitude(static_cast<int>(digits & 7) - 2);
    }
    return 1;
}

int plain_acm_unpacker::fill_reach3_zero_pairs(int column, int)
{
    for (int row = 0; row < subblocks; ++row) {
        // Lengths run from 1 to 5 bits: -1 and 1 take 4, the outer indices -3, -2, 2 and 3 take 5.
        ensure_bits(5);
        if ((bit_buffer & 1) == 0) {
            row = write_zero_pair(row, column);
        } else if ((bit_buffer & 2) == 0) {
            drop_bits(2);
            cell(row, column) = 0;
        } else if ((bit_buffer & 4) == 0) {
            cell(row, column) = amplitude(bit_buffer & 8 ? 1 : -1);
            drop_bits(4);
        } else {
            cell(row, column) = amplitude(reach3_outer_indices[bit_buffer >> 3 & 3]);
            drop_bits(5);
        }
    }
    return 1;
}

int plain_acm_unpacker::fill_reach3(int column, int)
{
    for (int row = 0; row < subblocks; ++row) {
        // The same tree as the zero-pair form without its second prefix bit, so each nonzero
        // pattern is one bit shorter.
        ensure_bits(4);
        if ((bit_buffer & 1) == 0) {
            drop_bits(1);
            cell(row, column) = 0;
        } else if ((bit_buffer & 2) == 0) {
            cell(row, column) = amplitude(bit_buffer & 4 ? 1 : -1);
            drop_bits(3);
        } else {
            cell(row, column) = amplitude(reach3_outer_indices[bit_buffer >> 2 & 3]);
            drop_bits(4);
        }
    }
    return 1;
}

int plain_acm_unpacker::fill_reach4_zero_pairs(int column, int)
{
    for (int row = 0; row < subblocks; ++row) {
        ensure_bits(5);
        if ((bit_buffer & 1) == 0) {
            row = write_zero_pair(row, column);
        } else if ((bit_buffer & 2) == 0) {
            drop_bits(2);
            cell(row, column) = 0;
        } else {
            // The three bits are consecutive values with a gap at 0, so a calculation replaces the
            // lookup table.
            cell(row, column) = amplitude(reach4_index(bit_buffer >> 2 & 7));
            drop_bits(5);
        }
    }
    return 1;
}

int plain_acm_unpacker::fill_reach4(int column, int)
{
    for (int row = 0; row < subblocks; ++row) {
        ensure_bits(4);
        if ((bit_buffer & 1) == 0) {
            drop_bits(1);
            cell(row, column) = 0;
        } else {
            cell(row, column) = amplitude(reach4_index(bit_buffer >> 1 & 7));
            drop_bits(4);
        }
    }
    return 1;
}

int plain_acm_unpacker::fill_reach5_packed2(int column, int)
{
    for (int row = 0; row < subblocks;) {
        uint32_t digits = pairs_base11[take_bits(7)];
        // Digits 0..10 become indices -5..5: code 11 (digits 0, 1) gives -5, then -4. With an odd
        // number of rows the second digit of the last group is dropped.
        for (int d = 0; d < 2 && row < subblocks; ++d, ++row, digits >>= 4)
            cell(row, column) = amplitude(static_cast<int>(digits & 15) - 5);
    }
    return 1;
}
