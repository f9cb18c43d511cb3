// Writer of 16-bit PCM WAV files with the plain 44-byte header: to standard output, or to a
// file that appears under its name only once it is whole.
#include "output/wav_output.h"

#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "output/messages.h"
#include "sound/diagnostics.h"
#include "platform/little_endian.h"
#include "sound/messages.h"
#include "platform/platform.h"

namespace {

constexpr int bytes_per_sample = 2;

} // namespace

// The lower bound also turns away 0, which a header can hold but which would make
// wav_can_hold_rate divide by zero.
bool wav_can_hold_channels(int64_t channels)
{
    return channels >= 1 && channels <= max_wav_channels;
}

// The rate times the bytes of a frame must fit the header's 32-bit field of bytes per second. For
// two channels the limit is 4294967295 / 4 = 1073741823. The channel count must be at least 1.
bool wav_can_hold_rate(int64_t sample_rate, int channels)
{
    return sample_rate >= 1 && sample_rate <= int64_t{UINT32_MAX} / (int64_t{bytes_per_sample} * channels);
}

// Fills 44 bytes at header. samples counts the values of all channels together, and the caller
// keeps twice that number plus 36 within 32 bits, since the casts cut off anything above. For 100
// samples in stereo at 22050 Hz the data size is 200, the RIFF size 236, the block 4 bytes and the
// byte rate 88200.
void make_wav_header(unsigned char* header, int64_t samples, int channels, uint32_t sample_rate)
{
    auto data_size = static_cast<uint32_t>(samples * bytes_per_sample);
    auto block_align = static_cast<uint32_t>(channels * bytes_per_sample);
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own field and the tag before it, hence the 8.
    set_le32(header + 4, data_size + (wav_header_size - 8));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    set_le32(header + 16, 16);                          // the fmt body's size
    set_le16(header + 20, 1);                           // PCM
    set_le16(header + 22, static_cast<uint32_t>(channels));
    set_le32(header + 24, sample_rate);
    set_le32(header + 28, sample_rate * block_align);   // bytes per second
    set_le16(header + 32, block_align);
    set_le16(header + 34, 8 * bytes_per_sample);        // bits per sample
    std::memcpy(header + 36, "data", 4);
    set_le32(header + 40, data_size);
}

// A value given by the caller goes before the header's, and that before the default; a given 0
// means none. Only a given rate that does not fit is an error. A header's value that does not fit
// gives a warning and leaves the default. A given channel count is used unchecked.
int choose_wav_format(const sound_file& input, int given_channels, int64_t given_rate, int& channels,
                      uint32_t& sample_rate)
{
    // The header's values, where the format has a header; -1 where it has none.
    int64_t header_channels = -1;
    // With -1 for a missing value, a 0 in a header still counts as present and gets its warning.
    int64_t header_rate = -1;
    if (input.has_format) {
        header_channels = input.channels;
        header_rate = input.sample_rate;
    }
    // The channels are settled before the rate, because the highest rate depends on them.
    channels = default_channels;
    if (given_channels != 0) {
        channels = given_channels;
    } else if (header_channels >= 0) {
        if (wav_can_hold_channels(header_channels))
            channels = static_cast<int>(header_channels);
        else
            report_warning(output_messages::input_channels, input.path.get());
    }
    sample_rate = default_sample_rate;
    if (given_rate != 0) {
        if (!wav_can_hold_rate(given_rate, channels)) {
            report_error(output_messages::byte_rate, nullptr);
            return 0;
        }
        sample_rate = static_cast<uint32_t>(given_rate);
    } else if (header_rate >= 0) {
        if (wav_can_hold_rate(header_rate, channels))
            sample_rate = static_cast<uint32_t>(header_rate);
        else
            report_warning(output_messages::input_rate, input.path.get());
    }
    return 1;
}

wav_output::~wav_output()
{
    // The writer's thread lets go of the file first.
    behind.reset();
    // Standard output is never owned, so it stays open for the rest of the program.
    if (file && owns_file)
        std::fclose(file);
    // Still set only when finish did not get as far as the rename, so an unfinished file leaves
    // nothing behind. It is removed after the close, as some systems do not delete an open file.
    if (temporary)
        platform::remove_file(temporary.get());
}

