// Reader of RIFF WAVE files holding uncompressed PCM, 8 or 16 bits per sample.
#pragma once

#include "formats/raw_file.h"

class wav_file : public raw_file {
public:
    int channels = 0;         // from the fmt chunk; the comparison does not read them
    uint32_t sample_rate = 0;

    explicit wav_file(const char* path);

    // Opens the file as raw_file does, then reads the RIFF WAVE header and leaves the stream at
    // the first sample. "Unsupported WAV format" is printed whatever report_errors says.
    int open(int report_errors) override;
    const char* type_name() const override;
};
