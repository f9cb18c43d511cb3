// Reads the ACM bit stream and unpacks it, one block per call, into amplitude values.
#include "acm/acm_unpacker.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// One row pattern of a prefix-coded column, looked up by the stream's next 5 bits.
struct acm_prefix_entry {
    int8_t index; // amplitude index of the row
    uint8_t bits; // bits the pattern takes
    uint8_t rows; // 1, or 2 for the single 0 bit of a zero pair
};

namespace {

constexpr int amplitude_entries = 65536;
constexpr int amplitude_zero = 32768; // array position of amplitude index 0

// The low 16 bits of a product, read back as a signed 16-bit number.
int16_t low_16_bits(uint32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff));
}

using prefix_table = std::array<acm_prefix_entry, 32>;

constexpr acm_prefix_entry row(int index, int bits, int rows = 1)
{
    return {static_cast<int8_t>(index), static_cast<uint8_t>(bits), static_cast<uint8_t>(rows)};
}

constexpr int reach2_indices[4] = {-2, -1, 1, 2};
constexpr int reach3_outer_indices[4] = {-3, -2, 2, 3};
// Three bits u after a prefix: -4 .. -1, then 1 .. 4.
constexpr int reach4_index(uint32_t u)
{
    return u < 4 ? static_cast<int>(u) - 4 : static_cast<int>(u) - 3;
}

// Whether a prefix code (17, 18, 20, 21, 23, 24, 26, 27) has zero pairs: a single 0 bit for two
// rows of index 0.
constexpr bool has_zero_pairs(int code)
{
    return code == 17 || code == 20 || code == 23 || code == 26;
}

// The pattern that starts with the 5 bits b (bit 0 first) under a prefix code.
constexpr acm_prefix_entry prefix_pattern(int code, uint32_t b)
{
    bool pairs = has_zero_pairs(code);
    if ((b & 1) == 0)
        return pairs ? row(0, 1, 2) : row(0, 1);
    if (pairs) {
        if ((b & 2) == 0)
            return row(0, 2);
        b >>= 1; // the remaining patterns read as those of the code without zero pairs
    }
    switch (code) {
    case 17:
    case 18:
        return row(b & 2 ? 1 : -1, pairs ? 3 : 2);
    case 20:
    case 21:
        return row(reach2_indices[b >> 1 & 3], pairs ? 4 : 3);
    case 23:
    case 24:
        if ((b & 2) == 0)
            return row(b & 4 ? 1 : -1, pairs ? 4 : 3);
        return row(reach3_outer_indices[b >> 2 & 3], pairs ? 5 : 4);
    default: // 26, 27
        return row(reach4_index(b >> 1 & 7), pairs ? 5 : 4);
    }
}

constexpr prefix_table make_prefix_table(int code)
{
    prefix_table table{};
    for (uint32_t b = 0; b < 32; ++b)
        table[b] = prefix_pattern(code, b);
    return table;
}

// The table of each prefix code (17, 18, 20, 21, 23, 24, 26, 27).
template <int code>
constexpr prefix_table prefix_table_of = make_prefix_table(code);

// The bits of the longest pattern of a prefix code: what a refill must hold for one row.
template <int code>
constexpr int prefix_max_bits_of = [] {
    int longest = 0;
    for (const acm_prefix_entry& e : prefix_table_of<code>)
        longest = e.bits > longest ? e.bits : longest;
    return longest;
}();
static_assert(prefix_table_of<17>[0b000].rows == 2 && prefix_table_of<17>[0b001].bits == 2
              && prefix_table_of<17>[0b111].index == 1);
static_assert(prefix_table_of<23>[0b00011].index == -1 && prefix_table_of<23>[0b11111].index == 3
              && prefix_table_of<23>[0b10111].index == 2);
static_assert(prefix_table_of<27>[0b0001].index == -4 && prefix_table_of<27>[0b1111].index == 4
              && prefix_table_of<27>[0b1001].index == 1);

