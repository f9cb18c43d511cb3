// Files held in memory that look_at_path and input_stream::open take in place of the file
// system's, through the input stream's source opener, with a read error that can be made to
// happen at a chosen offset. Linked by the tests, the fuzzers and the benchmarks.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "sound/input_stream.h"

struct memory_file {
    const char* path = nullptr;          // the name under which it is opened
    const unsigned char* data = nullptr; // borrowed: its bytes, which must outlive the streams
    std::size_t size = 0;
    file_kind kind = file_kind::regular; // a FIFO or a socket has no size, a directory fails to open
    int64_t error_at = -1;               // a read that reaches this offset fails there; -1 never
    int64_t error_end = -1;              // where the failing bytes end: a read that begins here or
                                         // later succeeds; -1 none do
    int error_number = EIO;              // the errno of that failure
};

// From now on the paths of files[0 .. count) name these files; every other path still names
// what the file system holds. The array is borrowed until the next call; null and 0 end it.
void set_memory_files(const memory_file* files, std::size_t count);
