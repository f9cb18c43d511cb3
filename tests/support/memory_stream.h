// An input stream over bytes in memory, through the input layer's test seam, with a read error
// at a chosen offset if wanted.
#pragma once

#include <cstdio>
#include <memory>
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

// Closes a C stream; for the tests' own streams over bytes.
struct stream_close {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A C stream that reads the bytes, null when it cannot be made: fmemopen over them where the C
// library has it, else a temporary file that holds a copy.
inline std::unique_ptr<std::FILE, stream_close> stream_of(bytes& data)
{
#if defined(_WIN32)
    return std::unique_ptr<std::FILE, stream_close>(temporary_file_of(data));
#else
    // fmemopen refuses a size of 0; an empty stream is one byte with the position behind it.
    static unsigned char empty = 0;
    std::unique_ptr<std::FILE, stream_close> f(data.empty() ? fmemopen(&empty, 1, "rb")
                                                            : fmemopen(data.data(), data.size(), "rb"));
    if (f && data.empty())
        std::fgetc(f.get());
    return f;
#endif
}
