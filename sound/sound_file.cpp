// The reader interface that every input format implements, and the opener that picks a reader.
#include "sound/sound_file.h"

#include <cerrno>

#include "formats/acm_file.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"
#include "platform/platform.h"
#include "formats/raw_file.h"
#include "formats/wav_file.h"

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
    remaining = 0;
    if (read_error != 0)
        return;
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
    if (stream.error() != 0)
        return fail_open_with(report_errors, stream.error());
    if (report_errors || always)
        report_error(message, path.get());
    return 0;
}

namespace {

std::unique_ptr<sound_file> make_reader(const char* path, file_type type)
{
    std::unique_ptr<sound_file> reader;
    switch (type) {
    case type_raw8:
        reader.reset(new (std::nothrow) raw_file(path, 8));
        break;
    case type_auto:
    case type_raw16:
        reader.reset(new (std::nothrow) raw_file(path, 16));
        break;
    case type_wav:
        reader.reset(new (std::nothrow) wav_file(path));
        break;
    case type_acm:
        reader.reset(new (std::nothrow) acm_file(path));
        break;
    }
    if (reader && !reader->path)
        reader.reset();
    if (!reader)
        report_error(messages::no_memory, nullptr);
    return reader;
}

} // namespace

std::unique_ptr<sound_file> open_sound_file(const char* path, file_type type)
{
    if (type != type_auto) {
        std::unique_ptr<sound_file> reader = make_reader(path, type);
        if (reader && !reader->open_verbose())
            reader.reset();
        return reader;
    }
    // A FIFO can be opened only once, and only the ACM reader needs no size. (A socket cannot be
    // opened by name at all: the ACM reader refuses it quietly, the raw reader for its size.)
    file_kind kind = file_kind::regular;
    bool sized = !look_at_path(path, kind) || kind_has_size(kind);
    for (file_type attempt : {type_wav, type_acm, type_raw16}) {
        if (!sized && attempt == type_wav)
            continue;
        // Without memory for a reader, a later attempt could only take the file for what it is not.
        std::unique_ptr<sound_file> reader = make_reader(path, attempt);
        if (!reader)
            return nullptr;
        // The last attempt fails only where -16 would, and says why as -16 does.
        bool last = attempt == type_raw16;
        if (reader->open(last ? 1 : 0))
            return reader;
        if (!last && reader->open_failure != 0) {
            // The system refused the file, a read failed, or an ACM file found no memory: a later
            // attempt would fail too, or measure the file as what it is not.
            reader->report_open_failure();
            return nullptr;
        }
    }
    return nullptr;
}
