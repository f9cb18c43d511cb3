// Reader of RIFF WAVE files (and RF64, their form with 64-bit sizes): the chunk walk, the fmt
// fields and samples wider than 16 bits.
#include "formats/wav_file.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "formats/wide_samples.h"
#include "platform/little_endian.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"

namespace {

constexpr uint32_t max_fmt_size = 40;    // bytes past these in an fmt body are skipped
constexpr int fmt_format_tag = 0;        // offsets in the fmt body
constexpr int fmt_channels = 2;
constexpr int fmt_sample_rate = 4;
constexpr int fmt_block_align = 12;
constexpr int fmt_bits_per_sample = 14;
constexpr int fmt_sub_format = 24;       // extensible layout: the first two bytes of its GUID
constexpr uint16_t format_pcm = 1;
constexpr uint16_t format_float = 3;
constexpr uint16_t format_extensible = 0xfffe;

// Data sizes that writers leave when they cannot seek back to the header: the data runs to the
// end of the file.
constexpr uint32_t placeholder_sizes[] = {0xffffffff, 0x7fffffff, 0x7ffff000};

// The ds64 chunk that opens an RF64 (or BW64) file: the 64-bit sizes of the form, of the data and
// the sample count, then a table of entries, each a chunk identifier and its 64-bit size.
constexpr uint32_t ds64_fixed_size = 28;   // the body up to the table
constexpr int ds64_data_size = 8;          // offsets in the ds64 body
constexpr int ds64_table_length = 24;
constexpr uint32_t ds64_entry_size = 12;
constexpr int ds64_entry_chunk_size = 4;   // in an entry, behind the identifier
constexpr int max_ds64_entries = 16;       // entries kept; any behind them are skipped
// The 32-bit size of a chunk whose size the ds64 chunk holds.
constexpr uint32_t size_in_ds64 = 0xffffffff;
// The ds64 data size of a writer that cannot seek back: the data runs to the end of the file.
constexpr uint64_t ds64_placeholder = UINT64_MAX;

// What the ds64 chunk says: the data's size and the sizes of the chunks listed in its table.
struct ds64_sizes {
    uint64_t data = 0;
    int entries = 0;
    unsigned char ids[max_ds64_entries][4] = {};
    uint64_t sizes[max_ds64_entries] = {};

    // The size of a chunk id whose 32-bit size is size_in_ds64: the table's, where it lists id,
    // else the 32-bit size as it stands.
    uint64_t chunk_size(const unsigned char* id) const
    {
        for (int i = 0; i < entries; ++i)
            if (std::memcmp(ids[i], id, 4) == 0)
                return sizes[i];
        return size_in_ds64;
    }
};

bool is_id(const unsigned char* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// The chunks before the data that are read exactly as the walk takes them, from the system; the
// walk reads ahead behind them. A file of a few chunks then reads its samples only once the
// reads of samples ask for them, at the length that the file has then (a file cut short while
// it is compared ends early where the cut is), while a run of many small chunks costs no system
// call for each.
constexpr int exact_chunks = 16;

// Before a look at the next n bytes (at most keep_room) when ahead is set: where fewer are read
// ahead, reads ahead as far as the buffer takes. The stream still ends and fails where reads of
// exactly the bytes taken would (see read_ahead).
void look_ahead(input_stream& in, std::size_t n, bool ahead)
{
    if (ahead && in.available() < n)
        in.read_ahead();
}

// Reads an 8-byte chunk header. A header that the file ends inside matches no identifier.
bool read_chunk_header(input_stream& in, unsigned char* id, uint32_t& size, bool ahead)
{
    look_ahead(in, 8, ahead);
    const unsigned char* header = in.data();
    unsigned char copy[8];
    if (in.available() >= 8) {
        in.advance(8);
    } else {
        if (in.read(copy, sizeof copy) != sizeof copy)
            return false;
        header = copy;
    }
    std::memcpy(id, header, 4);
    size = get_le32(header + 4);
    return true;
}

// Whether the four bytes at the stream's position read id; nothing is taken, and no more is
// read than those four bytes.
bool next_reads(input_stream& in, const char* id, bool ahead)
{
    look_ahead(in, 4, ahead);
    if (in.available() < 4)
        in.refill(static_cast<int64_t>(4 - in.available()));
    return in.available() >= 4 && is_id(in.data(), id);
}

// Reads the ds64 chunk, which must stand first, into sizes and leaves the stream behind it (and
// its pad byte). 0 when it is missing, shorter than its fields or than its table, or the file
// ends inside it.
bool read_ds64(input_stream& in, ds64_sizes& sizes)
{
    unsigned char id[4];
    uint32_t size = 0;
    if (!read_chunk_header(in, id, size, false) || !is_id(id, "ds64") || size < ds64_fixed_size)
        return false;
    unsigned char fixed[ds64_fixed_size];
    if (in.read(fixed, sizeof fixed) != sizeof fixed)
        return false;
    sizes.data = get_le64(fixed + ds64_data_size);
    uint32_t listed = get_le32(fixed + ds64_table_length);
    if (listed > (size - ds64_fixed_size) / ds64_entry_size)
        return false;
    sizes.entries = listed < max_ds64_entries ? static_cast<int>(listed) : max_ds64_entries;
    for (int i = 0; i < sizes.entries; ++i) {
        unsigned char entry[ds64_entry_size];
        if (in.read(entry, sizeof entry) != sizeof entry)
            return false;
        std::memcpy(sizes.ids[i], entry, 4);
        sizes.sizes[i] = get_le64(entry + ds64_entry_chunk_size);
    }
    uint32_t rest = size - ds64_fixed_size - static_cast<uint32_t>(sizes.entries) * ds64_entry_size;
    return in.skip(rest + size % 2) && in.error() == 0;
}

// A float sample at 16 bits: times 32768, rounded to nearest with ties to even, clipped; NaN 0.
int16_t float_to_16(double value)
{
    if (std::isnan(value))
        return 0;
    double scaled = value * 32768.0;
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32768.0)
        return -32768;
    return static_cast<int16_t>(std::nearbyint(scaled));
}

} // namespace