// Group code v of a grouped column as its amplitude indices, lowest digit first: base-`base`
// digits less `reach`. Codes from base^count up give digits 0, the lowest index. The three
// tables hold each group's digits already split and offset, so that no row needs a shift.
template <int count, std::size_t size>
consteval std::array<std::array<int8_t, count>, size> make_group_table(int base, int reach)
{
    std::array<std::array<int8_t, count>, size> table{};
    int valid = 1;
    for (int d = 0; d < count; ++d)
        valid *= base;
    for (int v = 0; v < static_cast<int>(size); ++v) {
        int rest = v < valid ? v : 0;
        for (int d = 0; d < count; ++d) {
            table[static_cast<std::size_t>(v)][static_cast<std::size_t>(d)] = static_cast<int8_t>(rest % base - reach);
            rest /= base;
        }
    }
    return table;
}

constexpr auto triples_base3 = make_group_table<3, 32>(3, 1);
constexpr auto triples_base5 = make_group_table<3, 128>(5, 2);
constexpr auto pairs_base11 = make_group_table<2, 128>(11, 5);
static_assert(triples_base3[26][2] == 1 && triples_base3[27][0] == -1 && triples_base3[3][1] == 0);
static_assert(triples_base5[124][2] == 2 && triples_base5[125][0] == -2);
static_assert(pairs_base11[120][1] == 5 && pairs_base11[11][1] == -4 && pairs_base11[121][0] == -5);

} // namespace

// A block of more values than this (512 KiB) is unpacked through scratch columns of about
// scratch_values values (256 KiB), at least a cache line of them side by side.
constexpr std::int64_t direct_block_values = 128 * 1024;
constexpr int scratch_values = 64 * 1024;
constexpr int least_group_columns = 16;

acm_unpacker::acm_unpacker(input_stream& stream_, int levels_, int subblocks_)
    : subblocks(subblocks_), columns(1 << levels_), bits(stream_), stream(&stream_)
{
    if ((static_cast<std::int64_t>(subblocks) << levels_) > direct_block_values && columns >= least_group_columns) {
        group_columns = least_group_columns;
        while (group_columns < columns && 2 * group_columns * subblocks <= scratch_values)
            group_columns *= 2;
    }
}

acm_unpacker::~acm_unpacker() = default;

int acm_unpacker::allocate_table()
{
    // Entries that no block header has written yet read as 0.
    amplitude_table = allocate_array<int16_t>(amplitude_entries, true);
    if (!amplitude_table)
        return 0;
    amplitude_centre = amplitude_table.get() + amplitude_zero;
    zero_columns = allocate_array<int32_t>(static_cast<std::size_t>(columns));
    if (!zero_columns)
        return 0;
    if (group_columns > 0) {
        scratch = allocate_array<int32_t>(static_cast<std::size_t>(group_columns) * static_cast<std::size_t>(subblocks));
        if (!scratch)
            return 0;
    }
    return 1;
}