// To be called straight after the failing call, before anything else can change errno. The flag
// makes a later finish return 0 without a second report.
int wav_output::fail()
{
    failed = true;
    report_system_error(subject);
    return 0;
}

int wav_output::stream_failed()
{
    failed = true;
    return report_stream_failure(file, subject);
}

// Settles kind, and for a file to be replaced its name, without opening anything. The target's
// pointer is kept, not copied, so the string must outlive this object.
int wav_output::choose(const char* given_target, std::FILE* given_standard_output)
{
    target = given_target;
    subject = target;
    standard_output = given_standard_output;
    if (std::strcmp(target, "-") == 0) {
        subject = output_messages::output_subject;
        kind = platform::output_kind::standard_output;
        return 1;
    }
    char* found = nullptr;
    if (!platform::find_output(target, kind, found))
        return fail();
    replaced.reset(found);
    return 1;
}

// Needs choose first, and belongs before open: a target written in place is emptied by being
// opened, which would destroy an input of the same file.
int wav_output::check_input(const char* input) const
{
    // A terminal or a pipe as standard output is never the input; a file can be (1<>input). The
    // input "-" is standard input, which may be open on the target (<target).
    bool same = false;
    if (platform::is_standard_input(input))
        same = kind != platform::output_kind::standard_output && platform::stream_is_file(stdin, target);
    else if (kind == platform::output_kind::standard_output)
        same = platform::stream_is_file(standard_output, input);
    else
        same = std::strcmp(input, target) == 0 || platform::same_file(input, target);
    if (!same)
        return 1;
    report_error(output_messages::same_file, subject);
    return 0;
}

int wav_output::open()
{
    // A file-size limit makes a write fail, which is reported, instead of ending the program
    // with the temporary file left behind.
    platform::fail_writes_past_file_size_limit();
    // Allocated before any file is made, so running out of memory leaves nothing on the disk.
    buffer = allocate_array<unsigned char>(capacity);
    if (!buffer) {
        failed = true;
        report_error(messages::no_memory, nullptr);
        return 0;
    }
    switch (kind) {
    case platform::output_kind::standard_output:
        file = standard_output;
        platform::set_binary_mode(file);
        return 1;
    // No temporary file here: the bytes go straight to the target, and reserve and
    // write_in_background do nothing.
    case platform::output_kind::in_place:
        file = std::fopen(target, "wb");
        owns_file = file != nullptr;
        return file ? 1 : fail();
    case platform::output_kind::replaced:
        break;
    }
    char* created = nullptr;
    file = platform::create_file_beside(replaced.get(), created);
    if (!file)
        return fail();
    owns_file = true;
    temporary.reset(created);
    return 1;
}

// For a caller that has no input to check: check_input is not run between the two steps.
int wav_output::open(const char* given_target, std::FILE* given_standard_output)
{
    return choose(given_target, given_standard_output) && open();
}

void wav_output::reserve(int64_t bytes)
{
    if (file && temporary)
        platform::reserve_room(file, bytes);
}

// Call it after open and before the first byte, since the buffer is exchanged and anything queued
// in it would be lost. When a thread or memory is lacking, the first buffer stays in use and
// writes go out in line.
void wav_output::write_in_background()
{
    if (!file || !temporary || behind || buffered > 0)
        return;
    // Larger buffers than for writes in line: fewer hand-overs between the threads.
    c_array<unsigned char> first = allocate_array<unsigned char>(background_buffer_size);
    spare = allocate_array<unsigned char>(background_buffer_size);
    behind.reset(new (std::nothrow) write_behind);
    if (!first || !spare || !behind || !behind->start(file)) {
        behind.reset();
        spare.reset();
        return;
    }
    // Buffer and spare now have the same size, so capacity stays right each time flush_buffer
    // swaps them.
    buffer = std::move(first);
    capacity = background_buffer_size;
}

// With the thread, a return of 1 means only that the block was handed over. A failure to write it
// shows at the next wait, in the next flush or in finish.
int wav_output::flush_buffer()
{
    if (behind) {
        // The block before must be out before its buffer is filled again.
        if (!behind->wait())
            return stream_failed();
        if (buffered > 0) {
            behind->hand(buffer.get(), buffered);
            std::swap(buffer, spare);
        }
    } else if (buffered > 0 && !platform::write_fully(file, buffer.get(), buffered)) {
        return stream_failed();
    }
    buffered = 0;
    return 1;
}

