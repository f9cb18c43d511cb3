// The file of --diff: the difference first - second of every compared position, saturated to
// 16 bits, written as a 16-bit PCM WAV file through the WAV writer.
#include "output/difference_file.h"

#include "compare/difference_lanes.h"
#include "sound/diagnostics.h"

int difference_file::start(const sound_file& first, const sound_file& second)
{
    int64_t length = compared_positions(first, second);
    if (length > max_wav_samples) {
        report_error(difference_messages::too_long, output.name());
        return 0;
    }
    // The first file's channels and rate, as audiff-decode takes an input's.
    int channels = default_channels;
    uint32_t sample_rate = default_sample_rate;
    if (!choose_wav_format(first, 0, 0, channels, sample_rate))
        return 0;
    if (!output.open())
        return 0;
    output.reserve(wav_header_size + 2 * length);
    output.write_in_background();
    return wav.write_header(length, channels, sample_rate);
}

int difference_file::take(const int16_t* first, const int16_t* second, int count, int64_t)
{
    // Made straight in the destination's buffer.
    for (int done = 0; done < count;) {
        int n = count - done;
        int16_t* room = wav.sample_room(n);
        if (!room)
            return 0;
        clipped += subtract_saturated(first + done, second + done, n, room);
        wav.add_samples(n);
        done += n;
    }
    return 1;
}

int difference_file::finish()
{
    return output.finish();
}

int difference_file::take_reals(const double*, const double*, int, int64_t)
{
    return 0; // not yet: the difference of wide samples
}
