// Reader of RIFF WAVE files holding PCM integers of 1 to 32 bits or IEEE floats of 32 or 64 bits,
// plain or in the extensible layout, whatever other chunks stand around the fmt chunk; and of
// their form with 64-bit sizes, RF64 (or BW64), whose ds64 chunk gives the sizes that pass 32 bits.
#pragma once

#include "formats/raw_file.h"

class wav_file : public raw_file {
public:
    explicit wav_file(const char* path, diagnostics& channel = process_diagnostics());

    // Opens the file as raw_file does, then walks the chunks from byte 12 (in an RF64 file from
    // behind its ds64 chunk) to the data chunk and leaves the stream at its first sample. A chunk
    // of an RF64 file whose 32-bit size is 0xffffffff has the ds64 chunk's size: the data's, or
    // that of its table's entry for it. "Unsupported WAV format" is printed whatever report_errors
    // says.
    int open(int report_errors) override;

    // Set before open by a caller that has another reader for the codings that this one does not
    // take: a file whose format tag is none of PCM, float and extensible is then refused quietly,
    // with refused_for_coding set, for that caller to hand on.
    bool hand_on_coding = false;
    // open refused the file for its format tag alone (see hand_on_coding).
    bool refused_for_coding = false;

protected:
    // Samples of 8 or 16 bits are raw_file's; wider ones are brought to 16 bits here (floats times
    // 32768, rounded to nearest, clipped, a NaN as 0; integers cut to their top 16 bits).
    int read_samples(int16_t* buffer, int count) override;
    int view_samples(int16_t* buffer, int count, const int16_t*& samples) override;
    // Samples wider than 16 bits and floats straight from their bytes, under the same rule as
    // read_samples: integers of 3 and 4 bytes as the value of the little-endian integer
    // (left-justified, as the file stores a sample of fewer bits), floats as f * 32768, a sample
    // that is not a finite number there as 0, with its warning once. Samples of 8 or 16 bits go
    // through read_samples, and so do the units of floats, which have none.
    int unit_samples(int32_t* buffer, int count) override;
    int real_samples(double* buffer, int count) override;

private:
    // read_samples for samples wider than 16 bits.
    int read_wide(int16_t* buffer, int count);

    // Bytes per sample in the file: 1, 2, 3, 4 (integer or float) or 8 (float).
    int sample_bytes = 2;
    bool is_float = false;
};