// The routine of each fill code; an invalid code's routine unpacks nothing and fails.
constexpr acm_unpacker::fill_routine acm_unpacker::fill_routines[32] = {
    &acm_unpacker::fill_zero_column,        // 0
    &acm_unpacker::fill_invalid,            // 1
    &acm_unpacker::fill_invalid,            // 2
    &acm_unpacker::fill_linear_groups<3>,   // 3 .. 16: code bits per row
    &acm_unpacker::fill_linear_groups<4>,
    &acm_unpacker::fill_linear_groups<5>,
    &acm_unpacker::fill_linear_groups<6>,
    &acm_unpacker::fill_linear_groups<7>,
    &acm_unpacker::fill_linear_groups<8>,
    &acm_unpacker::fill_linear_groups<9>,
    &acm_unpacker::fill_linear_groups<10>,
    &acm_unpacker::fill_linear_groups<11>,
    &acm_unpacker::fill_linear_groups<12>,
    &acm_unpacker::fill_linear_groups<13>,
    &acm_unpacker::fill_linear_groups<14>,
    &acm_unpacker::fill_linear_groups<15>,
    &acm_unpacker::fill_linear_groups<16>,
    &acm_unpacker::fill_prefix_code<17>,    // 17: reach 1 with zero pairs
    &acm_unpacker::fill_prefix_code<18>,    // 18: reach 1
    &acm_unpacker::fill_group_code<19>,     // 19: three rows of reach 1 in 5 bits
    &acm_unpacker::fill_prefix_code<20>,    // 20: reach 2 with zero pairs
    &acm_unpacker::fill_prefix_code<21>,    // 21: reach 2
    &acm_unpacker::fill_group_code<22>,     // 22: three rows of reach 2 in 7 bits
    &acm_unpacker::fill_prefix_code<23>,    // 23: reach 3 with zero pairs
    &acm_unpacker::fill_prefix_code<24>,    // 24: reach 3
    &acm_unpacker::fill_invalid,            // 25
    &acm_unpacker::fill_prefix_code<26>,    // 26: reach 4 with zero pairs
    &acm_unpacker::fill_prefix_code<27>,    // 27: reach 4
    &acm_unpacker::fill_invalid,            // 28
    &acm_unpacker::fill_group_code<29>,     // 29: two rows of reach 5 in 7 bits
    &acm_unpacker::fill_invalid,            // 30
    &acm_unpacker::fill_invalid,            // 31
};

void acm_unpacker::read_block_header()
{
    uint32_t power = bits.take_bits(4);
    uint32_t step = bits.take_bits(16);
    uint32_t reach = 1u << power;
    // Products wrap in 16 bits, so the step acts as a signed 16-bit number.
    for (uint32_t i = 0; i < reach; ++i)
        amplitude_centre[i] = low_16_bits(i * step);
    for (uint32_t i = 1; i <= reach; ++i)
        amplitude_centre[-static_cast<std::ptrdiff_t>(i)] = low_16_bits(0u - i * step);
}

void acm_unpacker::copy_scratch_columns(int32_t* block, int group_first, int first, int count, int rows) const
{
    const std::ptrdiff_t column_values = subblocks;
    int32_t* __restrict row_at = block + first;
    const int32_t* first_column = scratch.get() + static_cast<std::ptrdiff_t>(first - group_first) * column_values;
    for (std::ptrdiff_t r = 0; r < rows; ++r, row_at += columns) {
        const int32_t* __restrict from = first_column + r;
        for (int j = 0; j < count; ++j)
            row_at[j] = from[j * column_values];
    }
}

void acm_unpacker::copy_scratch_group(int32_t* block, int group_first, int end, const int32_t* zeros, int zero_count, int rows) const
{
    int at = group_first;
    for (int z = 0; z <= zero_count; ++z) {
        int stop = z < zero_count ? zeros[z] : end;
        if (stop > at)
            copy_scratch_columns(block, group_first, at, stop - at, rows);
        at = stop + 1;
    }
}

void acm_unpacker::write_zero_columns(int32_t* block, int count, int rows) const
{
    const int32_t* zeros = zero_columns.get();
    int32_t* row_at = block;
    for (int r = 0; r < rows; ++r, row_at += columns)
        for (int z = 0; z < count; ++z)
            row_at[zeros[z]] = 0;
}

int acm_unpacker::unpack_block(int32_t* block)
{
    return unpack(block, subblocks, true);
}

int acm_unpacker::unpack_block_rows(int32_t* block, int rows)
{
    return unpack(block, rows, false);
}

