// Writer of 16-bit PCM WAV files with the plain 44-byte header: to standard output, or to a
// file that appears under its name only once it is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "output/write_behind.h"
#include "platform/allocation.h"
#include "platform/platform.h"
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

// The destination of one WAV file. Until finish succeeds, a file target exists only as a
// temporary file beside it, which the destructor removes (as does an interruption: see
// platform::create_file_beside).
class wav_output {
public:
    // Bytes gathered before they are written.
    static constexpr std::size_t buffer_size = 256 * 1024;
    // Bytes of each of the two buffers of write_in_background.
    static constexpr std::size_t background_buffer_size = 2 * 1024 * 1024;

    wav_output() = default;
    ~wav_output();
    wav_output(const wav_output&) = delete;
    wav_output& operator=(const wav_output&) = delete;

    // Decides what target stands for, before any input is read: standard_output for "-" and for
    // a name of the program's own standard output (/dev/stdout); target itself, written in
    // place, when it exists and is no regular file (a device, a FIFO), which cannot be replaced;
    // otherwise the file behind any symbolic links, which a new file will replace. 1, or 0 after
    // a diagnostic when target is no output (a folder, a name ending in a separator).
    int choose(const char* target, std::FILE* standard_output);
    // 1, or 0 after a diagnostic when the chosen output would overwrite input: the same name,
    // another name of the same file, or standard output open on that file; for the input "-",
    // standard input open on the target.
    int check_input(const char* input) const;
    // Whether the chosen output is the program's own standard output.
    bool writes_standard_output() const { return kind == platform::output_kind::standard_output; }
    // Opens the chosen destination: a new temporary file beside the file to replace, where it
    // is one. 1, or 0 after a diagnostic.
    int open();
    // choose, then open.
    int open(const char* target, std::FILE* standard_output);
    // Asks for room for the file's bytes ahead of the writes, where a new file is written.
    void reserve(int64_t bytes);
    // From now on, where a new file is written, a full buffer goes out on a thread of its own
    // while the next one fills (when the system gives a thread and memory for the second buffer).
    void write_in_background();
    // Queues bytes; 1, or 0 after a diagnostic, when the output failed.
    int write_bytes(const unsigned char* data, std::size_t count);
    // Queues count samples as 16-bit little-endian words; 1, or 0 after a diagnostic.
    int write_samples(const int16_t* samples, int count);
    // Room for samples made in place at the end of the queue, which is written out first when it
    // is full: sets count (1 or more) to at most as many as fit, or null after a diagnostic when
    // the output failed. The caller writes them and queues them with add_samples. The bytes
    // queued before are whole samples and a header of an even size, so that the room is aligned.
    int16_t* sample_room(int& count);
    // Queues count samples (at most sample_room's count) written at the room it gave.
    void add_samples(int count);
    // Writes out what is queued and closes the destination; a temporary file then takes the
    // name of the file it replaces. 1, or 0 after a diagnostic, with the temporary file removed.
    int finish();

private:
    int flush_buffer();
    // Reports the current errno against the name the user gave; returns 0.
    int fail();
    // Reports the failure of a write, flush or close of file; returns 0.
    int stream_failed();

    const char* subject = nullptr;       // the target as given, or "standard output"
    const char* target = nullptr;
    platform::output_kind kind = platform::output_kind::replaced;
    std::FILE* standard_output = nullptr;
    std::unique_ptr<char, c_free> replaced; // the name behind the links that the output replaces
    std::FILE* file = nullptr;           // the open destination
    bool owns_file = false;              // file is closed by this object (not standard output)
    std::unique_ptr<char, c_free> temporary; // the temporary file's path, while it exists
    c_array<unsigned char> buffer;
    std::size_t capacity = buffer_size;  // of buffer (and spare)
    std::size_t buffered = 0;
    // With write_in_background: the buffer that the writer's thread holds, and that thread.
    c_array<unsigned char> spare;
    std::unique_ptr<write_behind> behind;
    bool failed = false;
};
