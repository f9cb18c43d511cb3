// The 16-bit PCM WAV file with the plain 44-byte header: the limits of its fields, its header,
// the channels and rate written for an input, and the writer of its samples into a safe_output.
#pragma once

#include <cstdint>

#include "output/safe_output.h"
#include "sound/sound_file.h"

inline constexpr int wav_header_size = 44;
// The most samples that a WAV file can hold: its RIFF size, 36 + 2 x samples, fits in 32 bits.
inline constexpr int64_t max_wav_samples = (int64_t{UINT32_MAX} - (wav_header_size - 8)) / 2;
// The most channels whose frame size, 2 bytes each, the 16-bit block align field holds.
inline constexpr int max_wav_channels = UINT16_MAX / 2;

// Whether a header can carry these values: 1 to max_wav_channels channels, and a rate of 1 or
// more whose byte rate (rate x 2 x channels) fits in 32 bits.
bool wav_can_hold_channels(int64_t channels);
bool wav_can_hold_rate(int64_t sample_rate, int channels);

// Writes the 44-byte header of a 16-bit PCM file of samples samples (0 to max_wav_samples) in
// channels channels at sample_rate, values that wav_can_hold_* accepts.
void make_wav_header(unsigned char* header, int64_t samples, int channels, uint32_t sample_rate);

// What a raw input, which has no header, is written as unless --channels and --rate say.
inline constexpr int default_channels = 1;
inline constexpr uint32_t default_sample_rate = 44100;

// The channels and rate written for input: given_channels and given_rate when not 0 (--channels and --rate), else the input's
// header's values where it has them and a WAV header can carry them (else the default and a
// warning), else the defaults. 1, or 0 after a diagnostic when --rate with those channels
// cannot be carried.
int choose_wav_format(const sound_file& input, int given_channels, int64_t given_rate, int& channels,
                      uint32_t& sample_rate);

// Writes a WAV file into a destination that the caller has opened and finishes. Every write
// fails once the destination has, which has said why.
class wav_writer {
public:
    explicit wav_writer(safe_output& destination) : output(destination) {}
    wav_writer(const wav_writer&) = delete;
    wav_writer& operator=(const wav_writer&) = delete;

    // Queues the header (see make_wav_header); 1, or 0 after a diagnostic.
    int write_header(int64_t samples, int channels, uint32_t sample_rate);
    // Queues count samples as 16-bit little-endian words; 1, or 0 after a diagnostic.
    int write_samples(const int16_t* samples, int count);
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
