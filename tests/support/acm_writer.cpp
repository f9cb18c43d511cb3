// Writers of ACM bit streams for tests: bits least significant first, the 14-byte header,
// blocks whose columns are written under any fill code, and the values they unpack to.
#include "tests/support/acm_writer.h"

#include <stdexcept>

namespace {

constexpr uint32_t signature = 0x01032897;

// An empty column is within any range.
bool within(const std::vector<int>& column, int low, int high)
{
    for (int index : column)
        if (index < low || index > high)
            return false;
    return true;
}

// Position of index in a list of the indices that a prefix's two or three bits stand for.
template <std::size_t size>
uint32_t position_of(const int (&list)[size], int index)
{
    for (std::size_t u = 0; u < size; ++u)
        if (list[u] == index)
            return static_cast<uint32_t>(u);
    // Index 0 ends here too, since the lists below leave it out; callers handle zeros first.
    throw std::logic_error("index not in list");
}

// The order is the encoding: an index is written as its place in the list, so in reach2 the index
// -2 becomes 0 and 2 becomes 3. Zero is missing because it has bit patterns of its own.
constexpr int reach2[4] = {-2, -1, 1, 2};
constexpr int reach3_outer[4] = {-3, -2, 2, 3};
constexpr int reach4[8] = {-4, -3, -2, -1, 1, 2, 3, 4};

// The zero patterns of the codes with zero pairs: a single 0 bit for this row and the next
// when the next is 0 too or this is the last row, else the bits 1 0. Returns the rows taken.
std::size_t put_zero_with_pairs(acm_bit_writer& out, const std::vector<int>& column, std::size_t row)
{
    // The last-row test comes first, as there is no next row to look at. It also returns 2, which
    // takes the caller's row one past the end and still stops its loop.
    if (row + 1 == column.size() || column[row + 1] == 0) {
        out.put_bits(0, 1);
        return 2;
    }
    out.put_bits(1, 2);
    return 1;
}

// Groups of `digits` rows, each row index + offset as a digit of a base-`base` number in
// `group_bits` bits. Rows past the end of the column are padded with the digit of index 0.
void put_groups(acm_bit_writer& out, const std::vector<int>& column, int digits, int base,
                int offset, int group_bits)
{
    // With base 3 and offset 1 the rows 1, -1, 0 become the digits 2, 0, 1 and the code 2 + 0 * 3
    // + 1 * 9 = 11. The largest codes, 26 for three digits of base 3, 124 for three of base 5 and
    // 120 for two of base 11, fit their 5, 7 and 7 bits.
    for (std::size_t row = 0; row < column.size(); row += static_cast<std::size_t>(digits)) {
        uint32_t code = 0;
        uint32_t weight = 1;
        for (int d = 0; d < digits; ++d, weight *= static_cast<uint32_t>(base)) {
            std::size_t r = row + static_cast<std::size_t>(d);
            int digit = (r < column.size() ? column[r] : 0) + offset;
            code += static_cast<uint32_t>(digit) * weight;
        }
        out.put_bits(code, group_bits);
    }
}

} // namespace

void acm_bit_writer::put_bits(uint32_t value, int n)
{
    // The bit count carries over between calls, so values need not start on a byte. On an empty
    // writer, 5 in 3 bits gives the byte 0x05; 3 in 2 bits then fills bits 3 and 4 and makes it
    // 0x1d.
    for (int i = 0; i < n; ++i, ++bits) {
        if (bits % 8 == 0)
            out.push_back(0);
        out.back() = static_cast<unsigned char>(out.back() | ((value >> i & 1u) << (bits % 8)));
    }
}

// One entry for each index from -32768 to 32767, stored at index + 32768.
acm_amplitude_model::acm_amplitude_model() : table(65536, 0) {}

// Only the indices from -2^power to 2^power - 1 are rewritten; the others keep what earlier blocks
// left there. A power above 15 would run outside the table.
void acm_amplitude_model::apply_header(int power, uint32_t step)
{
    int64_t reach = int64_t{1} << power;
    for (int64_t i = -reach; i < reach; ++i) {
        // Unsigned arithmetic lets the product wrap, and its low 16 bits are then read as signed:
        // index 20000 with step 2 gives 40000, stored as -25536.
        uint32_t product = static_cast<uint32_t>(i) * step;
        table[static_cast<std::size_t>(i + 32768)] = static_cast<int16_t>(static_cast<uint16_t>(product & 0xffff));
    }
}

int32_t acm_amplitude_model::value(int index) const
{
    return table[static_cast<std::size_t>(index + 32768)];
}

bool acm_fill_code_is_valid(int code)
{
    return code == 0 || (code >= 3 && code <= 24) || code == 26 || code == 27 || code == 29;
}

acm_index_range acm_code_range(int code)
{
    if (code >= 3 && code <= 16)
        return {-(1 << (code - 1)), (1 << (code - 1)) - 1};
    // The comparisons rely on the codes being ordered by reach. An invalid code gets a range as
    // well, so validity is checked separately.
    int reach = code == 0 ? 0
        : code <= 19      ? 1
        : code <= 22      ? 2
        : code <= 24      ? 3
        : code <= 27      ? 4
                          : 5;
    return {-reach, reach};
}

