// The opener: the one place that knows every input format and picks the reader for a path.
#pragma once

#include <memory>

#include "sound/sound_file.h"

// The format of an input file, as chosen on the command line.
enum file_type { type_auto = 0, type_raw8 = 1, type_raw16 = 2, type_wav = 3, type_acm = 4 };

// Opens path as the given type; returns the opened reader, or null after printing its
// diagnostics. type_auto tries WAV, then ACM quietly, then looks at the first bytes for the
// signature of another sound format (see signatures.h), then raw 16-bit PCM, which says why it
// fails as -16 does and warns when the name ends in a sound format's extension. A signature of a
// format that the sound-file library reads, in a build that has it, opens the file through the
// library, whose failure is its own diagnostic; any other signature is "Unsupported sound format
// (NAME)". A RIFF/WAVE file whose format tag is none of PCM, float and extensible goes to the
// library as "WAV", under type_wav too, where the build has it. A FIFO, which has no size, is
// opened once, as ACM; a socket, which cannot be opened by name, is refused as -16 refuses it.
// Detection stops at an attempt that failed for a reason that no later attempt could mend
// (open_failure), and reports it: a file that the system refuses, a read error, an ACM file whose
// block does not fit in memory, a RIFF/WAVE file that the WAV reader cannot read. The reader and
// the opener report to channel, which outlives the reader.
std::unique_ptr<sound_file> open_sound_file(const char* path, file_type type,
                                            diagnostics& channel = process_diagnostics());
