// Reader of RIFF WAVE files holding uncompressed PCM, 8 or 16 bits per sample.
#include "formats/wav_file.h"

#include <cstring>

#include "sound/diagnostics.h"
#include "platform/little_endian.h"
#include "sound/messages.h"

namespace {

constexpr uint32_t max_fmt_size = 20;    // a larger fmt body is not read
constexpr int fmt_format_tag = 0;        // offsets in the fmt body
constexpr int fmt_channels = 2;
constexpr int fmt_sample_rate = 4;
constexpr int fmt_bits_per_sample = 14;
constexpr uint16_t format_pcm = 1;

bool is_id(const unsigned char* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// Reads an 8-byte chunk header. A header that the file ends inside matches no identifier.
bool read_chunk_header(input_stream& in, unsigned char* id, uint32_t& size)
{
    unsigned char header[8];
    if (in.read(header, sizeof header) != sizeof header)
        return false;
    std::memcpy(id, header, 4);
    size = get_le32(header + 4);
    return true;
}

} // namespace

wav_file::wav_file(const char* path) : raw_file(path, 16) {}

const char* wav_file::type_name() const
{
    return "WAV";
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

    unsigned char id[4];
    uint32_t size = 0;
    if (!read_chunk_header(in, id, size) || !is_id(id, "fmt ") || size > max_fmt_size)
        return fail_open(report_errors, messages::unsupported_wav, true);
    // Fields behind the bytes that the chunk or the file holds read as 0.
    unsigned char fmt[max_fmt_size] = {};
    in.read(fmt, size);
    if (in.error() != 0 || get_le16(fmt + fmt_format_tag) != format_pcm)
        return fail_open(report_errors, messages::unsupported_wav, true);
    uint16_t bits_per_sample = get_le16(fmt + fmt_bits_per_sample);
    channels = get_le16(fmt + fmt_channels);
    sample_rate = get_le32(fmt + fmt_sample_rate);
    is_16bit = bits_per_sample == 16 ? 1 : 0;

    bool have_header = read_chunk_header(in, id, size);
    if (have_header && is_id(id, "fact"))
        have_header = in.skip(size) && read_chunk_header(in, id, size);
    if (!have_header || !is_id(id, "data"))
        return fail_open(report_errors, messages::unsupported_wav, true);

    // The data size is unsigned 32-bit; the samples end after it, whatever follows.
    length = is_16bit ? int64_t(size >> 1) : int64_t(size);
    remaining = length;
    if (bits_per_sample != 8 && bits_per_sample != 16)
        report_warning(messages::odd_bits_per_sample, path.get());
    return 1;
}