// Flattened: the fill routines are inlined into the loop over the columns.
[[gnu::flatten]] int acm_unpacker::unpack(int32_t* block, int rows, bool fill_failed)
{
    read_block_header();

    // The table's entries as constants, one comparison each: the compiler makes a jump table of
    // them and inlines each routine here. A call through the member pointer cost about 10
    // instructions a column (the virtual-function test, the routine's entry and exit, the state
    // reloaded), which is 1.2 a sample at 8 rows.
    auto fill_column = [this]<std::size_t... codes>(std::index_sequence<codes...>, uint32_t code, int32_t* cell) {
        int filled = 0;
        (void)((code == codes && ((filled = (this->*std::integral_constant<fill_routine, fill_routines[codes]>::value)(cell)), true))
               || ...);
        return filled;
    };
    const int group = group_columns;
    row_stride = group > 0 ? 1 : columns;
    int32_t* zeros = zero_columns.get();
    int zero_count = 0;
    int group_zeros = 0; // the first of the zero columns of the current group
    for (int column = 0; column < columns; ++column) {
        uint32_t code = bits.take_bits(5);
        int in_group = column & (group - 1);
        if (in_group == 0)
            group_zeros = zero_count;
        if (code == 0) {
            // A zero column reads no bits: it is written with the others' rows once the block is whole.
            zeros[zero_count++] = column;
        } else {
            // A block of no rows has no cells, and its buffer may be null: no pointer is made past it.
            int32_t* cell = group > 0      ? scratch.get() + static_cast<std::ptrdiff_t>(in_group) * subblocks
                            : subblocks > 0 ? block + column
                                            : block;
            if (!fill_column(std::make_index_sequence<32>{}, code, cell)) {
                if (!fill_failed)
                    return 0;
                if (group > 0) // the group's columns before this one
                    copy_scratch_group(block, column - in_group, column, zeros + group_zeros, zero_count - group_zeros, rows);
                write_zero_columns(block, zero_count, rows);
                return 0;
            }
        }
        if (group > 0 && in_group == group - 1)
            copy_scratch_group(block, column - in_group, column + 1, zeros + group_zeros, zero_count - group_zeros, rows);
    }
    write_zero_columns(block, zero_count, rows);
    return 1;
}

// Each block reads the stream as unpack_block does, refill for refill, so that a failed read
// shows in the same block: a refill reads the stream when fewer than 8 bytes are at hand, also
// when it already holds the bits wanted. Each code's one row reads as the first row of its
// column routine: a zero pair on the last row writes that row only, and a group code gives its
// first digit.
int acm_unpacker::unpack_single_values(int16_t* values, int count, bool& invalid_code)
{
    assert(columns == 1 && subblocks == 1);
    int16_t* const amplitudes = amplitude_centre;
    for (int made = 0; made < count; ++made) {
        // Only a refill reads the stream, so only then can its read have failed.
        bool refilled = false;
        auto refill = [&](int n) {
            bits.refill(n);
            refilled = true;
        };
        auto take = [&](int n) {
            if (bits.count < n)
                refill(n);
            auto taken = static_cast<uint32_t>(bits.window & ((uint64_t{1} << n) - 1));
            bits.consume(n);
            return taken;
        };
        uint32_t power;
        uint32_t step;
        uint32_t code;
        if (bits.count >= 4 + 16 + 5) { // no take would refill
            const uint64_t head = bits.window;
            bits.consume(4 + 16 + 5);
            power = static_cast<uint32_t>(head & 15);
            step = static_cast<uint32_t>(head >> 4 & 0xffff);
            code = static_cast<uint32_t>(head >> 20 & 31);
        } else {
            power = take(4);
            step = take(16);
            code = take(5);
        }
        if (power == 0) {
            amplitudes[0] = 0;
            amplitudes[-1] = low_16_bits(0u - step);
        } else {
            const uint32_t reach = 1u << power;
            for (uint32_t i = 0; i < reach; ++i)
                amplitudes[i] = low_16_bits(i * step);
            for (uint32_t i = 1; i <= reach; ++i)
                amplitudes[-static_cast<std::ptrdiff_t>(i)] = low_16_bits(0u - i * step);
        }

        if (code == 0) { // the commonest: A[0], which every header sets to 0, and nothing read
            if (refilled && stream->error() != 0)
                return made;
            values[made] = 0;
            continue;
        }
        int16_t value = 0;
        auto prefixed = [&](const prefix_table& table, int max_bits) {
            refill(max_bits);
            const acm_prefix_entry& e = table[bits.window & 31];
            bits.consume(e.bits);
            return amplitudes[e.index];
        };
        switch (code) {
        case 17: value = prefixed(prefix_table_of<17>, prefix_max_bits_of<17>); break;
        case 18: value = prefixed(prefix_table_of<18>, prefix_max_bits_of<18>); break;
        case 19: value = amplitudes[triples_base3[take(5)][0]]; break;
        case 20: value = prefixed(prefix_table_of<20>, prefix_max_bits_of<20>); break;
        case 21: value = prefixed(prefix_table_of<21>, prefix_max_bits_of<21>); break;
        case 22: value = amplitudes[triples_base5[take(7)][0]]; break;
        case 23: value = prefixed(prefix_table_of<23>, prefix_max_bits_of<23>); break;
        case 24: value = prefixed(prefix_table_of<24>, prefix_max_bits_of<24>); break;
        case 26: value = prefixed(prefix_table_of<26>, prefix_max_bits_of<26>); break;
        case 27: value = prefixed(prefix_table_of<27>, prefix_max_bits_of<27>); break;
        case 29: value = amplitudes[pairs_base11[take(7)][0]]; break;
        default:
            if (code < 3 || code > 16) {
                invalid_code = true;
                return made;
            }
            refill(static_cast<int>(code));
            value = amplitudes[static_cast<std::ptrdiff_t>(take(static_cast<int>(code))) - (1 << (code - 1))];
            break;
        }
        if (refilled && stream->error() != 0)
            return made;
        values[made] = value;
    }
    return count;
}

