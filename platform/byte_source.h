// The bytes behind an input, read front to back or moved about in: an interface of six calls
// (read, skip, seek, tell, kind, size) that the input stream reads through, and the source that reads a file of the system.
// Tests put sources of their own in its place (see set_source_opener in sound/input_stream.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/allocation.h"
#include "platform/platform.h"

// Where the offset of a seek counts from: the start of the source, its position, or its end.
enum class seek_origin { start, current, end };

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
    // Moves to offset bytes from origin, the start being where the source stood when it was
    // opened (as for size); the place may lie past the end, not before the start. Returns the new
    // position, or -1 with errno set and the position as it was: ESPIPE for a source that cannot
    // seek (a FIFO, a socket), EINVAL for a place before the start or beyond 64 bits.
    virtual int64_t seek(int64_t offset, seek_origin origin) = 0;
    // The position, from the start: the bytes read and passed over since the source was opened,
    // from where the last seek put it. A source that cannot seek tells it too.
    virtual int64_t tell() const = 0;
};

// The place that a seek of offset from origin aims at, for a source at position whose end lies
// at end_offset: 1 with target set, or 0 with errno set to EINVAL for a place before the start or
// beyond 64 bits.
int seek_target(int64_t offset, seek_origin origin, int64_t position, int64_t end_offset, int64_t& target);

// Opens path, in UTF-8, as a file of the system, read without a buffer of the C library (the
// input stream has its own). The source, from new (std::nothrow); null with errno set: the
// system's reason, EISDIR for a directory, which could not be read, ENOMEM.
byte_source* open_file_source(const char* path);
