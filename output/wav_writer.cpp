// The WAV file of 16-bit PCM or 32-bit float samples: its headers (WAV and RF64), the channels and
// rate written for an input, and the writer of its samples.
#include "output/wav_writer.h"

#include <bit>
#include <cstring>

#include "output/messages.h"
#include "platform/little_endian.h"
#include "sound/diagnostics.h"

namespace {

constexpr int bytes_per_sample = 2; // of a 16-bit PCM sample
constexpr int bytes_per_float = 4;
constexpr uint32_t format_pcm = 1;
constexpr uint32_t format_float = 3;
constexpr int fmt_chunk_size = 24;    // "fmt ", its size and its 16-byte body
constexpr uint32_t size_in_ds64 = 0xffffffff; // a 32-bit size of an RF64 file: see the ds64 chunk
constexpr uint32_t ds64_body_size = 28;
static_assert(rf64_header_size == 12 + 8 + ds64_body_size + fmt_chunk_size + 8);
static_assert(wav_header_size == 12 + fmt_chunk_size + 8);

// Writes the fmt chunk of such a file at `at`.
void put_fmt_chunk(unsigned char* at, int channels, uint32_t sample_rate, wav_samples kind)
{
    int sample_bytes = wav_sample_bytes(kind);
    auto block_align = static_cast<uint32_t>(channels * sample_bytes);
    std::memcpy(at, "fmt ", 4);
    set_le32(at + 4, 16);                              // the body's size
    set_le16(at + 8, kind == wav_samples::float32 ? format_float : format_pcm);
    set_le16(at + 10, static_cast<uint32_t>(channels));
    set_le32(at + 12, sample_rate);
    set_le32(at + 16, sample_rate * block_align);      // bytes per second
    set_le16(at + 20, block_align);
    set_le16(at + 22, static_cast<uint32_t>(8 * sample_bytes)); // bits per sample
}

} // namespace

bool wav_can_hold_channels(int64_t channels, wav_samples kind)
{
    return channels >= 1 && channels <= max_wav_channels_of(kind);
}

bool wav_can_hold_rate(int64_t sample_rate, int channels, wav_samples kind)
{
    return sample_rate >= 1 && sample_rate <= int64_t{UINT32_MAX} / (int64_t{wav_sample_bytes(kind)} * channels);
}

void make_wav_header(unsigned char* header, int64_t samples, int channels, uint32_t sample_rate, wav_samples kind)
{
    auto data_size = static_cast<uint32_t>(samples * wav_sample_bytes(kind));
    std::memcpy(header, "RIFF", 4);
    set_le32(header + 4, data_size + (wav_header_size - 8));
    std::memcpy(header + 8, "WAVE", 4);
    put_fmt_chunk(header + 12, channels, sample_rate, kind);
    std::memcpy(header + 36, "data", 4);
    set_le32(header + 40, data_size);
}

void make_rf64_header(unsigned char* header, int64_t samples, int channels, uint32_t sample_rate, wav_samples kind)
{
    auto data_size = static_cast<uint64_t>(samples) * static_cast<uint64_t>(wav_sample_bytes(kind));
    std::memcpy(header, "RF64", 4);
    set_le32(header + 4, size_in_ds64);
    std::memcpy(header + 8, "WAVEds64", 8);
    set_le32(header + 16, ds64_body_size);
    set_le64(header + 20, data_size + (rf64_header_size - 8)); // the RIFF size
    set_le64(header + 28, data_size);
    set_le64(header + 36, static_cast<uint64_t>(samples / channels)); // the frames
    set_le32(header + 44, 0);                                      // entries in the table
    put_fmt_chunk(header + 48, channels, sample_rate, kind);
    std::memcpy(header + 72, "data", 4);
    set_le32(header + 76, size_in_ds64);
}

int choose_wav_format(const sound_file& input, int given_channels, int64_t given_rate, int& channels,
                      uint32_t& sample_rate, wav_samples kind)
{
    // The header's values, where the format has a header; -1 where it has none.
    int64_t header_channels = -1;
    int64_t header_rate = -1;
    const sound_info& info = input.info();
    if (info.has_format) {
        header_channels = info.channels;
        header_rate = info.sample_rate;
    }
    channels = default_channels;
    if (given_channels != 0) {
        channels = given_channels;
    } else if (header_channels >= 0) {
        if (wav_can_hold_channels(header_channels, kind))
            channels = static_cast<int>(header_channels);
        else
            report_warning(output_messages::input_channels, input.path.get());
    }
    sample_rate = default_sample_rate;
    if (given_rate != 0) {
        if (!wav_can_hold_rate(given_rate, channels, kind)) {
            report_error(output_messages::byte_rate, nullptr);
            return 0;
        }
        sample_rate = static_cast<uint32_t>(given_rate);
    } else if (header_rate >= 0) {
        if (wav_can_hold_rate(header_rate, channels, kind))
            sample_rate = static_cast<uint32_t>(header_rate);
        else
            report_warning(output_messages::input_rate, input.path.get());
    }
    return 1;
}

int wav_writer::write_header(int64_t samples, int channels, uint32_t sample_rate, wav_samples kind)
{
    unsigned char header[rf64_header_size];
    if (!needs_rf64(samples, kind)) {
        make_wav_header(header, samples, channels, sample_rate, kind);
        return output.write_bytes(header, wav_header_size);
    }
    make_rf64_header(header, samples, channels, sample_rate, kind);
    return output.write_bytes(header, rf64_header_size);
}

namespace {

// Writes count words of T (int16_t or float) to output, little-endian on every machine.
template <typename T>
int write_words(safe_output& output, const T* samples, int count)
{
    constexpr std::size_t width = sizeof(T);
    auto left = static_cast<std::size_t>(count);
    while (left > 0) {
        std::size_t available = 0;
        unsigned char* to = output.room(width, available);
        if (!to)
            return 0;
        std::size_t n = available / width;
        if (n > left)
            n = left;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(to, samples, n * width);
        } else if constexpr (width == 2) {
            for (std::size_t i = 0; i < n; ++i)
                set_le16(to + width * i, static_cast<uint16_t>(samples[i]));
        } else {
            for (std::size_t i = 0; i < n; ++i)
                set_le32(to + width * i, std::bit_cast<uint32_t>(samples[i]));
        }
        output.add(n * width);
        samples += n;
        left -= n;
    }
    return 1;
}

} // namespace

int wav_writer::write_samples(const int16_t* samples, int count)
{
    static_assert(sizeof(int16_t) == bytes_per_sample);
    return write_words(output, samples, count);
}

int wav_writer::write_floats(const float* samples, int count)
{
    static_assert(sizeof(float) == bytes_per_float);
    return write_words(output, samples, count);
}

int16_t* wav_writer::sample_room(int& count)
{
    std::size_t available = 0;
    unsigned char* at = output.room(bytes_per_sample, available);
    if (!at)
        return nullptr;
    std::size_t n = available / bytes_per_sample;
    if (n < static_cast<std::size_t>(count))
        count = static_cast<int>(n);
    // The buffer comes from malloc and the bytes queued before are even in number: an array of
    // samples can start there.
    room = reinterpret_cast<int16_t*>(at);
    return room;
}

void wav_writer::add_samples(int count)
{
    if constexpr (std::endian::native != std::endian::little) {
        auto* at = reinterpret_cast<unsigned char*>(room);
        for (int i = 0; i < count; ++i) {
            auto sample = static_cast<uint16_t>(room[i]);
            set_le16(at + bytes_per_sample * i, sample);
        }
    }
    output.add(static_cast<std::size_t>(count) * bytes_per_sample);
}