int acm_unpacker::fill_invalid(int32_t*)
{
    return 0;
}

template <int code>
int acm_unpacker::fill_prefix_code(int32_t* cell)
{
    fill_prefixed<has_zero_pairs(code), prefix_max_bits_of<code>>(cell, prefix_table_of<code>.data());
    return 1;
}

template <int code>
int acm_unpacker::fill_group_code(int32_t* cell)
{
    if constexpr (code == 19)
        fill_grouped<5, 3>(cell, triples_base3.data());
    else if constexpr (code == 22)
        fill_grouped<7, 3>(cell, triples_base5.data());
    else
        fill_grouped<7, 2>(cell, pairs_base11.data());
    return 1;
}

int acm_unpacker::fill_zero_column(int32_t* cell)
{
    if (row_stride == 1) { // a scratch column, or the one column of levels 0
        if (subblocks > 0) // an empty block may lie at no address
            std::memset(cell, 0, static_cast<std::size_t>(subblocks) * sizeof *cell);
        return 1;
    }
    for (int row = 0; row < subblocks; ++row, cell += row_stride)
        *cell = 0;
    return 1;
}

// The next rows rows of a column, code bits each, value - 2^(code - 1) as the index; as many
// rows per refill as fit.
void acm_unpacker::fill_linear(int32_t* cell, int code, int rows_left)
{
    const int16_t* amplitudes = amplitude_centre - (1 << (code - 1));
    const uint64_t mask = (uint64_t{1} << code) - 1;
    const std::ptrdiff_t stride = row_stride;
    for (int row = 0; row < rows_left;) {
        bits.refill(code);
        int rows = bits.count / code;
        if (rows > rows_left - row)
            rows = rows_left - row;
        uint64_t window = bits.window;
        for (int i = 0; i < rows; ++i, cell += stride) {
            *cell = amplitudes[window & mask];
            window >>= code;
        }
        // rows * code can be 64 only behind the end of the file, where every bit is 0.
        int used = rows * code;
        bits.consume(used, used < 64 ? window : 0);
        row += rows;
    }
}

