// The file of --diff: the difference first - second of every compared position, written through
// the WAV writer: saturated to 16 bits in a 16-bit PCM file, or, for a pair that holds wide
// samples, on the 16-bit scale divided by 32768 in a file of 32-bit floats, not clipped.
#pragma once

#include <cstdint>

#include "compare/passes.h"
#include "output/safe_output.h"
#include "output/wav_writer.h"
#include "sound/sound_file.h"

namespace difference_messages {
// Why a target that the output guard rejects is refused, said by the command line's run.
inline constexpr char too_long[] = "The difference holds more samples than a WAV file can";
} // namespace difference_messages

// A difference a - b of two exact sample values on the 16-bit scale, as the float of a file of
// floats: (a - b) / 32768 rounded to the nearest float, +-inf beyond the floats' range.
float float_difference(double first, double second);

// The difference of a comparison, taking every pass as a sink. Until finish succeeds the file
// exists only as the destination's temporary file, which the destructor removes.
class difference_file : public block_sink {
public:
    // The destination, which the output guard chooses before either input is opened.
    safe_output& destination() { return output; }
    // Opens the output and writes the header for the compared streams first and second (their
    // larger length), in the first one's channels and rate where a WAV header holds them (else
    // 1 channel, 44100 Hz, with a warning for a value that it cannot hold): a file of floats when
    // either holds wide samples (see holds_wide_samples). 1, or 0 after a diagnostic, when the
    // difference holds more positions than a WAV file of its samples can or the output fails.
    int start(const sound_file& first, const sound_file& second);
    // Writes the saturated differences of the pass of a 16-bit pair; 0 when the output failed,
    // which it has reported.
    int take(const int16_t* first, const int16_t* second, int count, int64_t start) override;
    // Writes the float differences (see float_difference) of the pass of a wide pair; 0 when the
    // output failed, which it has reported.
    int take_reals(const double* first, const double* second, int count, int64_t start) override;
    // Writes out the rest and gives the file its name. 1, or 0 after a diagnostic.
    int finish();

    // The chosen target is standard output.
    bool writes_standard_output() const { return output.writes_standard_output(); }
    int64_t clipped = 0; // positions whose difference was saturated; 0 in a file of floats
    bool floats = false; // start chose a file of floats

private:
    safe_output output;
    wav_writer wav{output};
};
