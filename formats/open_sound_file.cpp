// The opener: picks the reader for a path, by the type given or by trying each format in turn.
#include "formats/open_sound_file.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>

#include "formats/acm_file.h"
#include "formats/library_file.h"
#include "formats/raw_file.h"
#include "formats/signatures.h"
#include "formats/wav_file.h"
#include "sound/diagnostics.h"
#include "sound/input_stream.h"
#include "sound/messages.h"

namespace {

// A reader not opened yet; null after its diagnostic when the memory for it runs out.
std::unique_ptr<sound_file> checked(std::unique_ptr<sound_file> reader, diagnostics& channel)
{
    if (reader && !reader->path)
        reader.reset();
    if (!reader)
        channel.error(messages::no_memory, nullptr);
    return reader;
}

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
        if (wav_file* wav = new (std::nothrow) wav_file(path, channel)) {
            // The library reads the codings that the WAV reader does not take.
            wav->hand_on_coding = library_formats_available();
            reader.reset(wav);
        }
        break;
    case type_acm:
        reader.reset(new (std::nothrow) acm_file(path, channel));
        break;
    }
    return checked(std::move(reader), channel);
}

// Opens path through the library as a file of the named format; null after the library
// reader's diagnostics.
std::unique_ptr<sound_file> open_in_library(const char* path, const char* format_name, diagnostics& channel)
{
    std::unique_ptr<sound_file> reader = checked(make_library_file(path, format_name, channel), channel);
    if (reader && !reader->open(1))
        reader.reset();
    return reader;
}

// A WAV reader that refused its file for the coding alone, quietly, for the library to read.
bool handed_on(const sound_file& reader, file_type type)
{
    return type == type_wav && static_cast<const wav_file&>(reader).refused_for_coding && reader.open_failure == 0
        && static_cast<const wav_file&>(reader).hand_on_coding;
}

// "Unsupported sound format (<NAME>)" against path.
void refuse_format(const char* path, const char* format_name, diagnostics& channel)
{
    char message[64];
    std::snprintf(message, sizeof message, "%s (%s)", messages::unsupported_format, format_name);
    channel.error(message, path);
}

// A file that begins with the signature of a format that neither the WAV nor the ACM reader
// takes: read through the library where this build has it and it reads the format, else refused.
std::unique_ptr<sound_file> open_signed(const char* path, const sound_signature& format, diagnostics& channel)
{
    if (format.library_reads && library_formats_available())
        return open_in_library(path, format.name, channel);
    refuse_format(path, format.name, channel);
    return nullptr;
}

// The reader of a file read as raw 16-bit under detection, opened, with a warning when its name
// says that it is of a sound format.
std::unique_ptr<sound_file> open_raw(const char* path, diagnostics& channel)
{
    std::unique_ptr<sound_file> reader = make_reader(path, type_raw16, channel);
    if (!reader || !reader->open(1))
        return nullptr;
    if (const char* format_name = name_extension_format(path)) {
        char message[128];
        std::snprintf(message, sizeof message, "%s%s%s", messages::name_says, format_name, messages::read_as_raw);
        channel.warning(message, path);
    }
    return reader;
}

} // namespace

std::unique_ptr<sound_file> open_sound_file(const char* path, file_type type, diagnostics& channel)
{
    if (type != type_auto) {
        std::unique_ptr<sound_file> reader = make_reader(path, type, channel);
        if (reader && !reader->open(1))
            return handed_on(*reader, type) ? open_in_library(path, "WAV", channel) : nullptr;
        return reader;
    }
    // A FIFO can be opened only once, and only the ACM reader needs no size. (A socket cannot be
    // opened by name at all: the ACM reader refuses it quietly, the raw reader for its size.)
    file_kind kind = file_kind::regular;
    bool sized = !look_at_path(path, kind) || kind_has_size(kind);
    for (file_type attempt : {type_wav, type_acm}) {
        if (!sized && attempt == type_wav)
            continue;
        // Without memory for a reader, a later attempt could only take the file for what it is not.
        std::unique_ptr<sound_file> reader = make_reader(path, attempt, channel);
        if (!reader)
            return nullptr;
        if (reader->open(0))
            return reader;
        if (reader->open_failure != 0) {
            // The system refused the file, a read failed, or an ACM file found no memory: a later
            // attempt would fail too, or measure the file as what it is not.
            reader->report_open_failure();
            return nullptr;
        }
        // A RIFF/WAVE file of a coding that the library reads.
        if (handed_on(*reader, attempt))
            return open_in_library(path, "WAV", channel);
        // A RIFF/WAVE file that the WAV reader cannot read, already reported: its header is no sound.
        if (reader->format_refused)
            return nullptr;
    }
    // The first bytes of a FIFO would be gone: it is refused for its size as -16 refuses it.
    if (sized) {
        const sound_signature* format = nullptr;
        if (!read_signature(path, format)) {
            if (errno == ENOMEM)
                channel.error(messages::no_memory, path);
            else
                channel.system_error(path);
            return nullptr;
        }
        if (format)
            return open_signed(path, *format, channel);
    }
    // The last attempt fails only where -16 would, and says why as -16 does.
    return open_raw(path, channel);
}
