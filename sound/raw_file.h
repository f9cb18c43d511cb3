// Reader of headerless PCM: signed 16-bit little-endian words or unsigned 8-bit bytes.
#pragma once

#include <cstddef>
#include <memory>

#include "sound/sound_file.h"

// Bytes fetched from the stream per refill of a reader's read-ahead buffer.
inline constexpr std::size_t read_ahead_bytes = 256 * 1024;

class raw_file : public sound_file {
public:
    // width is 8 or 16 bits per sample.
    raw_file(const char* path, int width);

    // Opens path, takes the file size as the sample count and allocates the read-ahead buffer.
    // Refuses a stream whose size cannot be told (a pipe), and fails when memory runs out, with a
    // diagnostic when report_errors is set.
    int open(int report_errors) override;
    const char* type_name() const override;
    // Delivers the file's bytes in order from the stream position that the first read finds;
    // 8-bit bytes are widened. The first short read ends the file: remaining drops to 0 there, so
    // a file cut short cannot stall a caller. A partial 16-bit word at the end is not delivered.
    int read(int16_t* buffer, int count) override;
    // Lends the samples straight from the read-ahead buffer when they are 16-bit words of this
    // machine's byte order, at an even address, and all of the count are there; reads into buffer
    // otherwise.
    int read_view(int16_t* buffer, int count, const int16_t*& samples) override;

private:
    // Reads the next bytes of the stream into the read-ahead buffer, after the `buffered` bytes
    // still waiting there (fewer than one sample), and never more than needed_bytes in all.
    void refill(int64_t needed_bytes);

    std::unique_ptr<unsigned char[]> read_ahead_storage;
    // Start of a page inside read_ahead_storage with room for one leftover byte before it. A fill
    // lands at the same place within its page as the stream offset that it starts at: the kernel
    // copies much more slowly into a buffer whose address is a little off the file offset.
    unsigned char* read_ahead = nullptr;
    const unsigned char* next = nullptr; // next byte to deliver
    std::size_t buffered = 0;            // bytes from next on that are read and not delivered
    int64_t stream_offset = -1;          // offset of the stream's position; -1 before the first fill
    bool stream_ended = false;           // a fill got fewer bytes than it asked for
};
