// The reader interface that every input format implements: what all readers share.
#include "sound/sound_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "sound/diagnostics.h"
#include "sound/messages.h"
#include "platform/platform.h"

// Carries the checks, conversions and failure reports that the format readers share. The public
// read calls note remaining, clear dropped_samples, hand the work to the format's virtual methods
// and pass the count that comes back to check_delivery. The default methods build on one another:
// real_samples goes through unit_samples, and unit_samples through read_samples. Failures while
// opening are kept in open_failure and failures while reading in read_error, so that callers can
// still see them after the report is printed or held back.
sound_file::sound_file(const char* given_path, diagnostics& channel)
    : path(platform::_strdup(given_path)), diag(channel)
{
}

sound_file::~sound_file() = default;

// A non-zero value also sets has_format, so raw PCM counts as having a format once one is given:
// (0, 44100) sets the rate and leaves channels as they were.
void sound_file::take_format(int channels, uint32_t sample_rate)
{
    if (channels != 0) {
        declared.channels = channels;
        declared.has_format = true;
    }
    if (sample_rate != 0) {
        declared.sample_rate = sample_rate;
        declared.has_format = true;
    }
}

int sound_file::view_samples(int16_t* buffer, int count, const int16_t*& samples)
{
    // Pointing samples at buffer tells read that there is nothing to copy.
    samples = buffer;
    return read_samples(buffer, count);
}

bool holds_wide_samples(const sound_info& info)
{
    return info.is_float || info.bits > 16;
}

int fraction_bits(const sound_info& info)
{
    return info.is_float || info.bits <= 16 ? 0 : info.bits > 24 ? 16 : 8;
}

const char* sample_format_name(const sound_info& info)
{
    if (info.is_float)
        return info.bits > 32 ? "float64" : "float32";
    return info.bits <= 8 ? "pcm8" : info.bits <= 16 ? "pcm16" : info.bits <= 24 ? "pcm24" : "pcm32";
}

void sound_file::check_delivery(int64_t before, int count, int delivered)
{
    // With 300 samples remaining and a count of 1024, 300 are expected; at the end of the file, 0.
    int64_t expected = count <= 0 || before <= 0 ? 0 : before < count ? before : count;
    bool kept_count = delivered == expected || (dropped_samples && delivered < expected);
    // remaining must fall by exactly the number delivered. After fail_reading it is 0 whatever was
    // delivered, so a read_error already set skips the check and is not reported twice.
    if ((!kept_count || remaining != before - delivered) && read_error == 0) {
        // A reader that delivers another number would shift one stream against the other.
        read_error = EIO;
        remaining = 0;
        errno = read_error;
        diag.system_error(path.get());
    }
}

int sound_file::read_view(int16_t* buffer, int count, const int16_t*& samples)
{
    // Taken before the call, because view_samples lowers remaining.
    int64_t before = remaining;
    dropped_samples = false;
    int delivered = view_samples(buffer, count, samples);
    check_delivery(before, count, delivered);
    return delivered;
}

int sound_file::read(int16_t* buffer, int count)
{
    const int16_t* samples = buffer;
    int delivered = read_view(buffer, count, samples);
    // The whole count is copied, not just the delivered samples, since the zeros behind them
    // belong to the result.
    if (samples != buffer)
        std::memcpy(buffer, samples, static_cast<std::size_t>(count) * sizeof *buffer);
    return delivered;
}

int sound_file::read_units(int32_t* buffer, int count)
{
    int64_t before = remaining;
    dropped_samples = false;
    int delivered = unit_samples(buffer, count);
    check_delivery(before, count, delivered);
    return delivered;
}

int sound_file::read_reals(double* buffer, int count)
{
    int64_t before = remaining;
    dropped_samples = false;
    int delivered = real_samples(buffer, count);
    check_delivery(before, count, delivered);
    return delivered;
}

int sound_file::unit_samples(int32_t* buffer, int count)
{
    // In pieces through the 16-bit samples; a piece delivered short ends the delivery (the end
    // of the file, a read error, or samples that the format drops), zeros behind it.
    constexpr int piece = 1024;
    int16_t samples[piece];
    int delivered = 0;
    while (delivered < count) {
        int asked = count - delivered < piece ? count - delivered : piece;
        // read_samples is called rather than read, so dropped_samples is not cleared between
        // pieces and read_units checks the total once. A count of 2500 is asked for as 1024, 1024
        // and 452.
        int got = read_samples(samples, asked);
        for (int i = 0; i < got; ++i)
            buffer[delivered + i] = samples[i];
        delivered += got;
        if (got < asked)
            break;
    }
    for (int i = delivered; i < count; ++i)
        buffer[i] = 0;
    return delivered;
}

int sound_file::real_samples(double* buffer, int count)
{
    // Integer samples scaled to the 16-bit scale, exactly, in pieces.
    constexpr int piece = 1024;
    int32_t units[piece];
    // For 24-bit samples this is 1/256, so 384 units become 1.5. A double holds any 32-bit integer
    // times such a power of two without rounding.
    const double unit = std::ldexp(1.0, -fraction_bits(declared));
    int delivered = 0;
    while (delivered < count) {
        int asked = count - delivered < piece ? count - delivered : piece;
        int got = unit_samples(units, asked);
        for (int i = 0; i < got; ++i)
            buffer[delivered + i] = units[i] * unit;
        delivered += got;
        if (got < asked)
            break;
    }
    for (int i = delivered; i < count; ++i)
        buffer[i] = 0.0;
    return delivered;
}

void sound_file::warn_once(bool& given, const char* message)
{
    if (given)
        return;
    given = true;
    diag.warning(message, path.get());
}

void sound_file::fail_reading()
{
    // Comes before the early return, so that a repeated failure also ends the file.
    remaining = 0;
    if (read_error != 0)
        return;
    // EIO stands in when the stream gives no number, because a read_error of 0 would mean that
    // nothing failed.
    read_error = stream.error() != 0 ? stream.error() : EIO;
    errno = read_error;
    diag.system_error(path.get());
}

void sound_file::report_open_failure() const
{
    if (open_failure == ENOMEM) {
        diag.error(messages::no_memory, path.get());
        return;
    }
    errno = open_failure;
    diag.system_error(path.get());
}

int sound_file::fail_open_with(int report_errors, int number)
{
    open_failure = number != 0 ? number : EIO;
    if (report_errors)
        report_open_failure();
    return 0;
}

int sound_file::fail_open(int report_errors, const char* message, bool always)
{
    // A read error outranks message, which may only be its consequence. On this path always has no
    // effect, but open_failure keeps the number.
    if (stream.error() != 0)
        return fail_open_with(report_errors, stream.error());
    if (report_errors || always)
        diag.error(message, path.get());
    return 0;
}

int sound_file::open_sized_stream(int report_errors)
{
    file_kind kind = file_kind::regular;
    // Looked at before opening, since opening a FIFO can wait for a writer. When the look itself
    // fails, the open below supplies the errno.
    if (look_at_path(path.get(), kind) && !kind_has_size(kind)) {
        if (report_errors)
            diag.error(messages::unknown_size, path.get());
        return 0;
    }
    if (!stream.open(path.get()))
        return fail_open_with(report_errors, errno);
    if (stream.size < 0) {
        if (report_errors)
            diag.error(messages::unknown_size, path.get());
        return 0;
    }
    return 1;
}
