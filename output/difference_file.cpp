// The file of --diff: the difference first - second of every compared position, in 16-bit PCM
// saturated or in 32-bit floats, written through the WAV writer.
#include "output/difference_file.h"

#include <cassert>
#include <cfloat>
#include <cmath>

#include "compare/difference_lanes.h"
#include "sound/diagnostics.h"

float float_difference(double first, double second)
{
    double d = (first - second) / 32768.0;
    // Beyond the greatest float by half its step or more the nearest float is infinite; the
    // conversion of a value out of the floats' range is left undefined by the language.
    constexpr double rounds_to_infinity = static_cast<double>(FLT_MAX) + 0x1p103;
    double magnitude = std::fabs(d);
    if (!(magnitude > static_cast<double>(FLT_MAX)))
        return static_cast<float>(d); // a NaN stays one
    float bound = magnitude < rounds_to_infinity ? FLT_MAX : INFINITY;
    return d < 0 ? -bound : bound;
}

int difference_file::start(const sound_file& first, const sound_file& second)
{
    floats = holds_wide_samples(first.info()) || holds_wide_samples(second.info());
    wav_samples kind = floats ? wav_samples::float32 : wav_samples::pcm16;
    int64_t length = compared_positions(first, second);
    if (length > max_wav_samples_of(kind)) {
        report_error(difference_messages::too_long, output.name());
        return 0;
    }
    // The first file's channels and rate, as audiff-decode takes an input's.
    int channels = default_channels;
    uint32_t sample_rate = default_sample_rate;
    if (!choose_wav_format(first, 0, 0, channels, sample_rate, kind))
        return 0;
    if (!output.open())
        return 0;
    output.reserve(wav_header_size + wav_sample_bytes(kind) * length);
    output.write_in_background();
    return wav.write_header(length, channels, sample_rate, kind);
}

int difference_file::take(const int16_t* first, const int16_t* second, int count, int64_t)
{
    assert(!floats);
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

int difference_file::take_reals(const double* first, const double* second, int count, int64_t)
{
    assert(floats);
    float differences[block_samples];
    for (int done = 0; done < count;) {
        int n = count - done < block_samples ? count - done : block_samples;
        for (int i = 0; i < n; ++i)
            differences[i] = float_difference(first[done + i], second[done + i]);
        if (!wav.write_floats(differences, n))
            return 0;
        done += n;
    }
    return 1;
}
