// The file of --diff: the difference first - second of every compared position, saturated to
// 16 bits, written as a 16-bit PCM WAV file through the writer of audiff-decode.
#include "driver/difference_file.h"

#include <algorithm>

#include "driver/decode_messages.h"
#include "driver/decoder.h"
#include "platform/platform.h"
#include "sound/diagnostics.h"

int subtract_saturated(const int16_t* first, const int16_t* second, int count, int16_t* difference)
{
    // A plain loop in 16-bit lanes that the compilers turn into vector code: the difference wraps
    // exactly when a and b differ in sign and the wrapped one's sign is not a's; the saturated
    // value then has a's sign.
    int clipped = 0;
    for (int i = 0; i < count; ++i) {
        int16_t a = first[i];
        int16_t b = second[i];
        auto wrapped = static_cast<int16_t>(static_cast<uint16_t>(a) - static_cast<uint16_t>(b));
        bool saturated = ((a ^ b) & (a ^ wrapped)) < 0;
        clipped += saturated;
        difference[i] = saturated ? static_cast<int16_t>(INT16_MAX ^ (a >> 15)) : wrapped;
    }
    return clipped;
}

difference_file::choice difference_file::choose(const char* given_target, const char* name1, const char* name2,
                                                std::FILE* standard_output, bool output_free)
{
    target = given_target;
    if (!output.choose(target, standard_output))
        return choice::refused;
    // The WAV file and the report would share the stream, or the file that standard output
    // writes would be replaced under the report.
    if (!output_free
        && (output.writes_standard_output() || platform::stream_is_file(standard_output, target))) {
        report_error(difference_messages::standard_output_taken, target);
        return choice::rejected;
    }
    for (const char* name : {name1, name2}) {
        // The name "-" is standard input, which may be open on the file that would be replaced.
        if (platform::is_standard_input(name)) {
            if (!output.writes_standard_output() && platform::stream_is_file(stdin, target)) {
                report_error(decode_messages::same_file, target);
                return choice::refused;
            }
        } else if (!output.check_input(name)) {
            return choice::refused;
        }
    }
    return choice::chosen;
}

int difference_file::start(const sound_file& first, const sound_file& second)
{
    int64_t length = std::max(first.length, second.length);
    if (length > max_wav_samples) {
        report_error(difference_messages::too_long, target);
        return 0;
    }
    // The first file's channels and rate, as audiff-decode takes an input's.
    int channels = default_channels;
    uint32_t sample_rate = default_sample_rate;
    if (!choose_wav_format(first, decode_command_line{}, channels, sample_rate))
        return 0;
    unsigned char header[wav_header_size];
    make_wav_header(header, length, channels, sample_rate);
    if (!output.open())
        return 0;
    output.reserve(wav_header_size + 2 * length);
    return output.write_bytes(header, sizeof header);
}

int difference_file::take(const int16_t* first, const int16_t* second, int count, int64_t)
{
    clipped += subtract_saturated(first, second, count, block);
    return output.write_samples(block, count);
}

int difference_file::finish()
{
    return output.finish();
}
