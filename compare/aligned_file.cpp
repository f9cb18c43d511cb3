// One input of a comparison at an offset: the held prefix first, then the rest of the file.
#include "compare/aligned_file.h"

#include <algorithm>
#include <cstring>

#include "compare/passes.h"

aligned_file::aligned_file(sound_file& given) : sound_file(given.path.get(), given.diag), file(given)
{
    declared = file.info();
    follow_file();
}

void aligned_file::follow_file()
{
    remaining = prefix_length() + file.remaining;
    read_error = file.read_error;
}

int aligned_file::hold_prefix(int64_t count)
{
    count = std::clamp<int64_t>(count, 0, file.remaining);
    held = allocate_array<int16_t>(static_cast<std::size_t>(count));
    held_count = 0;
    held_at = 0;
    if (!held)
        return 0;
    while (held_count < count && file.remaining > 0 && file.read_error == 0) {
        int ask = static_cast<int>(std::min<int64_t>(count - held_count, block_samples));
        int16_t* target = held.get() + held_count;
        const int16_t* samples = nullptr;
        int delivered = file.read_view(target, ask, samples);
        if (samples != target)
            std::memcpy(target, samples, static_cast<std::size_t>(delivered) * sizeof *samples);
        held_count += delivered;
        if (delivered == 0)
            break;
    }
    follow_file();
    return 1;
}

void aligned_file::leave_out(int64_t count)
{
    count = std::max<int64_t>(count, 0);
    declared.length = count < declared.length ? declared.length - count : 0;
    int64_t from_prefix = std::min(count, prefix_length());
    held_at += from_prefix;
    count -= from_prefix;
    int16_t scratch[block_samples];
    while (count > 0 && file.remaining > 0 && file.read_error == 0) {
        const int16_t* samples = nullptr;
        int delivered = file.read_view(scratch, static_cast<int>(std::min<int64_t>(count, block_samples)), samples);
        if (delivered == 0)
            break;
        count -= delivered;
    }
    follow_file();
}

int aligned_file::open(int)
{
    return 0;
}

int aligned_file::view_samples(int16_t* buffer, int count, const int16_t*& samples)
{
    int64_t held_left = prefix_length();
    if (held_left == 0) {
        int delivered = file.read_view(buffer, count, samples);
        follow_file();
        return delivered;
    }
    // The prefix is lent while it fills the whole request.
    if (held_left >= count) {
        samples = prefix();
        held_at += count;
        follow_file();
        return count;
    }
    int from_prefix = static_cast<int>(held_left);
    std::memcpy(buffer, prefix(), static_cast<std::size_t>(from_prefix) * sizeof *buffer);
    held_at += from_prefix;
    int delivered = from_prefix + file.read(buffer + from_prefix, count - from_prefix);
    samples = buffer;
    follow_file();
    return delivered;
}

int aligned_file::read_samples(int16_t* buffer, int count)
{
    const int16_t* samples = nullptr;
    int delivered = view_samples(buffer, count, samples);
    if (samples != buffer)
        std::memcpy(buffer, samples, static_cast<std::size_t>(count) * sizeof *buffer);
    return delivered;
}
