// The WAV file with the plain 44-byte header, of 16-bit PCM samples or of 32-bit IEEE floats, and
// its RF64 form for data past the 32-bit sizes: the limits of their fields, their headers, the
// channels and rate written for an input, and the writer of the samples into a safe_output.
#pragma once

#include <cstdint>

#include "output/safe_output.h"
#include "sound/sound_file.h"

inline constexpr int wav_header_size = 44;
// The RF64 header: the WAV header with a ds64 chunk of 28 bytes (64-bit sizes, no table) behind
// the form's identifier.
inline constexpr int rf64_header_size = 80;

// The samples a file holds: 16-bit PCM (format tag 1), or 32-bit IEEE floats (format tag 3), in
// which the difference of samples wider than 16 bits is written.
enum class wav_samples { pcm16, float32 };
// The bytes of one sample.
constexpr int wav_sample_bytes(wav_samples kind)
{
    return kind == wav_samples::float32 ? 4 : 2;
}
// The most samples that a WAV file can hold: its RIFF size, 36 + bytes x samples, fits in 32 bits.
constexpr int64_t max_wav_samples_of(wav_samples kind)
{
    return (int64_t{UINT32_MAX} - (wav_header_size - 8)) / wav_sample_bytes(kind);
}
inline constexpr int64_t max_wav_samples = max_wav_samples_of(wav_samples::pcm16);
// The most samples that the RF64 form holds here: its file size fits in a signed 64-bit count.
constexpr int64_t max_rf64_samples_of(wav_samples kind)
{
    return (INT64_MAX - rf64_header_size) / wav_sample_bytes(kind);
}
// Whether a file of that many samples of kind takes the RF64 form: more than a WAV file holds.
constexpr bool needs_rf64(int64_t samples, wav_samples kind)
{
    return samples > max_wav_samples_of(kind);
}
// The bytes of the header of a file of that many samples of kind.
constexpr int wav_header_size_of(int64_t samples, wav_samples kind)
{
    return needs_rf64(samples, kind) ? rf64_header_size : wav_header_size;
}
// The most channels whose frame size the 16-bit block align field holds.
constexpr int max_wav_channels_of(wav_samples kind)
{
    return UINT16_MAX / wav_sample_bytes(kind);
}
inline constexpr int max_wav_channels = max_wav_channels_of(wav_samples::pcm16);

// Whether a header of samples of kind can carry these values: 1 to max_wav_channels_of(kind)
// channels, and a rate of 1 or more whose byte rate (rate x bytes x channels) fits in 32 bits.
bool wav_can_hold_channels(int64_t channels, wav_samples kind = wav_samples::pcm16);
bool wav_can_hold_rate(int64_t sample_rate, int channels, wav_samples kind = wav_samples::pcm16);

// Writes the 44-byte header of a file of samples samples of kind (0 to max_wav_samples_of(kind))
// in channels channels at sample_rate, values that wav_can_hold_* accepts.
void make_wav_header(unsigned char* header, int64_t samples, int channels, uint32_t sample_rate,
                     wav_samples kind = wav_samples::pcm16);
// Writes the 80-byte RF64 header of such a file of 0 to max_rf64_samples_of(kind) samples: the
// 32-bit sizes 0xffffffff, and in the ds64 chunk the RIFF size, the data size and the frames
// (whole frames: samples / channels), with an empty table.
void make_rf64_header(unsigned char* header, int64_t samples, int channels, uint32_t sample_rate,
                      wav_samples kind = wav_samples::pcm16);

// What a raw input, which has no header, is written as unless --channels and --rate say.
inline constexpr int default_channels = 1;
inline constexpr uint32_t default_sample_rate = 44100;

// The channels and rate written for input: given_channels and given_rate when not 0 (--channels and --rate), else the input's
// header's values where it has them and a WAV header of samples of kind can carry them (else the
// default and a warning), else the defaults. 1, or 0 after a diagnostic when --rate with those
// channels cannot be carried.
int choose_wav_format(const sound_file& input, int given_channels, int64_t given_rate, int& channels,
                      uint32_t& sample_rate, wav_samples kind = wav_samples::pcm16);

// Writes a WAV file into a destination that the caller has opened and finishes. Every write
// fails once the destination has, which has said why.
class wav_writer {
public:
    explicit wav_writer(safe_output& destination) : output(destination) {}
    wav_writer(const wav_writer&) = delete;
    wav_writer& operator=(const wav_writer&) = delete;

    // Queues the header, that of make_wav_header or, for more samples than it can count, that of
    // make_rf64_header; 1, or 0 after a diagnostic. The sizes are those of samples on every
    // target: a stream that cannot seek back gets the same header.
    int write_header(int64_t samples, int channels, uint32_t sample_rate, wav_samples kind = wav_samples::pcm16);
    // Queues count samples as 16-bit little-endian words; 1, or 0 after a diagnostic.
    int write_samples(const int16_t* samples, int count);
    // Queues count samples as 32-bit little-endian IEEE floats; 1, or 0 after a diagnostic.
    int write_floats(const float* samples, int count);
    // Room for samples made in place at the end of the destination's queue, which is written out
    // first when it is full: sets count (1 or more) to at most as many as fit, or null after a
    // diagnostic when the output failed. The caller writes them and queues them with
    // add_samples. Everything queued before in the destination must be whole samples and a
    // header of an even size, so that the room is aligned.
    int16_t* sample_room(int& count);
    // Queues count samples (at most sample_room's count) written at the room it gave last.
    void add_samples(int count);

private:
    safe_output& output;
    int16_t* room = nullptr; // what sample_room gave last
};
