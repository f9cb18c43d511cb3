// Files of the formats that the sound-file library reads (FLAC, Ogg, MP3, AIFF, CAF, ...), in the
// builds that have the library.
#pragma once

#include <memory>

#include "sound/sound_file.h"

// Whether this build reads files through the library.
bool library_formats_available();
// The version of the library that this build reads through ("1.2.0"); null in a build without it.
const char* library_formats_version();

// A reader of path through the library, not opened yet, for a file whose first bytes name the
// format format_name ("FLAC", "OGG", "AIFF", ..., "WAV" for a RIFF/WAVE file of a coding that
// the WAV reader does not take; a static string, the type's name where the library's own does
// not tell the format); null when this build has no library, or without memory. The reader takes
// the name of the library's format for its type (an Ogg stream of Opus as "OPUS", a big-endian
// WAV as "RIFX"). Its open refuses a file that the library cannot read with the library's reason,
// "Error: <reason>: '<path>'" (format_refused set), and reads the samples at their own resolution:
// 8- and 16-bit integers and the 16-bit decodes (ADPCM, µ-law, A-law, GSM, ...) as 16-bit
// samples, wider integers as such, floats and the lossy decodes (Vorbis, Opus, MPEG) as float
// samples. Where the library gives no count of the samples, or only an estimate (an MPEG stream
// whose first frame holds no Xing or Info header with the count of frames), open decodes the
// file once to count them.
std::unique_ptr<sound_file> make_library_file(const char* path, const char* format_name, diagnostics& channel);
