// Reader of ACM files: the 14-byte header, then a bit stream of blocks that are unpacked and
// reconstructed into samples one block at a time.
#include "formats/acm_file.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "sound/diagnostics.h"
#include "platform/little_endian.h"
#include "sound/messages.h"

namespace {

// Offsets in the 14-byte header.
constexpr int header_signature = 0;
constexpr int header_sample_count = 4;
constexpr int header_channels = 8;
constexpr int header_sample_rate = 10;
constexpr int header_block_shape = 12;

// The read-ahead of the bit stream: a block is a few bits a sample, so a small one reads as fast
// as the larger one of the raw readers and keeps the memory low.
constexpr std::size_t acm_read_bytes = 64 * 1024;

} // namespace

acm_file::acm_file(const char* path, diagnostics& channel) : sound_file(path, channel)
{
    declared.type = "ACM";
}

acm_file::~acm_file()
{
    block.reset();
    unpacker.reset();
    filter.reset();
}

int acm_file::open(int report_errors)
{
    // A socket cannot be opened by name for reading. It is refused as every reader refuses it,
    // for its size, rather than with the system's word for a failed open of a device.
    file_kind kind = file_kind::regular;
    if (look_at_path(path.get(), kind) && kind == file_kind::socket) {
        if (report_errors)
            diag.error(messages::unknown_size, path.get());
        return 0;
    }
    if (!stream.open(path.get(), acm_read_bytes))
        return fail_open_with(report_errors, errno);
    unsigned char header[acm_header_size];
    if (stream.read(header, sizeof header) != sizeof header || get_le32(header + header_signature) != acm_signature)
        return fail_open(report_errors, messages::not_acm);
    auto count = static_cast<int32_t>(get_le32(header + header_sample_count));
    declared.has_format = true;
    declared.channels = get_le16(header + header_channels);
    declared.sample_rate = get_le16(header + header_sample_rate);
    uint16_t shape = get_le16(header + header_block_shape);
    levels = shape & 0x0f;
    subblocks = shape >> 4;
    block_size = subblocks << levels;

    // A negative count, or a count above 0 that blocks of no values could never deliver.
    if (count < 0 || (count > 0 && subblocks == 0))
        return fail_open(report_errors, messages::unsupported_acm);
    declared.length = count;
    remaining = count;
    samples_to_unpack = count;

    // The header is valid: from here on a failure is the memory's, not the file's, and no other
    // reader may take the file.
    block = allocate_array<int32_t>(static_cast<std::size_t>(block_size));
    if (!block)
        return fail_open_with(report_errors, ENOMEM);
    unpacker.reset(new (std::nothrow) acm_unpacker(stream, levels, subblocks));
    if (!unpacker || !unpacker->allocate_table())
        return fail_open_with(report_errors, ENOMEM);
    filter.reset(new (std::nothrow) acm_subband_filter(levels));
    if (!filter || !filter->allocate_state())
        return fail_open_with(report_errors, ENOMEM);
    return 1;
}

int acm_file::refill_block()
{
    // Only the rows that hold samples still to come: the last block of a file may be delivered in
    // part, and a block that fails is dropped, so that neither its zero columns nor the rows
    // behind the last sample cost anything. A pass of the filter needs of the rows above only
    // their carried pairs, so the first rows come out the same; the pairs that the block leaves
    // are wanted by no later block.
    const int columns = 1 << levels;
    int rows = subblocks;
    if (samples_to_unpack < block_size)
        rows = static_cast<int>((samples_to_unpack + columns - 1) / columns);
    int unpacked = unpacker->unpack_block_rows(block.get(), rows);
    if (stream.error() != 0) {
        fail_reading();
        return 0;
    }
    // A code that straddles the end of the file meets the end first.
    if (unpacker->bits.past_end())
        warn_once(warned_ends_early, messages::ends_early);
    if (!unpacked) {
        warn_once(warned_invalid_code, messages::invalid_fill_code);
        dropped_samples = true;
        return 0;
    }
    filter->reconstruct(block.get(), rows);
    block_position = 0;
    block_available = samples_to_unpack < block_size ? static_cast<int>(samples_to_unpack) : block_size;
    samples_to_unpack -= block_available;
    return 1;
}

int acm_file::read_samples(int16_t* buffer, int count)
{
    int delivered = 0;
    if (block_size == 1 && block_available == 0 && count > 0 && samples_to_unpack > 0) {
        // Blocks of one value (levels 0, one row): the filter and the shift leave each value as
        // it is, so the values are unpacked straight into the buffer, without a refill each.
        int wanted = samples_to_unpack < count ? static_cast<int>(samples_to_unpack) : count;
        bool invalid_code = false;
        delivered = unpacker->unpack_single_values(buffer, wanted, invalid_code);
        samples_to_unpack -= delivered;
        remaining -= delivered;
        if (delivered > 0)
            block[0] = buffer[delivered - 1];
        if (stream.error() != 0) {
            fail_reading();
        } else {
            if (unpacker->bits.past_end())
                warn_once(warned_ends_early, messages::ends_early);
            if (invalid_code) {
                warn_once(warned_invalid_code, messages::invalid_fill_code);
                dropped_samples = true;
            }
        }
        if (delivered < count)
            std::memset(buffer + delivered, 0, static_cast<std::size_t>(count - delivered) * sizeof(int16_t));
        return delivered;
    }
    while (delivered < count) {
        if (block_available == 0) {
            if (samples_to_unpack <= 0 || !refill_block())
                break;
        }
        int n = count - delivered < block_available ? count - delivered : block_available;
        const int32_t* __restrict from = block.get() + block_position;
        int16_t* __restrict to = buffer + delivered;
        const int shift = levels;
        // Arithmetic shift, then the low 16 bits: nothing is clamped.
        for (int i = 0; i < n; ++i)
            to[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(from[i] >> shift) & 0xffff));
        block_position += n;
        block_available -= n;
        remaining -= n;
        delivered += n;
    }
    if (delivered < count)
        std::memset(buffer + delivered, 0, static_cast<std::size_t>(count - delivered) * sizeof(int16_t));
    return delivered;
}
