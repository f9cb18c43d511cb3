// Reader of RIFF WAVE files holding PCM integers of 1 to 32 bits or IEEE floats of 32 or 64 bits,
// plain or in the extensible layout, whatever other chunks stand around the fmt chunk.
#pragma once

#include "formats/raw_file.h"

class wav_file : public raw_file {
public:
    explicit wav_file(const char* path, diagnostics& channel = process_diagnostics());

    // Opens the file as raw_file does, then walks the chunks from byte 12 to the data chunk and
    // leaves the stream at its first sample. "Unsupported WAV format" is printed whatever
    // report_errors says.
    int open(int report_errors) override;

protected:
    // Samples of 8 or 16 bits are raw_file's; wider ones are brought to 16 bits here.
    int read_samples(int16_t* buffer, int count) override;
    int view_samples(int16_t* buffer, int count, const int16_t*& samples) override;

private:
    // read_samples for samples wider than 16 bits.
    int read_wide(int16_t* buffer, int count);

    // Bytes per sample in the file: 1, 2, 3, 4 (integer or float) or 8 (float).
    int sample_bytes = 2;
    bool is_float = false;
};