// A column of code bits per row: while 8 bytes are read ahead, a refill leaves 56 bits or more,
// so groups of 56 / code rows go without counting; the rest, and the rows near the end of the
// stream, go through fill_linear.
template <int code>
int acm_unpacker::fill_linear_groups(int32_t* cell)
{
    constexpr int group = 56 / code;
    constexpr uint64_t mask = (uint64_t{1} << code) - 1;
    const int16_t* amplitudes = amplitude_centre - (1 << (code - 1));
    const std::ptrdiff_t stride = row_stride;
    int row = 0;
    for (; subblocks - row >= group; row += group) {
        bits.refill(code);
        if (bits.count < group * code)
            break;
        uint64_t window = bits.window;
        for (int i = 0; i < group; ++i, cell += stride)
            *cell = amplitudes[window >> (i * code) & mask];
        bits.consume(group * code, window >> (group * code));
    }
    if (row < subblocks)
        fill_linear(cell, code, subblocks - row);
    return 1;
}

// Rows decoded through a table of 5-bit patterns. With zero pairs, a pattern writes its row and
// a 0 into the next, which the next pattern overwrites unless the pair took it; a pair on the
// last row writes that row only.
template <bool zero_pairs, int max_bits>
void acm_unpacker::fill_prefixed(int32_t* cell, const acm_prefix_entry* table)
{
    const int16_t* amplitudes = amplitude_centre;
    const std::ptrdiff_t stride = row_stride;
    const int last = zero_pairs ? subblocks - 1 : subblocks; // rows before it may write row + 1
    int row = 0;
    while (row < last) {
        bits.refill(max_bits);
        // Each pattern takes at most max_bits bits and advances at least one row.
        int limit = row + bits.count / max_bits;
        if (limit > last)
            limit = last;
        uint64_t window = bits.window;
        int used = 0;
        while (row < limit) {
            const acm_prefix_entry& e = table[window & 31];
            cell[0] = amplitudes[e.index];
            if constexpr (zero_pairs)
                cell[stride] = 0;
            window >>= e.bits;
            used += e.bits;
            row += e.rows;
            cell += zero_pairs ? e.rows * stride : stride;
        }
        bits.consume(used, window);
    }
    if (zero_pairs && row < subblocks) {
        // The last row: a zero pair there takes its bit and writes this row only.
        bits.refill(max_bits);
        const acm_prefix_entry& e = table[bits.window & 31];
        cell[0] = amplitudes[e.index];
        bits.consume(e.bits);
    }
}

// Groups of `group` rows in `bits` bits each; a last group cut short by the end of the column
// still takes its bits.
template <int bits_per_group, int group>
void acm_unpacker::fill_grouped(int32_t* cell, const std::array<int8_t, group>* digits)
{
    const int16_t* amplitudes = amplitude_centre;
    const std::ptrdiff_t stride = row_stride;
    constexpr uint64_t mask = (uint64_t{1} << bits_per_group) - 1;
    int groups_left = subblocks / group;
    while (groups_left > 0) {
        bits.refill(bits_per_group);
        int groups = bits.count / bits_per_group;
        if (groups > groups_left)
            groups = groups_left;
        uint64_t buffer = bits.window;
        for (int g = 0; g < groups; ++g) {
            const std::array<int8_t, group>& d = digits[buffer & mask];
            buffer >>= bits_per_group;
            for (int i = 0; i < group; ++i)
                cell[i * stride] = amplitudes[d[static_cast<std::size_t>(i)]];
            cell += group * stride;
        }
        bits.consume(groups * bits_per_group, buffer);
        groups_left -= groups;
    }
    int tail = subblocks % group;
    if (tail > 0) {
        const std::array<int8_t, group>& d = digits[bits.take_bits(bits_per_group)];
        for (int i = 0; i < tail; ++i)
            cell[i * stride] = amplitudes[d[static_cast<std::size_t>(i)]];
    }
}
