// The reader interface that every input format implements, and the opener that picks a reader.
#include "sound/sound_file.h"

#include <new>

#include "acm/acm_file.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"
#include "sound/platform.h"
#include "sound/raw_file.h"
#include "sound/wav_file.h"

sound_file::sound_file(const char* given_path) : path(_strdup(given_path)) {}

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
    for (file_type attempt : {type_wav, type_acm, type_raw16}) {
        std::unique_ptr<sound_file> reader = make_reader(path, attempt);
        if (reader && reader->open(0))
            return reader;
    }
    return nullptr;
}
