// Reader of headerless PCM: signed 16-bit little-endian words or unsigned 8-bit bytes.
#include "sound/raw_file.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "sound/diagnostics.h"
#include "sound/messages.h"
#include "sound/platform.h"

namespace {

constexpr std::size_t page_bytes = 4096;
constexpr std::size_t leftover_room = 16; // before the first page: a sample's bytes kept over a refill

// The first page boundary at or after p + leftover_room, inside an array of at least
// leftover_room + page_bytes - 1 bytes from p.
unsigned char* first_page_after_room(unsigned char* p)
{
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p) + leftover_room;
    std::uintptr_t aligned = (address + page_bytes - 1) & ~std::uintptr_t{page_bytes - 1};
    return p + leftover_room + (aligned - address);
}

} // namespace

raw_file::raw_file(const char* path, int width) : sound_file(path)
{
    is_16bit = width == 16 ? 1 : 0;
}

int raw_file::open(int report_errors)
{
    file.reset(open_input_stream(path.get()));
    if (!file) {
        if (report_errors)
            report_system_error(path.get());
        return 0;
    }
    int64_t size = stream_size(file.get());
    if (size < 0) {
        if (report_errors)
            report_error(messages::unknown_size, path.get());
        return 0;
    }
    read_ahead_storage.reset(new (std::nothrow) unsigned char[leftover_room + page_bytes - 1 + read_ahead_bytes]);
    if (!read_ahead_storage) {
        if (report_errors)
            report_error(messages::no_memory, nullptr);
        return 0;
    }
    read_ahead = first_page_after_room(read_ahead_storage.get());
    next = read_ahead;
    buffered = 0;
    stream_offset = -1;
    stream_ended = false;
    length = is_16bit ? size >> 1 : size;
    remaining = length;
    return 1;
}

const char* raw_file::type_name() const
{
    return is_16bit ? "RAW16" : "RAW8";
}

void raw_file::refill(int64_t needed_bytes)
{
    if (stream_ended)
        return;
    // The header readers may have moved the stream: the first fill starts where it stands.
    if (stream_offset < 0) {
        stream_offset = stream_tell(file.get());
        if (stream_offset < 0)
            stream_offset = 0;
    }
    std::size_t in_page = static_cast<std::size_t>(stream_offset % static_cast<int64_t>(page_bytes));
    unsigned char* fill = read_ahead + in_page;
    std::memmove(fill - buffered, next, buffered);
    next = fill - buffered;
    std::size_t asked = read_ahead_bytes - in_page;
    if (static_cast<int64_t>(asked) > needed_bytes - static_cast<int64_t>(buffered))
        asked = static_cast<std::size_t>(needed_bytes - static_cast<int64_t>(buffered));
    std::size_t got = std::fread(fill, 1, asked, file.get());
    if (got < asked)
        stream_ended = true;
    stream_offset += static_cast<int64_t>(got);
    buffered += got;
}

int raw_file::read(int16_t* buffer, int count)
{
    int wanted = remaining < count ? static_cast<int>(remaining) : count;
    int got = 0;
    const std::size_t element = is_16bit ? 2 : 1;
    while (got < wanted) {
        if (buffered < element) {
            refill((remaining - got) * static_cast<int64_t>(element));
            if (buffered < element)
                break;
        }
        std::size_t take = buffered / element;
        if (take > static_cast<std::size_t>(wanted - got))
            take = static_cast<std::size_t>(wanted - got);
        int16_t* out = buffer + got;
        if (is_16bit) {
            std::memcpy(out, next, take * 2);
            if constexpr (std::endian::native == std::endian::big) {
                for (std::size_t i = 0; i < take; ++i) {
                    auto word = static_cast<uint16_t>(out[i]);
                    out[i] = static_cast<int16_t>(static_cast<uint16_t>(word << 8 | word >> 8));
                }
            }
        } else {
            // The byte with its top bit flipped becomes the high byte: (byte - 128) * 256.
            for (std::size_t i = 0; i < take; ++i)
                out[i] = static_cast<int16_t>(static_cast<uint16_t>((next[i] ^ 0x80u) << 8));
        }
        next += take * element;
        buffered -= take * element;
        got += static_cast<int>(take);
    }
    if (got < count)
        std::memset(buffer + got, 0, static_cast<std::size_t>(count - got) * sizeof(int16_t));
    remaining -= got;
    if (got < wanted)
        remaining = 0;
    return got;
}

int raw_file::read_view(int16_t* buffer, int count, const int16_t*& samples)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Then read would copy exactly these bytes, with no refill and no zeros behind them. The
        // words are read in place: an array of unsigned char gives its storage to the int16_t
        // objects that are read from it.
        bool all_there = count > 0 && remaining >= count
            && buffered >= static_cast<std::size_t>(count) * sizeof(int16_t);
        if (is_16bit && all_there && reinterpret_cast<std::uintptr_t>(next) % alignof(int16_t) == 0) {
            samples = reinterpret_cast<const int16_t*>(next);
            next += static_cast<std::size_t>(count) * sizeof(int16_t);
            buffered -= static_cast<std::size_t>(count) * sizeof(int16_t);
            remaining -= count;
            return count;
        }
    }
    samples = buffer;
    return read(buffer, count);
}
