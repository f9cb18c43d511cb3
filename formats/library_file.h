// Files of the formats that the sound-file library reads (FLAC, Ogg, MP3, AIFF, CAF, ...), in the
// builds that have the library.
#pragma once

#include <memory>

#include "sound/sound_file.h"

// Whether this build reads files through the library.
bool library_formats_available();

// A reader of path through the library, not opened yet, for a file whose first bytes name the
// format format_name ("FLAC", "OGG", "AIFF", ..., "WAV" for a RIFF/WAVE file of a coding that
// the WAV reader does not take); null when this build has no library, or without memory.
std::unique_ptr<sound_file> make_library_file(const char* path, const char* format_name, diagnostics& channel);