wav_file::wav_file(const char* path, diagnostics& channel) : raw_file(path, 16, channel)
{
    declared.type = "WAV";
}

int wav_file::open(int report_errors)
{
    if (!raw_file::open(report_errors))
        return 0;
    input_stream& in = stream;

    // A read error on the way is reported as such, in place of the message of the check.
    unsigned char riff[12];
    if (in.read(riff, sizeof riff) != sizeof riff || !is_id(riff + 8, "WAVE"))
        return fail_open(report_errors, messages::not_wav);
    // RF64, and BW64 (the same layout), for files whose sizes pass 32 bits.
    const bool wide_sizes = is_id(riff, "RF64") || is_id(riff, "BW64");
    if (!wide_sizes && !is_id(riff, "RIFF"))
        return fail_open(report_errors, messages::not_wav);
    // From here on the file is a WAV file: a failure says "Unsupported WAV format" in every case.
    format_refused = true;
    ds64_sizes sizes;
    if (wide_sizes) {
        declared.type = "RF64";
        if (!read_ds64(in, sizes))
            return fail_open(report_errors, messages::unsupported_wav, true);
    }

    // Every chunk up to the data chunk: the fmt chunk is read, any other skipped.
    unsigned char fmt[max_fmt_size] = {};
    bool have_fmt = false;
    unsigned char id[4];
    uint32_t size = 0;
    for (int chunks = 0;; ++chunks) {
        const bool ahead = chunks >= exact_chunks;
        if (!read_chunk_header(in, id, size, ahead))
            return fail_open(report_errors, messages::unsupported_wav, true);
        if (is_id(id, "data"))
            break;
        const uint64_t chunk_size = wide_sizes && size == size_in_ds64 ? sizes.chunk_size(id) : size;
        uint64_t skipped = chunk_size;
        if (is_id(id, "fmt ")) {
            // Fields that the body lacks read as 0.
            std::memset(fmt, 0, sizeof fmt);
            auto taken = static_cast<uint32_t>(chunk_size < max_fmt_size ? chunk_size : max_fmt_size);
            in.read(fmt, taken);
            skipped = chunk_size - taken;
            have_fmt = true;
        }
        if (skipped <= in.available())
            in.advance(static_cast<std::size_t>(skipped));
        else if (!in.skip(skipped))
            return fail_open(report_errors, messages::unsupported_wav, true);
        // The pad byte behind an odd size, which some writers leave out before "fact" or "data".
        if (chunk_size % 2 != 0 && !next_reads(in, "fact", ahead) && !next_reads(in, "data", ahead) && !in.skip(1))
            return fail_open(report_errors, messages::unsupported_wav, true);
        if (in.error() != 0)
            return fail_open(report_errors, messages::unsupported_wav, true);
    }
    if (!have_fmt)
        return fail_open(report_errors, messages::unsupported_wav, true);

    // The data size is unsigned 32-bit, or in an RF64 file the ds64 chunk's 64-bit one; the
    // samples end after it, whatever follows.
    uint64_t data_bytes = size;
    bool to_end = false;
    if (wide_sizes && size == size_in_ds64) {
        data_bytes = sizes.data;
        to_end = data_bytes == ds64_placeholder;
    } else {
        for (uint32_t placeholder : placeholder_sizes)
            to_end = to_end || size == placeholder;
    }
    if (to_end && stream.size >= in.position())
        data_bytes = static_cast<uint64_t>(stream.size - in.position());
    // A length past what 64-bit counts hold.
    if (data_bytes > static_cast<uint64_t>(INT64_MAX))
        return fail_open(report_errors, messages::unsupported_wav, true);

    uint16_t tag = get_le16(fmt + fmt_format_tag);
    if (tag != format_pcm && tag != format_float && tag != format_extensible) {
        refused_for_coding = true;
        if (hand_on_coding)
            return fail_open(0, messages::unsupported_wav);
        return fail_open(report_errors, messages::unsupported_wav, true);
    }
    if (tag == format_extensible)
        tag = get_le16(fmt + fmt_sub_format);
    if (tag != format_pcm && tag != format_float)
        return fail_open(report_errors, messages::unsupported_wav, true);
    declared.has_format = true;
    declared.channels = get_le16(fmt + fmt_channels);
    declared.sample_rate = get_le32(fmt + fmt_sample_rate);
    unsigned bits = get_le16(fmt + fmt_bits_per_sample);
    unsigned width = (bits + 7) / 8;
    if (bits == 0) {
        // No bits given: the bytes of one channel's sample in a block, else the 8-bit reading.
        unsigned block_align = get_le16(fmt + fmt_block_align);
        width = declared.channels != 0 ? block_align / static_cast<unsigned>(declared.channels) : 0;
        if (width < 1 || width > 4)
            width = 1;
    }
    is_float = tag == format_float;
    bool readable = is_float ? width == 4 || width == 8 : width <= 4;
    if (!readable)
        return fail_open(report_errors, messages::unsupported_wav, true);
    sample_bytes = static_cast<int>(width);
    is_16bit = width != 1;
    declared.bits = 8 * sample_bytes;
    declared.is_float = is_float;
    format_refused = false;
    declared.length = static_cast<int64_t>(data_bytes / width);
    remaining = declared.length;
    return 1;
}

