// The input stream: the byte source of a file opened once, read ahead into memory in page-placed
// blocks and lent out as views, with the end of the file told apart from a read error.
#include "sound/input_stream.h"

#include <cassert>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t page_bytes = 4096;

// The one place where an input's source is chosen.
const source_opener file_system = {&platform::path_kind, &open_file_source};
const source_opener* opener = &file_system;

// The first page boundary at or after p + room.
unsigned char* first_page_after(unsigned char* p, std::size_t room)
{
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p) + room;
    std::uintptr_t aligned = (address + page_bytes - 1) & ~std::uintptr_t{page_bytes - 1};
    return p + room + (aligned - address);
}

} // namespace

void set_source_opener(const source_opener* replacement)
{
    opener = replacement ? replacement : &file_system;
}

int look_at_path(const char* path, file_kind& kind)
{
    return opener->look(path, kind);
}

input_stream::~input_stream() = default;

int input_stream::open(const char* path, std::size_t read_bytes)
{
    assert(!source && !storage);
    assert(read_bytes >= page_bytes && read_bytes % page_bytes == 0);
    source.reset(opener->open(path));
    if (!source)
        return 0;
    kind = source->kind();
    size = source->size();
    storage = allocate_array<unsigned char>(keep_room + page_bytes - 1 + read_bytes + zero_tail);
    if (!storage) {
        source.reset();
        errno = ENOMEM;
        return 0;
    }
    pages = first_page_after(storage.get(), keep_room);
    capacity = read_bytes;
    next = end = pages;
    std::memset(pages, 0, zero_tail);
    return 1;
}

std::size_t input_stream::read_source(unsigned char* to, std::size_t count, bool ahead)
{
    int number = 0;
    std::size_t got = source->read(to, count, number);
    if (number != 0 && ahead)
        held_error = number;
    else if (number != 0)
        fail(number);
    else if (got < count && !ahead)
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
    return fill_from_source(max_bytes, false);
}

std::size_t input_stream::read_ahead()
{
    return fill_from_source(unlimited, true);
}

std::size_t input_stream::fill_from_source(int64_t max_bytes, bool ahead)
{
    if (has_ended || error_number != 0 || !storage || max_bytes <= 0)
        return 0;
    std::size_t left = available();
    // More would be moved into the room in front of the page than there is.
    if (left > keep_room) {
        fail_misuse();
        return 0;
    }
    if (held_error != 0) {
        // The bytes behind those that came are wanted now: the read that failed is this one.
        fail(held_error);
        held_error = 0;
        return 0;
    }
    std::size_t in_page = static_cast<std::size_t>(end_offset % static_cast<int64_t>(page_bytes));
    unsigned char* fill = pages + in_page;
    std::memmove(fill - left, next, left);
    next = fill - left;
    std::size_t asked = capacity - in_page;
    if (static_cast<int64_t>(asked) > max_bytes)
        asked = static_cast<std::size_t>(max_bytes);
    std::size_t got = read_source(fill, asked, ahead);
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
    // The bytes where a read ahead failed are passed over, not read.
    held_error = 0;
    if (error_number != 0)
        return 0;
    if (has_ended)
        return 1;
    errno = 0;
    if (!source->skip(count)) {
        // The bytes behind cannot be told from others: the stream fails as a read would.
        fail(errno != 0 ? errno : EIO);
        return 0;
    }
    end_offset += static_cast<int64_t>(count);
    return 1;
}

int64_t input_stream::seek(int64_t offset, seek_origin origin)
{
    if (error_number != 0) {
        errno = error_number;
        return -1;
    }
    if (!source) {
        errno = EBADF;
        return -1;
    }
    int64_t here = position();
    int64_t target = 0;
    if (origin != seek_origin::end) {
        if (!seek_target(offset, origin, here, 0, target))
            return -1;
        if (target >= here && target - here <= static_cast<int64_t>(available())) {
            next += target - here;
            return target;
        }
    }
    // The source stands behind the bytes read ahead, not at position(): it is given the place.
    int64_t reached = origin == seek_origin::end ? source->seek(offset, origin) : source->seek(target, seek_origin::start);
    if (reached < 0)
        return -1;
    next = end = pages;
    std::memset(pages, 0, zero_tail);
    end_offset = reached;
    has_ended = false;
    held_error = 0;
    return reached;
}
