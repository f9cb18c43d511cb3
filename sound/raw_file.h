// Reader of headerless PCM: signed 16-bit little-endian words or unsigned 8-bit bytes.
#pragma once

#include "sound/sound_file.h"

class raw_file : public sound_file {
public:
    // width is 8 or 16 bits per sample.
    raw_file(const char* path, int width);

    // Opens path and takes the file size as the sample count. Refuses a stream whose size
    // cannot be told (a pipe), with a diagnostic when report_errors is set.
    int open(int report_errors) override;
    const char* type_name() const override;
    // Reads straight into buffer; 8-bit bytes are widened in place. The first short read
    // ends the file: remaining drops to 0 there, so a file cut short cannot stall a caller.
    int read(int16_t* buffer, int count) override;
};
