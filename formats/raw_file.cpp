// Reader of headerless PCM: signed 16-bit little-endian words or unsigned 8-bit bytes.
#include "formats/raw_file.h"

#include <bit>
#include <cstdint>
#include <cerrno>
#include <cstring>

#include "sound/diagnostics.h"
#include "sound/messages.h"

raw_file::raw_file(const char* path, int width, diagnostics& channel) : sound_file(path, channel)
{
    is_16bit = width == 16;
    declared.type = is_16bit ? "RAW16" : "RAW8";
    declared.bits = is_16bit ? 16 : 8;
}

int raw_file::open(int report_errors)
{
    if (!open_sized_stream(report_errors))
        return 0;
    declared.length = is_16bit ? stream.size >> 1 : stream.size;
    remaining = declared.length;
    return 1;
}

int raw_file::read_samples(int16_t* buffer, int count)
{
    if (is_16bit) {
        return read_elements(buffer, count, 2, [](const unsigned char* from, std::size_t n, int16_t* out) {
            std::memcpy(out, from, n * 2);
            if constexpr (std::endian::native == std::endian::big) {
                for (std::size_t i = 0; i < n; ++i) {
                    auto word = static_cast<uint16_t>(out[i]);
                    out[i] = static_cast<int16_t>(static_cast<uint16_t>(word << 8 | word >> 8));
                }
            }
        });
    }
    // The byte with its top bit flipped becomes the high byte: (byte - 128) * 256.
    return read_elements(buffer, count, 1, [](const unsigned char* from, std::size_t n, int16_t* out) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<int16_t>(static_cast<uint16_t>((from[i] ^ 0x80u) << 8));
    });
}

int raw_file::view_samples(int16_t* buffer, int count, const int16_t*& samples)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Then read would copy exactly these bytes, with no refill and no zeros behind them. The
        // words are read in place: an array of unsigned char gives its storage to the int16_t
        // objects that are read from it.
        std::size_t bytes = static_cast<std::size_t>(count) * sizeof(int16_t);
        bool all_there = count > 0 && remaining >= count && stream.available() >= bytes;
        if (is_16bit && all_there && reinterpret_cast<std::uintptr_t>(stream.data()) % alignof(int16_t) == 0) {
            samples = reinterpret_cast<const int16_t*>(stream.data());
            stream.advance(bytes);
            remaining -= count;
            return count;
        }
    }
    samples = buffer;
    return read_samples(buffer, count);
}
