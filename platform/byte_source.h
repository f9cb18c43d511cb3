// The bytes behind an input, read front to back: an interface of four calls (read, skip, kind,
// size) that the input stream reads through, and the source that reads a file of the system.
// Tests put sources of their own in its place (see set_source_opener in sound/input_stream.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/allocation.h"
#include "platform/platform.h"

class byte_source : public malloc_allocated {
public:
    byte_source() = default;
    virtual ~byte_source() = default;
    byte_source(const byte_source&) = delete;
    byte_source& operator=(const byte_source&) = delete;

    // What the source is, found when it was opened.
    virtual file_kind kind() const = 0;
    // Bytes in the source, found when it was opened: the size of a regular file, how far a block
    // or character device seeks (0 for /dev/null), each counted from where the source stood then
    // (standard input may stand past the start of its file); -1 for a FIFO, a socket, or when it
    // cannot be told.
    virtual int64_t size() const = 0;
    // Reads up to count bytes into to. Returns the number read: count, or fewer at the end with
    // error 0, or on a read error, with error set to its errno.
    virtual std::size_t read(void* to, std::size_t count, int& error) = 0;
    // Moves forward by count bytes, which may pass the end; 1, or 0 with errno set when the
    // source cannot seek.
    virtual int skip(uint64_t count) = 0;
};

// Opens path, in UTF-8, as a file of the system, read without a buffer of the C library (the
// input stream has its own). The source, from new (std::nothrow); null with errno set: the
// system's reason, EISDIR for a directory, which could not be read, ENOMEM.
byte_source* open_file_source(const char* path);
