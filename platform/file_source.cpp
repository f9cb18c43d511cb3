// The byte source of a file of the system, over a C stream of the platform's services.
#include "platform/byte_source.h"

#include <cerrno>
#include <cstdio>
#include <new>

namespace {

class file_source final : public byte_source {
public:
    file_source(std::FILE* opened, file_kind found_kind, int64_t found_size)
        : file(opened), file_kind_found(found_kind), size_found(found_size)
    {
    }
    ~file_source() override { std::fclose(file); }

    file_kind kind() const override { return file_kind_found; }
    int64_t size() const override { return size_found; }
    std::size_t read(void* to, std::size_t count, int& error) override
    {
        return platform::read_bytes(file, to, count, error);
    }
    int skip(uint64_t count) override { return platform::seek_forward(file, count); }

private:
    std::FILE* file;
    file_kind file_kind_found;
    int64_t size_found;
};

} // namespace

byte_source* open_file_source(const char* path)
{
    std::FILE* file = platform::open_for_reading(path);
    if (!file)
        return nullptr;
    file_kind kind = file_kind::other;
    if (!platform::stream_kind(file, kind))
        kind = file_kind::other;
    if (kind == file_kind::directory) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    // Every read goes through the input stream's buffer: a second one in the C library would only copy.
    std::setvbuf(file, nullptr, _IONBF, 0);
    int64_t size = -1;
    if (kind == file_kind::regular)
        size = platform::regular_file_size(file);
    if (kind_has_size(kind) && size < 0)
        size = platform::seek_end_offset(file);
    // Standard input may stand past the start of its file, where a program before this one left
    // it: its bytes are those from there on, none when it stands at the end or past it.
    if (size > 0) {
        int64_t start = platform::stream_position(file);
        if (start > 0)
            size = size > start ? size - start : 0;
    }
    byte_source* source = new (std::nothrow) file_source(file, kind, size);
    if (!source) {
        std::fclose(file);
        errno = ENOMEM;
    }
    return source;
}
