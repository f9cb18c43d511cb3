// Reader of headerless PCM: signed 16-bit little-endian words or unsigned 8-bit bytes.
#pragma once

#include "sound/sound_file.h"

class raw_file : public sound_file {
public:
    // width is 8 or 16 bits per sample.
    raw_file(const char* path, int width);

    // Opens path and takes the file size as the sample count. Refuses a FIFO or a socket without
    // opening it, and any stream whose size cannot be told, with a diagnostic when report_errors
    // is set.
    int open(int report_errors) override;
    const char* type_name() const override;
    // Delivers the file's bytes in order from the stream position that the first read finds;
    // 8-bit bytes are widened. The first short read ends the file: remaining drops to 0 there, so
    // a file cut short cannot stall a caller; a read error is reported there too. A partial
    // 16-bit word at the end is not delivered.
    int read(int16_t* buffer, int count) override;
    // Lends the samples straight from the stream's read-ahead when they are 16-bit words of this
    // machine's byte order, at an even address, and all of the count are there; reads into buffer
    // otherwise.
    int read_view(int16_t* buffer, int count, const int16_t*& samples) override;
};
