// Reader of headerless PCM: signed 16-bit little-endian words or unsigned 8-bit bytes.
#include "sound/raw_file.h"

#include <bit>
#include <cstring>

#include "sound/diagnostics.h"
#include "sound/messages.h"
#include "sound/platform.h"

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
    length = is_16bit ? size >> 1 : size;
    remaining = length;
    return 1;
}

const char* raw_file::type_name() const
{
    return is_16bit ? "RAW16" : "RAW8";
}

int raw_file::read(int16_t* buffer, int count)
{
    int wanted = remaining < count ? static_cast<int>(remaining) : count;
    int got = 0;
    if (wanted > 0) {
        got = static_cast<int>(std::fread(buffer, is_16bit ? 2 : 1, static_cast<std::size_t>(wanted), file.get()));
        if (is_16bit) {
            if constexpr (std::endian::native == std::endian::big) {
                for (int i = 0; i < got; ++i)
                    {
                    auto word = static_cast<uint16_t>(buffer[i]);
                    buffer[i] = static_cast<int16_t>(static_cast<uint16_t>(word << 8 | word >> 8));
                }
            }
        } else {
            // From the last byte down: entry i covers bytes 2i and 2i+1, both at or behind byte i,
            // so no byte is overwritten before it has been widened.
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer);
            for (int i = got - 1; i >= 0; --i)
                buffer[i] = static_cast<int16_t>(static_cast<uint16_t>((bytes[i] ^ 0x80) << 8));
        }
    }
    if (got < count)
        std::memset(buffer + got, 0, static_cast<std::size_t>(count - got) * sizeof(int16_t));
    remaining -= got;
    if (got < wanted)
        remaining = 0;
    return got;
}
