// The opener: picks the reader for a path, by the type given or by trying each format in turn.
#include "formats/open_sound_file.h"

#include <new>

#include "formats/acm_file.h"
#include "formats/raw_file.h"
#include "formats/wav_file.h"
#include "sound/diagnostics.h"
#include "sound/input_stream.h"
#include "sound/messages.h"

namespace {

std::unique_ptr<sound_file> make_reader(const char* path, file_type type, diagnostics& channel)
{
    std::unique_ptr<sound_file> reader;
    switch (type) {
    case type_raw8:
        reader.reset(new (std::nothrow) raw_file(path, 8, channel));
        break;
    case type_auto:
    case type_raw16:
        reader.reset(new (std::nothrow) raw_file(path, 16, channel));
        break;
    case type_wav:
        reader.reset(new (std::nothrow) wav_file(path, channel));
        break;
    case type_acm:
        reader.reset(new (std::nothrow) acm_file(path, channel));
        break;
    }
    if (reader && !reader->path)
        reader.reset();
    if (!reader)
        channel.error(messages::no_memory, nullptr);
    return reader;
}

} // namespace

std::unique_ptr<sound_file> open_sound_file(const char* path, file_type type, diagnostics& channel)
{
    if (type != type_auto) {
        std::unique_ptr<sound_file> reader = make_reader(path, type, channel);
        if (reader && !reader->open(1))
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
        std::unique_ptr<sound_file> reader = make_reader(path, attempt, channel);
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
        // A RIFF/WAVE file that the WAV reader cannot read, already reported: its header is no sound.
        if (reader->format_refused)
            return nullptr;
    }
    return nullptr;
}