// Both checks come before the first bit is put, so a refused column leaves the writer as it was.
bool write_acm_column(acm_bit_writer& out, int code, const std::vector<int>& column)
{
    if (!acm_fill_code_is_valid(code))
        return false;
    acm_index_range range = acm_code_range(code);
    if (!within(column, range.low, range.high))
        return false;
    if (code == 0)
        return true;
    if (code <= 16) {
        // Subtracting the low end makes every value non-negative: under code 3 the indices -4 to 3
        // are written as 0 to 7.
        for (int index : column)
            out.put_bits(static_cast<uint32_t>(index - range.low), code);
        return true;
    }
    switch (code) {
    case 19:
        put_groups(out, column, 3, 3, 1, 5);
        return true;
    case 22:
        put_groups(out, column, 3, 5, 2, 7);
        return true;
    case 29:
        put_groups(out, column, 2, 11, 5, 7);
        return true;
    default:
        break;
    }
    // With zero pairs a lone zero already takes the bits 1 0, so other indices must start with 1
    // 1. In the remaining codes zero is a single 0 bit and a leading 1 is enough.
    bool zero_pairs = code == 17 || code == 20 || code == 23 || code == 26;
    for (std::size_t row = 0; row < column.size();) {
        int index = column[row];
        if (index == 0 && zero_pairs) {
            row += put_zero_with_pairs(out, column, row);
            continue;
        }
        if (index == 0) {
            out.put_bits(0, 1);
            ++row;
            continue;
        }
        uint32_t sign = index > 0 ? 1u : 0u;
        switch (code) {
        case 17: out.put_bits(3u | sign << 2, 3); break;            // 1 1 s
        case 18: out.put_bits(1u | sign << 1, 2); break;            // 1 s
        case 20: out.put_bits(3u | position_of(reach2, index) << 2, 4); break; // 1 1 x y
        case 21: out.put_bits(1u | position_of(reach2, index) << 1, 3); break; // 1 x y
        case 23:
            // The bit after the prefix separates 1 and -1 from the outer indices, which need two
            // bits more instead of one.
            if (index == 1 || index == -1)
                out.put_bits(3u | sign << 3, 4);                    // 1 1 0 s
            else
                out.put_bits(7u | position_of(reach3_outer, index) << 3, 5); // 1 1 1 x y
            break;
        case 24:
            if (index == 1 || index == -1)
                out.put_bits(1u | sign << 2, 3);                    // 1 0 s
            else
                out.put_bits(3u | position_of(reach3_outer, index) << 2, 4); // 1 1 x y
            break;
        case 26: out.put_bits(3u | position_of(reach4, index) << 2, 5); break; // 1 1 x y z
        case 27: out.put_bits(1u | position_of(reach4, index) << 1, 4); break; // 1 x y z
        default: return false;
        }
        ++row;
    }
    return true;
}

acm_stream_writer::acm_stream_writer(int levels_, int subblocks_)
    : levels(levels_), subblocks(subblocks_), columns(1 << levels_) {}

void acm_stream_writer::header(int32_t sample_count, uint16_t channels, uint16_t sample_rate)
{
    if (bits.bit_count() != 0)
        throw std::logic_error("the header comes first");
    bytes head;
    put_le32(head, signature);
    put_le32(head, static_cast<uint32_t>(sample_count));
    put_le16(head, channels);
    put_le16(head, sample_rate);
    // Levels take the low 4 bits and subblocks the 12 above: 3 levels and 16 subblocks give 0x103.
    put_le16(head, static_cast<uint32_t>(levels) | static_cast<uint32_t>(subblocks) << 4);
    for (unsigned char byte : head)
        bits.put_bits(byte, 8);
}

// Indices come row by row, but the stream holds whole columns. Columns beyond the end of codes get
// their code chosen automatically.
std::vector<int32_t> acm_stream_writer::block(int power, uint32_t step, const std::vector<int>& indices,
                                              const std::vector<int>& codes)
{
    std::size_t rows = static_cast<std::size_t>(subblocks);
    std::size_t width = static_cast<std::size_t>(columns);
    if (indices.size() != rows * width)
        throw std::invalid_argument("indices must hold subblocks * columns values");
    bits.put_bits(static_cast<uint32_t>(power), 4);
    bits.put_bits(step, 16);
    // The table lives on from block to block and must be updated before any value is looked up
    // below.
    amplitudes.apply_header(power, step);

    std::vector<int32_t> values(indices.size(), 0);
    for (std::size_t c = 0; c < width; ++c) {
        std::vector<int> column(rows);
        for (std::size_t r = 0; r < rows; ++r)
            column[r] = indices[r * width + c];
        int code = c < codes.size() ? codes[c] : acm_auto_code;
        if (code == acm_auto_code) {
            int64_t best_bits = -1;
            // Each candidate is written to a scratch writer and the shortest wins; on a tie the
            // lowest code stays. An all-zero column takes code 0, which needs no bits.
            for (int candidate = 0; candidate < 32; ++candidate) {
                acm_bit_writer trial;
                if (acm_fill_code_is_valid(candidate) && write_acm_column(trial, candidate, column)
                    && (best_bits < 0 || trial.bit_count() < best_bits)) {
                    best_bits = trial.bit_count();
                    code = candidate;
                }
            }
            if (code == acm_auto_code)
                throw std::invalid_argument("no fill code can write the column");
        }
        bits.put_bits(static_cast<uint32_t>(code), 5);
        // An invalid code is written and ends the block there, with this column and the later ones
        // left at zero.
        if (!acm_fill_code_is_valid(code))
            return values;
        if (!write_acm_column(bits, code, column))
            throw std::invalid_argument("the fill code cannot write the column");
        for (std::size_t r = 0; r < rows; ++r)
            values[r * width + c] = amplitudes.value(column[r]);
    }
    return values;
}

std::vector<int32_t> acm_stream_writer::zero_block()
{
    // Power 0 still rewrites the table entries of -1 and 0, both to zero. With 8 columns the block
    // takes 4 + 16 + 8 * 5 = 60 bits.
    return block(0, 0, std::vector<int>(static_cast<std::size_t>(subblocks) * static_cast<std::size_t>(columns), 0),
                 std::vector<int>(static_cast<std::size_t>(columns), 0));
}