// A full buffer is written out only when another byte needs room. With a capacity of 10, 8 bytes
// queued and 5 to add, 2 are copied, the buffer is flushed and the other 3 start the next one.
int wav_output::write_bytes(const unsigned char* data, std::size_t count)
{
    while (count > 0) {
        if (buffered == capacity && !flush_buffer())
            return 0;
        std::size_t n = capacity - buffered < count ? capacity - buffered : count;
        std::memcpy(buffer.get() + buffered, data, n);
        buffered += n;
        data += n;
        count -= n;
    }
    return 1;
}

// Queues whole samples only, so none is split between two buffers. A count of 0 queues nothing; a
// negative one must not be passed, as it would become a huge unsigned number.
int wav_output::write_samples(const int16_t* samples, int count)
{
    auto left = static_cast<std::size_t>(count);
    while (left > 0) {
        if (buffered + bytes_per_sample > capacity && !flush_buffer())
            return 0;
        std::size_t n = (capacity - buffered) / bytes_per_sample;
        if (n > left)
            n = left;
        unsigned char* to = buffer.get() + buffered;
        // WAV samples are little-endian, so on such a machine their memory is already the file's
        // bytes.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(to, samples, n * bytes_per_sample);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                set_le16(to + bytes_per_sample * i, static_cast<uint16_t>(samples[i]));
        }
        buffered += n * bytes_per_sample;
        samples += n;
        left -= n;
    }
    return 1;
}

// Lets the caller make samples in the buffer itself. count comes in as the number wanted and is
// lowered to what fits, so the caller loops: with room for 100, a wish for 250 comes back as 100.
// The pointer holds only until the next flush, and nothing is queued until add_samples.
int16_t* wav_output::sample_room(int& count)
{
    if (buffered + bytes_per_sample > capacity && !flush_buffer())
        return nullptr;
    std::size_t n = (capacity - buffered) / bytes_per_sample;
    if (n < static_cast<std::size_t>(count))
        count = static_cast<int>(n);
    // The buffer comes from malloc and buffered is even (the header and every sample fill two
    // bytes each): an array of samples can start there.
    return reinterpret_cast<int16_t*>(buffer.get() + buffered);
}

// count must not exceed what sample_room left in its argument, with nothing queued in between.
void wav_output::add_samples(int count)
{
    unsigned char* at = buffer.get() + buffered;
    if constexpr (std::endian::native != std::endian::little) {
        const int16_t* samples = reinterpret_cast<const int16_t*>(at);
        for (int i = 0; i < count; ++i) {
            // Read out first, because set_le16 overwrites the same two bytes.
            auto sample = static_cast<uint16_t>(samples[i]);
            set_le16(at + bytes_per_sample * i, sample);
        }
    }
    buffered += static_cast<std::size_t>(count) * bytes_per_sample;
}

// The order matters: the queue goes out, the thread ends, the stream is flushed and closed, and
// only then does the file take its name. A failure at any step returns before the rename, so the
// target keeps its old content.
int wav_output::finish()
{
    if (failed || !file)
        return 0;
    if (!flush_buffer())
        return 0;
    // flush_buffer has only handed over the last block; its result is known after this wait.
    if (behind && !behind->wait())
        return stream_failed();
    behind.reset();
    if (std::fflush(file) != 0 || std::ferror(file))
        return stream_failed();
    if (owns_file) {
        // The stream is gone after fclose even when that fails, so it is forgotten first and the
        // destructor cannot close it again.
        std::FILE* closing = file;
        file = nullptr;
        owns_file = false;
        if (std::fclose(closing) != 0) {
            failed = true;
            return report_stream_failure(nullptr, subject);
        }
    }
    if (temporary) {
        if (!platform::replace_file(temporary.get(), replaced.get()))
            return fail();
        // The path has been renamed away; forgetting it keeps the destructor from removing
        // anything under it.
        temporary.reset();
    }
    return 1;
}
