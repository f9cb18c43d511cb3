// Files held in memory in place of the file system's, through the input stream's source opener.
#include "tests/support/memory_source.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Serves paths from a borrowed array of files in memory and leaves other paths to the file system.
// set_memory_files stores the array and installs look and open, which both search it through
// find_memory_file. open gives each stream a memory_source with its own offset, so streams on one
// file do not move each other.
const memory_file* memory_files = nullptr;
std::size_t memory_file_count = 0;

const memory_file* find_memory_file(const char* path)
{
    // Names must match exactly, and the first of two equal paths wins.
    for (std::size_t i = 0; i < memory_file_count; ++i)
        if (std::strcmp(memory_files[i].path, path) == 0)
            return &memory_files[i];
    return nullptr;
}

class memory_source final : public byte_source {
public:
    explicit memory_source(const memory_file& source_file) : file(source_file) {}

    file_kind kind() const override { return file.kind; }
    int64_t size() const override { return kind_has_size(file.kind) ? static_cast<int64_t>(file.size) : -1; }

    std::size_t read(void* to, std::size_t count, int& error) override
    {
        auto at = static_cast<std::size_t>(offset);
        // An offset at or past the end, which skip can reach, delivers 0 bytes.
        std::size_t got = at < file.size ? file.size - at : 0;
        if (got > count)
            got = count;
        // With error_at 100, a read of 20 at offset 90 delivers 10 bytes and the error. The next
        // read at 100 delivers none and fails again, until a skip or seek reaches error_end.
        bool fails = file.error_at >= 0 && offset + static_cast<int64_t>(count) > file.error_at
                  && (file.error_end < 0 || offset < file.error_end);
        if (fails)
            got = file.error_at > offset ? static_cast<std::size_t>(file.error_at - offset) : 0;
        if (got > 0)
            std::memcpy(to, file.data + at, got);
        offset += static_cast<int64_t>(got);
        error = fails ? file.error_number : 0;
        return got;
    }

    int skip(uint64_t count) override
    {
        offset += static_cast<int64_t>(count);
        return 1;
    }

    // A FIFO or a socket in memory cannot seek, as the system's cannot.
    int64_t seek(int64_t to, seek_origin origin) override
    {
        if (!kind_has_size(file.kind)) {
            errno = ESPIPE;
            return -1;
        }
        int64_t target = 0;
        // offset is assigned only after success, so a refused seek keeps the position.
        if (!seek_target(to, origin, offset, static_cast<int64_t>(file.size), target))
            return -1;
        offset = target;
        return offset;
    }
    int64_t tell() const override { return offset; }

private:
    const memory_file& file;
    int64_t offset = 0;
};

int look(const char* path, file_kind& kind)
{
    if (const memory_file* m = find_memory_file(path)) {
        kind = m->kind;
        return 1;
    }
    return platform::path_kind(path, kind);
}

byte_source* open(const char* path)
{
    const memory_file* m = find_memory_file(path);
    if (!m)
        return open_file_source(path);
    if (m->kind == file_kind::directory) {
        errno = EISDIR;
        return nullptr;
    }
    // A failed allocation gives null and an errno, like other failed opens.
    byte_source* source = new (std::nothrow) memory_source(*m);
    if (!source)
        errno = ENOMEM;
    return source;
}

// Its address is handed to set_source_opener, so it must have static lifetime.
const source_opener memory_or_file_system = {&look, &open};

} // namespace

void set_memory_files(const memory_file* files, std::size_t count)
{
    memory_files = count > 0 ? files : nullptr;
    // Null files with a nonzero count also end as null and 0, so the search never touches a null
    // array.
    memory_file_count = memory_files ? count : 0;
    set_source_opener(memory_files ? &memory_or_file_system : nullptr);
}
