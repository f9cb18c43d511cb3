// Reads the ACM bit stream and unpacks it, one block per call, into amplitude values.
#include "acm/acm_unpacker.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// One row pattern of a prefix-coded column, looked up by the stream's next 5 bits.
struct acm_prefix_entry {
    int8_t index; // amplitude index of the row
    uint8_t bits; // bits the pattern takes
    uint8_t rows; // 1, or 2 for the single 0 bit of a zero pair
};

namespace {

constexpr int amplitude_entries = 65536;
constexpr int amplitude_zero = 32768; // array position of amplitude index 0

// Bytes asked of the file at a time, and the room before them for the bytes left over.
constexpr std::size_t read_size = 64 * 1024;
constexpr std::size_t page = 4096;
constexpr std::size_t carry_room = 8;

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

// The pattern that starts with the 5 bits b (bit 0 first) under a prefix code.
constexpr acm_prefix_entry prefix_pattern(int code, uint32_t b)
{
    bool pairs = code == 17 || code == 20 || code == 23 || code == 26;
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

consteval prefix_table make_prefix_table(int code)
{
    prefix_table table{};
    for (uint32_t b = 0; b < 32; ++b)
        table[b] = prefix_pattern(code, b);
    return table;
}

constexpr prefix_table code17 = make_prefix_table(17);
constexpr prefix_table code18 = make_prefix_table(18);
constexpr prefix_table code20 = make_prefix_table(20);
constexpr prefix_table code21 = make_prefix_table(21);
constexpr prefix_table code23 = make_prefix_table(23);
constexpr prefix_table code24 = make_prefix_table(24);
constexpr prefix_table code26 = make_prefix_table(26);
constexpr prefix_table code27 = make_prefix_table(27);
static_assert(code17[0b000].rows == 2 && code17[0b001].bits == 2 && code17[0b111].index == 1);
static_assert(code23[0b00011].index == -1 && code23[0b11111].index == 3 && code23[0b10111].index == 2);
static_assert(code27[0b0001].index == -4 && code27[0b1111].index == 4 && code27[0b1001].index == 1);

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

acm_unpacker::acm_unpacker(std::FILE* stream, int levels_, int subblocks_)
    : levels(levels_), subblocks(subblocks_), file(stream), columns(1 << levels_) {}

acm_unpacker::~acm_unpacker() = default;

int acm_unpacker::allocate_table()
{
    // Entries that no block header has written yet read as 0.
    amplitude_table.reset(new (std::nothrow) int16_t[amplitude_entries]());
    read_ahead.reset(new (std::nothrow) unsigned char[carry_room + page + read_size]);
    if (!amplitude_table || !read_ahead) {
        amplitude_table.reset();
        read_ahead.reset();
        return 0;
    }
    amplitude_centre = amplitude_table.get() + amplitude_zero;
    return 1;
}

// Moves the bytes not yet taken in front of read_target and reads the next bytes behind them.
void acm_unpacker::fetch()
{
    if (!read_target) {
        // The first read: place the target at the file position's offset within a page, so
        // that the kernel copies whole pages to page-aligned addresses.
        long position = std::ftell(file);
        auto base = reinterpret_cast<std::uintptr_t>(read_ahead.get() + carry_room);
        std::uintptr_t offset = (static_cast<std::uintptr_t>(position < 0 ? 0 : position) - base) % page;
        read_target = read_ahead.get() + carry_room + offset;
        next_byte = end_byte = read_target;
    }
    auto left = static_cast<std::size_t>(end_byte - next_byte);
    assert(left <= carry_room);
    unsigned char* start = read_target - left;
    std::memmove(start, next_byte, left);
    std::size_t got = std::fread(read_target, 1, read_size, file);
    // A short read is the end of the file or an error: what follows counts as 0 bits.
    stream_ended = got < read_size;
    next_byte = start;
    end_byte = read_target + got;
}

void acm_unpacker::refill_slowly(int need)
{
    assert(need >= 1 && need <= 57);
    if (!stream_ended && end_byte - next_byte < 8)
        fetch();
    if (end_byte - next_byte >= 8) {
        refill(need);
        return;
    }
    while (bit_count <= 56 && next_byte < end_byte) {
        bit_buffer |= static_cast<uint64_t>(*next_byte++) << bit_count;
        bit_count += 8;
    }
    // Behind the end of the file: zero bits, as many as are wanted. Every byte read is counted,
    // so the bits above bit_count are 0.
    if (bit_count < need)
        bit_count = 64;
}

uint32_t acm_unpacker::take_bits(int n)
{
    assert(n >= 1 && n <= 16);
    if (bit_count < n)
        refill(n);
    auto value = static_cast<uint32_t>(bit_buffer & ((uint64_t{1} << n) - 1));
    bit_buffer >>= n;
    bit_count -= n;
    return value;
}

int acm_unpacker::unpack_block(int32_t* block)
{
    output_block = block;
    uint32_t power = take_bits(4);
    uint32_t step = take_bits(16);
    uint32_t reach = 1u << power;
    // Products wrap in 16 bits, so the step acts as a signed 16-bit number.
    for (uint32_t i = 0; i < reach; ++i)
        amplitude_centre[i] = low_16_bits(i * step);
    for (uint32_t i = 1; i <= reach; ++i)
        amplitude_centre[-static_cast<std::ptrdiff_t>(i)] = low_16_bits(0u - i * step);

    for (int column = 0; column < columns; ++column) {
        int code = static_cast<int>(take_bits(5));
        int32_t* cell = block + column;
        switch (code) {
        case 0:
            fill_zero_column(cell);
            break;
        case 17:
            fill_prefixed<true, 3>(cell, code17.data());
            break;
        case 18:
            fill_prefixed<false, 2>(cell, code18.data());
            break;
        case 19:
            fill_grouped<5, 3>(cell, reinterpret_cast<const int8_t(*)[3]>(triples_base3.data()));
            break;
        case 20:
            fill_prefixed<true, 4>(cell, code20.data());
            break;
        case 21:
            fill_prefixed<false, 3>(cell, code21.data());
            break;
        case 22:
            fill_grouped<7, 3>(cell, reinterpret_cast<const int8_t(*)[3]>(triples_base5.data()));
            break;
        case 23:
            fill_prefixed<true, 5>(cell, code23.data());
            break;
        case 24:
            fill_prefixed<false, 4>(cell, code24.data());
            break;
        case 26:
            fill_prefixed<true, 5>(cell, code26.data());
            break;
        case 27:
            fill_prefixed<false, 4>(cell, code27.data());
            break;
        case 29:
            fill_grouped<7, 2>(cell, reinterpret_cast<const int8_t(*)[2]>(pairs_base11.data()));
            break;
        case 1:
        case 2:
        case 25:
        case 28:
        case 30:
        case 31:
            return 0;
        case 3:
            fill_linear_groups<3>(cell);
            break;
        case 4:
            fill_linear_groups<4>(cell);
            break;
        case 5:
            fill_linear_groups<5>(cell);
            break;
        case 6:
            fill_linear_groups<6>(cell);
            break;
        case 7:
            fill_linear_groups<7>(cell);
            break;
        case 8:
            fill_linear_groups<8>(cell);
            break;
        case 9:
            fill_linear_groups<9>(cell);
            break;
        case 10:
            fill_linear_groups<10>(cell);
            break;
        case 11:
            fill_linear_groups<11>(cell);
            break;
        case 12:
            fill_linear_groups<12>(cell);
            break;
        case 13:
            fill_linear_groups<13>(cell);
            break;
        case 14:
            fill_linear_groups<14>(cell);
            break;
        case 15:
            fill_linear_groups<15>(cell);
            break;
        case 16:
            fill_linear_groups<16>(cell);
            break;
        }
    }
    return 1;
}

void acm_unpacker::fill_zero_column(int32_t* cell)
{
    for (int row = 0; row < subblocks; ++row, cell += columns)
        *cell = 0;
}

// The next rows rows of a column, code bits each, value - 2^(code - 1) as the index; as many
// rows per refill as fit.
void acm_unpacker::fill_linear(int32_t* cell, int code, int rows_left)
{
    const int16_t* amplitudes = amplitude_centre - (1 << (code - 1));
    const uint64_t mask = (uint64_t{1} << code) - 1;
    const std::ptrdiff_t stride = columns;
    for (int row = 0; row < rows_left;) {
        refill(code);
        int rows = bit_count / code;
        if (rows > rows_left - row)
            rows = rows_left - row;
        uint64_t bits = bit_buffer;
        for (int i = 0; i < rows; ++i, cell += stride) {
            *cell = amplitudes[bits & mask];
            bits >>= code;
        }
        // rows * code can be 64 only behind the end of the file, where every bit is 0.
        int used = rows * code;
        bit_buffer = used < 64 ? bits : 0;
        bit_count -= used;
        row += rows;
    }
}

// A column of code bits per row: while 8 bytes are read ahead, a refill leaves 56 bits or more,
// so groups of 56 / code rows go without counting; the rest, and the rows near the end of the
// stream, go through fill_linear.
template <int code>
void acm_unpacker::fill_linear_groups(int32_t* cell)
{
    constexpr int group = 56 / code;
    constexpr uint64_t mask = (uint64_t{1} << code) - 1;
    const int16_t* amplitudes = amplitude_centre - (1 << (code - 1));
    const std::ptrdiff_t stride = columns;
    int row = 0;
    for (; subblocks - row >= group; row += group) {
        refill(code);
        if (bit_count < group * code)
            break;
        uint64_t bits = bit_buffer;
        for (int i = 0; i < group; ++i, cell += stride)
            *cell = amplitudes[bits >> (i * code) & mask];
        bit_buffer = bits >> (group * code);
        bit_count -= group * code;
    }
    if (row < subblocks)
        fill_linear(cell, code, subblocks - row);
}

// Rows decoded through a table of 5-bit patterns. With zero pairs, a pattern writes its row and
// a 0 into the next, which the next pattern overwrites unless the pair took it; a pair on the
// last row writes that row only.
template <bool zero_pairs, int max_bits>
void acm_unpacker::fill_prefixed(int32_t* cell, const acm_prefix_entry* table)
{
    const int16_t* amplitudes = amplitude_centre;
    const std::ptrdiff_t stride = columns;
    const int last = zero_pairs ? subblocks - 1 : subblocks; // rows before it may write row + 1
    int row = 0;
    while (row < last) {
        refill(max_bits);
        // Each pattern takes at most max_bits bits and advances at least one row.
        int limit = row + bit_count / max_bits;
        if (limit > last)
            limit = last;
        uint64_t bits = bit_buffer;
        int count = bit_count;
        while (row < limit) {
            const acm_prefix_entry& e = table[bits & 31];
            cell[0] = amplitudes[e.index];
            if constexpr (zero_pairs)
                cell[stride] = 0;
            bits >>= e.bits;
            count -= e.bits;
            row += e.rows;
            cell += zero_pairs ? e.rows * stride : stride;
        }
        bit_buffer = bits;
        bit_count = count;
    }
    if (zero_pairs && row < subblocks) {
        // The last row: a zero pair there takes its bit and writes this row only.
        refill(max_bits);
        const acm_prefix_entry& e = table[bit_buffer & 31];
        cell[0] = amplitudes[e.index];
        bit_buffer >>= e.bits;
        bit_count -= e.bits;
    }
}

// Groups of `group` rows in `bits` bits each; a last group cut short by the end of the column
// still takes its bits.
template <int bits, int group>
void acm_unpacker::fill_grouped(int32_t* cell, const int8_t (*digits)[group])
{
    const int16_t* amplitudes = amplitude_centre;
    const std::ptrdiff_t stride = columns;
    constexpr uint64_t mask = (uint64_t{1} << bits) - 1;
    int groups_left = subblocks / group;
    while (groups_left > 0) {
        refill(bits);
        int groups = bit_count / bits;
        if (groups > groups_left)
            groups = groups_left;
        uint64_t buffer = bit_buffer;
        for (int g = 0; g < groups; ++g) {
            const int8_t* d = digits[buffer & mask];
            buffer >>= bits;
            for (int i = 0; i < group; ++i)
                cell[i * stride] = amplitudes[d[i]];
            cell += group * stride;
        }
        bit_buffer = buffer;
        bit_count -= groups * bits;
        groups_left -= groups;
    }
    int tail = subblocks % group;
    if (tail > 0) {
        const int8_t* d = digits[take_bits(bits)];
        for (int i = 0; i < tail; ++i)
            cell[i * stride] = amplitudes[d[i]];
    }
}
