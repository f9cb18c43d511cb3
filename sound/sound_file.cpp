// The reader interface that every input format implements: what all readers share.
#include "sound/sound_file.h"

#include <cerrno>

#include "sound/diagnostics.h"
#include "sound/messages.h"
#include "platform/platform.h"

// Builds the shared parts of a reader on the virtual read and open: single samples and the default
// view both go through read, so a format need only implement that. Failures end in a diagnostic
// naming the path. Read errors are kept in read_error and open errors in open_failure.
sound_file::sound_file(const char* given_path) : path(platform::_strdup(given_path)) {}

sound_file::~sound_file() = default;

int sound_file::open_verbose()
{
    return open(1);
}

int sound_file::read_view(int16_t* buffer, int count, const int16_t*& samples)
{
    samples = buffer;
    return read(buffer, count);
}

int16_t sound_file::read_sample()
{
    int16_t sample = 0;
    return read(&sample, 1) == 1 ? sample : 0;
}

void sound_file::warn_once(bool& given, const char* message)
{
    if (given)
        return;
    given = true;
    report_warning(message, path.get());
}

void sound_file::fail_reading()
{
    // Cleared before the early return, so a repeated failure still ends the file though it prints
    // nothing.
    remaining = 0;
    if (read_error != 0)
        return;
    // EIO stands in for a missing error number, because a zero read_error would let the next call
    // report again.
    read_error = stream.error() != 0 ? stream.error() : EIO;
    errno = read_error;
    report_system_error(path.get());
}

void sound_file::report_open_failure() const
{
    if (open_failure == ENOMEM) {
        report_error(messages::no_memory, path.get());
        return;
    }
    errno = open_failure;
    report_system_error(path.get());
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
    // A stream error takes precedence over message, and on this path always has no effect.
    if (stream.error() != 0)
        return fail_open_with(report_errors, stream.error());
    if (report_errors || always)
        report_error(message, path.get());
    return 0;
}
