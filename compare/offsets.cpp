// --offset and --align: the samples left out of each file, and the search of --align over the
// prefixes that the compared streams then serve again.
#include "compare/offsets.h"

#include <algorithm>
#include <cmath>

#include "compare/alignment.h"
#include "compare/messages.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"

namespace {

// The channels of a frame: the file's count, or 1 when it is unknown.
int frame_channels(const sound_file& file)
{
    const sound_info& info = file.info();
    return info.has_format && info.channels > 0 ? info.channels : 1;
}

// frames * channels samples, or INT64_MAX when that does not fit: more than any file holds.
int64_t samples_of(uint64_t frames, int channels)
{
    uint64_t limit = static_cast<uint64_t>(INT64_MAX) / static_cast<uint64_t>(channels);
    return frames > limit ? INT64_MAX : static_cast<int64_t>(frames * static_cast<uint64_t>(channels));
}

// The sums of the channels of each whole frame of the first length samples, sample(i) giving
// sample i as a 16-bit sample; null when memory ran out.
template <typename sample_at>
c_array<int32_t> frame_sums(int64_t length, int channels, int64_t& frames, sample_at sample)
{
    frames = length / channels;
    c_array<int32_t> sums = allocate_array<int32_t>(static_cast<std::size_t>(frames));
    if (!sums)
        return sums;
    for (int64_t f = 0; f < frames; ++f) {
        // At most 65535 channels of 32768: below 2^31.
        int32_t sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += sample(f * channels + c);
        sums[static_cast<std::size_t>(f)] = sum;
    }
    return sums;
}

// The frame sums of what file holds as its prefix: of its 16-bit samples, or of the exact values
// of wide ones made 16-bit samples by search_sample.
c_array<int32_t> frame_sums(const aligned_file& file, int channels, int64_t& frames)
{
    int64_t length = file.prefix_length();
    if (const int32_t* units = file.prefix_units()) {
        const double unit = std::ldexp(1.0, -fraction_bits(file.info()));
        return frame_sums(length, channels, frames, [&](int64_t i) { return search_sample(units[i] * unit); });
    }
    if (const double* reals = file.prefix_reals())
        return frame_sums(length, channels, frames, [&](int64_t i) { return search_sample(reals[i]); });
    const int16_t* samples = file.prefix();
    return frame_sums(length, channels, frames, [&](int64_t i) { return samples[i]; });
}

// The offset that --align finds over the first searched_seconds and the range of both files,
// read into their prefixes. 0 when memory ran out, which it has reported, or a file failed to read.
int search_offset(double seconds, aligned_file& first, aligned_file& second, stream_offset& taken)
{
    const sound_info& info = first.info();
    uint32_t rate = info.has_format && info.sample_rate > 0 ? info.sample_rate : unknown_rate;
    // At most 60 seconds of at most 2^32 - 1 frames: exact in a double, and far inside 64 bits.
    int64_t range = static_cast<int64_t>(std::floor(seconds * rate));
    if (range > most_searched_frames) {
        range = most_searched_frames;
        char message[128];
        std::snprintf(message, sizeof message, compare_messages::align_range_limited,
                      static_cast<long long>(most_searched_frames));
        first.diag.warning(message, nullptr);
    }
    int64_t frames = std::min(int64_t{searched_seconds} * rate, most_searched_frames) + range;
    int first_channels = frame_channels(first);
    int second_channels = frame_channels(second);
    bool held = first.hold_prefix(samples_of(static_cast<uint64_t>(frames), first_channels))
             && second.hold_prefix(samples_of(static_cast<uint64_t>(frames), second_channels));
    if (first.read_error != 0 || second.read_error != 0)
        return 0;
    int64_t first_frames = 0;
    int64_t second_frames = 0;
    c_array<int32_t> first_sums;
    c_array<int32_t> second_sums;
    alignment found;
    if (held) {
        first_sums = frame_sums(first, first_channels, first_frames);
        second_sums = frame_sums(second, second_channels, second_frames);
    }
    if (!held || !first_sums || !second_sums
        || !find_alignment(first_sums.get(), first_frames, second_sums.get(), second_frames, range, found)) {
        first.diag.error(messages::no_memory, nullptr);
        return 0;
    }
    taken.searched = true;
    taken.correlation = found.correlation;
    taken.found = found.reliable;
    taken.frames = found.reliable ? found.offset : 0;
    if (!found.reliable) {
        char message[128];
        std::snprintf(message, sizeof message, compare_messages::no_reliable_offset,
                      found.correlation);
        first.diag.warning(message, nullptr);
    }
    return 1;
}

} // namespace

int set_offset(const offset_request& command, aligned_file& first, aligned_file& second, stream_offset& taken)
{
    taken = stream_offset();
    taken.in_frames = first.info().has_format && first.info().channels > 0;
    if (command.align_seconds > 0.0) {
        if (!search_offset(command.align_seconds, first, second, taken))
            return 0;
    } else if (command.offset_given) {
        taken.frames = command.offset;
    } else {
        return 1;
    }
    // The magnitude of the most negative offset does not fit in its own type.
    uint64_t magnitude = taken.frames < 0 ? 0 - static_cast<uint64_t>(taken.frames) : static_cast<uint64_t>(taken.frames);
    int64_t left_out = samples_of(magnitude, frame_channels(first));
    if (taken.frames > 0)
        second.leave_out(left_out);
    else if (taken.frames < 0)
        first.leave_out(left_out);
    return first.read_error == 0 && second.read_error == 0;
}
