// The byte source of a file of the system, over a C stream of the platform's services.
#include "platform/byte_source.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>

namespace {

class file_source final : public byte_source {
public:
    file_source(std::FILE* opened, file_kind found_kind, int64_t found_size, int64_t found_start)
        : file(opened), file_kind_found(found_kind), size_found(found_size), start(found_start)
    {
    }
    ~file_source() override { std::fclose(file); }

    file_kind kind() const override { return file_kind_found; }
    int64_t size() const override { return size_found; }
    std::size_t read(void* to, std::size_t count, int& error) override
    {
        std::size_t got = platform::read_bytes(file, to, count, error);
        position += static_cast<int64_t>(got);
        return got;
    }
    int skip(uint64_t count) override
    {
        if (!platform::seek_forward(file, count))
            return 0;
        position = count > static_cast<uint64_t>(INT64_MAX - position) ? INT64_MAX
                                                                         : position + static_cast<int64_t>(count);
        return 1;
    }
    int64_t seek(int64_t offset, seek_origin origin) override
    {
        // A pipe's seek fails on POSIX, but need not on every system: none is asked for.
        if (!kind_has_size(file_kind_found)) {
            errno = ESPIPE;
            return -1;
        }
        int64_t end_offset = 0;
        if (origin == seek_origin::end) {
            end_offset = platform::seek_end_offset(file);
            if (end_offset < 0)
                return -1;
            end_offset = end_offset > start ? end_offset - start : 0;
        }
        int64_t target = 0;
        if (!seek_target(offset, origin, position, end_offset, target))
            return -1;
        if (target > INT64_MAX - start) {
            errno = EINVAL;
            return -1;
        }
        if (!platform::seek_to_offset(file, start + target))
            return -1;
        position = target;
        return position;
    }
    int64_t tell() const override { return position; }

private:
    std::FILE* file;
    file_kind file_kind_found;
    int64_t size_found;
    int64_t start;        // where the file stood when it was opened: the source's offset 0
    int64_t position = 0; // from start
};

} // namespace

int seek_target(int64_t offset, seek_origin origin, int64_t position, int64_t end_offset, int64_t& target)
{
    int64_t base = origin == seek_origin::start ? 0 : origin == seek_origin::current ? position : end_offset;
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
        errno = EINVAL;
        return 0;
    }
    target = base + offset;
    return 1;
}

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
    int64_t start = kind_has_size(kind) ? platform::stream_position(file) : 0;
    if (start < 0)
        start = 0;
    if (size > 0 && start > 0)
        size = size > start ? size - start : 0;
    byte_source* source = new (std::nothrow) file_source(file, kind, size, start);
    if (!source) {
        std::fclose(file);
        errno = ENOMEM;
    }
    return source;
}
