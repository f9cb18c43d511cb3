// Files and an input stream over bytes in memory, through the files in memory, with a
// read error at a chosen offset if wanted.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "sound/input_stream.h"
#include "tests/support/memory_source.h"
#include "tests/support/fixtures.h"

// A file in memory under the path, whose bytes are borrowed from content; a read that reaches
// error_at fails there, when it is given.
inline memory_file memory_file_of(const char* path, const bytes& content, int64_t error_at = -1)
{
    memory_file file;
    file.path = path;
    file.data = content.data();
    file.size = content.size();
    file.error_at = error_at;
    return file;
}

// Puts files in memory in place of the file system's under their paths while it lives (see
// set_memory_files), and takes them away on destruction, also when an assertion returns early.
// The files are borrowed: they and their bytes must outlive the guard and the streams opened
// from them.
class memory_files_guard {
public:
    memory_files_guard(const memory_file* files, std::size_t count) { set_memory_files(files, count); }
    template <std::size_t count>
    explicit memory_files_guard(const memory_file (&files)[count]) : memory_files_guard(files, count)
    {
    }
    explicit memory_files_guard(const memory_file& file) : memory_files_guard(&file, 1) {}
    explicit memory_files_guard(memory_file&&) = delete; // a temporary would be gone at once
    ~memory_files_guard() { set_memory_files(nullptr, 0); }
    memory_files_guard(const memory_files_guard&) = delete;
    memory_files_guard& operator=(const memory_files_guard&) = delete;
};

class memory_stream {
public:
    explicit memory_stream(bytes content, int64_t error_at = -1, int error_number = EIO)
        : data(std::move(content)), file(memory_file_of("memory stream", data, error_at))
    {
        file.error_number = error_number;
        memory_files_guard seam(file);
        opened = stream.open(file.path);
    }
    memory_stream(const memory_stream&) = delete;
    memory_stream& operator=(const memory_stream&) = delete;

    bytes data;
    memory_file file;
    input_stream stream; // reads data; declared after it, so that it goes first
    int opened = 0;
};

// Closes a C stream: the deleter of the tests' own streams.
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
