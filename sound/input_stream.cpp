// The one place where the tool reads the operating system: a file opened once, read ahead into
// memory in page-placed blocks and lent out as views, with the end of the file told apart from a
// read error.
#include "sound/input_stream.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "sound/input_stream_testing.h"

namespace {

constexpr std::size_t page_bytes = 4096;

const memory_file* memory_files = nullptr;
std::size_t memory_file_count = 0;

const memory_file* find_memory_file(const char* path)
{
    for (std::size_t i = 0; i < memory_file_count; ++i)
        if (std::strcmp(memory_files[i].path, path) == 0)
            return &memory_files[i];
    return nullptr;
}

// The first page boundary at or after p + room.
unsigned char* first_page_after(unsigned char* p, std::size_t room)
{
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p) + room;
    std::uintptr_t aligned = (address + page_bytes - 1) & ~std::uintptr_t{page_bytes - 1};
    return p + room + (aligned - address);
}

} // namespace

void set_memory_files(const memory_file* files, std::size_t count)
{
    memory_files = count > 0 ? files : nullptr;
    memory_file_count = memory_files ? count : 0;
}

bool kind_has_size(file_kind kind)
{
    return kind != file_kind::fifo && kind != file_kind::socket;
}

int look_at_path(const char* path, file_kind& kind)
{
    if (const memory_file* m = find_memory_file(path)) {
        kind = m->kind;
        return 1;
    }
    return platform::path_kind(path, kind);
}

input_stream::~input_stream() = default;

int input_stream::open(const char* path, std::size_t read_bytes)
{
    assert(!file && !memory && !storage);
    assert(read_bytes >= page_bytes && read_bytes % page_bytes == 0);
    if (const memory_file* m = find_memory_file(path)) {
        if (m->kind == file_kind::directory) {
            errno = EISDIR;
            return 0;
        }
        memory = m;
        kind = m->kind;
        size = kind_has_size(kind) ? static_cast<int64_t>(m->size) : -1;
    } else {
        file.reset(platform::open_for_reading(path));
        if (!file)
            return 0;
        if (!platform::stream_kind(file.get(), kind))
            kind = file_kind::other;
        if (kind == file_kind::directory) {
            file.reset();
            errno = EISDIR;
            return 0;
        }
        // Every read goes through the buffer below: a second one in the C library would only copy.
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
        if (kind == file_kind::regular)
            size = platform::regular_file_size(file.get());
        if (kind_has_size(kind) && size < 0)
            size = platform::seek_end_offset(file.get());
    }
    storage = allocate_array<unsigned char>(keep_room + page_bytes - 1 + read_bytes + zero_tail);
    if (!storage) {
        file.reset();
        memory = nullptr;
        errno = ENOMEM;
        return 0;
    }
    pages = first_page_after(storage.get(), keep_room);
    capacity = read_bytes;
    next = end = pages;
    std::memset(pages, 0, zero_tail);
    return 1;
}

std::size_t input_stream::read_source(unsigned char* to, std::size_t count)
{
    if (memory) {
        auto offset = static_cast<std::size_t>(memory_offset);
        std::size_t got = offset < memory->size ? memory->size - offset : 0;
        if (got > count)
            got = count;
        bool fails = memory->error_at >= 0 && memory_offset + static_cast<int64_t>(count) > memory->error_at;
        if (fails)
            got = memory->error_at > memory_offset ? static_cast<std::size_t>(memory->error_at - memory_offset) : 0;
        if (got > 0)
            std::memcpy(to, memory->data + offset, got);
        memory_offset += static_cast<int64_t>(got);
        if (fails)
            fail(memory->error_number);
        else if (got < count)
            has_ended = true;
        return got;
    }
    int number = 0;
    std::size_t got = platform::read_bytes(file.get(), to, count, number);
    if (number != 0)
        fail(number);
    else if (got < count)
        has_ended = true;
    return got;
}

void input_stream::fail(int number)
{
    if (error_number == 0)
        error_number = number;
}

void input_stream::fail_misuse()
{
    fail(EINVAL);
    next = end;
}

std::size_t input_stream::refill(int64_t max_bytes)
{
    if (has_ended || error_number != 0 || !storage || max_bytes <= 0)
        return 0;
    std::size_t left = available();
    // More would be moved into the room in front of the page than there is.
    if (left > keep_room) {
        fail_misuse();
        return 0;
    }
    std::size_t in_page = static_cast<std::size_t>(end_offset % static_cast<int64_t>(page_bytes));
    unsigned char* fill = pages + in_page;
    std::memmove(fill - left, next, left);
    next = fill - left;
    std::size_t asked = capacity - in_page;
    if (static_cast<int64_t>(asked) > max_bytes)
        asked = static_cast<std::size_t>(max_bytes);
    std::size_t got = read_source(fill, asked);
    end = fill + got;
    end_offset += static_cast<int64_t>(got);
    std::memset(fill + got, 0, zero_tail);
    return got;
}

std::size_t input_stream::read(void* destination, std::size_t count)
{
    auto* to = static_cast<unsigned char*>(destination);
    std::size_t done = 0;
    while (done < count) {
        // Only what is asked: a header read leaves the samples behind it to the reads of samples.
        if (available() == 0 && refill(static_cast<int64_t>(count - done)) == 0)
            break;
        std::size_t take = available() < count - done ? available() : count - done;
        std::memcpy(to + done, next, take);
        next += take;
        done += take;
    }
    return done;
}

int input_stream::skip(uint64_t count)
{
    if (count <= available()) {
        next += count;
        return 1;
    }
    count -= available();
    next = end;
    if (error_number != 0)
        return 0;
    if (memory) {
        memory_offset += static_cast<int64_t>(count);
        end_offset += static_cast<int64_t>(count);
        return 1;
    }
    if (!kind_has_size(kind)) {
        // Nothing to seek on: the bytes are read and dropped.
        while (count > 0) {
            if (refill() == 0)
                return error_number == 0 ? 1 : 0;
            std::size_t take = available() < count ? available() : static_cast<std::size_t>(count);
            next += take;
            count -= take;
        }
        return 1;
    }
    if (has_ended)
        return 1;
    errno = 0;
    if (!platform::seek_forward(file.get(), count)) {
        // The bytes behind cannot be told from others: the stream fails as a read would.
        fail(errno != 0 ? errno : EIO);
        return 0;
    }
    end_offset += static_cast<int64_t>(count);
    return 1;
}