int wav_file::read_samples(int16_t* buffer, int count)
{
    return sample_bytes <= 2 && !is_float ? raw_file::read_samples(buffer, count) : read_wide(buffer, count);
}

int wav_file::view_samples(int16_t* buffer, int count, const int16_t*& samples)
{
    if (sample_bytes <= 2 && !is_float)
        return raw_file::view_samples(buffer, count, samples);
    samples = buffer;
    return read_wide(buffer, count);
}

int wav_file::unit_samples(int32_t* buffer, int count)
{
    if (is_float || sample_bytes <= 2)
        return sound_file::unit_samples(buffer, count);
    const auto element = static_cast<std::size_t>(sample_bytes);
    return read_elements(buffer, count, element, element == 3 ? units_of_pcm24 : units_of_pcm32);
}

int wav_file::real_samples(double* buffer, int count)
{
    const auto element = static_cast<std::size_t>(sample_bytes);
    if (!is_float && element <= 2)
        return sound_file::real_samples(buffer, count);
    if (!is_float)
        return read_elements(buffer, count, element, element == 3 ? reals_of_pcm24 : reals_of_pcm32);
    auto reals = element == 4 ? reals_of_float32 : reals_of_float64;
    return read_elements(buffer, count, element, [this, reals](const unsigned char* from, std::size_t n, double* out) {
        if (reals(from, n, out))
            warn_once(warned_not_finite, messages::not_finite);
    });
}

int wav_file::read_wide(int16_t* buffer, int count)
{
    const auto element = static_cast<std::size_t>(sample_bytes);
    if (is_float && element == 4) {
        return read_elements(buffer, count, element, [](const unsigned char* from, std::size_t n, int16_t* out) {
            for (std::size_t i = 0; i < n; ++i)
                out[i] = float_to_16(std::bit_cast<float>(get_le32(from + 4 * i)));
        });
    }
    if (is_float) {
        return read_elements(buffer, count, element, [](const unsigned char* from, std::size_t n, int16_t* out) {
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = from + 8 * i;
                uint64_t word = uint64_t(get_le32(p + 4)) << 32 | get_le32(p);
                out[i] = float_to_16(std::bit_cast<double>(word));
            }
        });
    }
    // The top 16 bits of a little-endian integer: its last two bytes.
    return read_elements(buffer, count, element, [element](const unsigned char* from, std::size_t n, int16_t* out) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<int16_t>(get_le16(from + element * i + element - 2));
    });
}
