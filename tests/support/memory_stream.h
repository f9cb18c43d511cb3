// An input stream over bytes in memory, through the input layer's test seam, with a read error
// at a chosen offset if wanted.
#pragma once

#include <cstdio>
#include <string>

#include "sound/input_stream.h"
#include "sound/input_stream_testing.h"
#include "tests/support/fixtures.h"

class memory_stream {
public:
    explicit memory_stream(bytes content, int64_t error_at = -1, int error_number = EIO) : data(std::move(content))
    {
        file.path = "memory stream";
        file.data = data.data();
        file.size = data.size();
        file.error_at = error_at;
        file.error_number = error_number;
        set_memory_files(&file, 1);
        opened = stream.open(file.path);
        set_memory_files(nullptr, 0);
    }
    memory_stream(const memory_stream&) = delete;
    memory_stream& operator=(const memory_stream&) = delete;

    bytes data;
    memory_file file;
    input_stream stream; // reads data; declared after it, so that it goes first
    int opened = 0;
};

// Closes a C stream; for the tests' own fmemopen streams.
struct stream_close {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
