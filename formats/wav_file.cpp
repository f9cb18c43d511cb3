// Reader of RIFF WAVE files: the chunk walk, the fmt fields and samples wider than 16 bits.
#include "formats/wav_file.h"

#include <bit>
#include <cmath>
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
    if (in.read(riff, sizeof riff) != sizeof riff || !is_id(riff, "RIFF") || !is_id(riff + 8, "WAVE"))
        return fail_open(report_errors, messages::not_wav);
    // From here on the file is a WAV file: a failure says "Unsupported WAV format" in every case.
    format_refused = true;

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
        uint32_t skipped = size;
        if (is_id(id, "fmt ")) {
            // Fields that the body lacks read as 0.
            std::memset(fmt, 0, sizeof fmt);
            uint32_t taken = size < max_fmt_size ? size : max_fmt_size;
            in.read(fmt, taken);
            skipped = size - taken;
            have_fmt = true;
        }
        if (skipped <= in.available())
            in.advance(skipped);
        else if (!in.skip(skipped))
            return fail_open(report_errors, messages::unsupported_wav, true);
        // The pad byte behind an odd size, which some writers leave out before "fact" or "data".
        if (size % 2 != 0 && !next_reads(in, "fact", ahead) && !next_reads(in, "data", ahead) && !in.skip(1))
            return fail_open(report_errors, messages::unsupported_wav, true);
        if (in.error() != 0)
            return fail_open(report_errors, messages::unsupported_wav, true);
    }
    if (!have_fmt)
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

    // The data size is unsigned 32-bit; the samples end after it, whatever follows.
    uint64_t data_bytes = size;
    for (uint32_t placeholder : placeholder_sizes)
        if (size == placeholder && stream.size >= in.position())
            data_bytes = static_cast<uint64_t>(stream.size - in.position());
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
